/*
 * Finds a card's brand through two independent lookups, each loaded from its own ini file into
 * globals that take no lock. The range table turns keys into numeric bounds, sorts them narrowest
 * first and answers with the first range that holds the card. The default table keeps text
 * prefixes in file order and answers with the first one that begins the card. Each must be loaded
 * before it is searched, and loads or unloads must not overlap searches.
 */
#include "basico/bandeiras.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "basico/ini.h"
#include "basico/os2/perfil.h"

namespace {

constexpr const char* kArqBandeiras = "/zelto/config/bandeiras.ini";
constexpr const char* kArqBandeiraPadrao = "/zelto/config/BandPadraoZelto.ini";
constexpr size_t kMaxLimite = 9;          // digits of a bound
constexpr size_t kTamCodigoBandeira = 5;  // "%05u"
constexpr size_t kMaxTextoCodigo = 8;     // what the value read may hold
constexpr size_t kMaxToken = 254;

struct TabBandeiras {
  std::vector<FaixaBandeira> faixas;
  bool carregada = false;
};
// Indexed by type, so TipoValido has to pass before an element is taken.
TabBandeiras g_tab[2];

bool TipoValido(int tipo) { return tipo == 0 || tipo == 1; }

// Decimal number of the leading digits (at most `max` of them); 0 when there is none.
int LeDecimal(const char* p, size_t max) {
  // Callers pass a `max` of 9 or less, which keeps the result at 999999999 at most, inside a
  // 32-bit int.
  int v = 0;
  for (size_t i = 0; i < max && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// The buffer starts full of the fill digit and the text is laid over it, so missing digits and '?'
// both keep the fill: "4?" gives 400000000 with '0' and 499999999 with '9'. The text must not
// exceed kMaxLimite characters; the loader checks this first.
int LimiteDe(const std::string& texto, char preenche) {
  char b[kMaxLimite + 1];
  std::memset(b, preenche, kMaxLimite);
  b[kMaxLimite] = '\0';
  CopiaSemCuringa(b, texto.c_str(), texto.size());
  return LeDecimal(b, kMaxLimite);
}

void MostraTabela(int tipo, const std::vector<FaixaBandeira>& faixas) {
  std::fprintf(stderr, "Tipo=%u Quantidade=%u\n", static_cast<unsigned>(tipo),
               static_cast<unsigned>(faixas.size()));
  for (const FaixaBandeira& f : faixas)
    std::fprintf(stderr, "%u-%u  Bandeira=%u P=%u\n", static_cast<unsigned>(f.inferior),
                 static_cast<unsigned>(f.superior), static_cast<unsigned>(f.bandeira),
                 static_cast<unsigned>(f.largura));
  std::fprintf(stderr, "---\n");
}

// Cuts the name to 98 bytes and always terminates it, so `saida` needs kTamNomeBandeira bytes.
int CopiaNome(const std::string& nome, char* saida) {
  size_t n = std::min(nome.size(), kTamNomeBandeira - 1);
  std::memcpy(saida, nome.data(), n);
  saida[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace

int BandeiraHabilitada() {
  return PerfilLeString(kArqBandeiras, "Geral", "HabilitaBandeira", "0") == "1" ? 1 : 0;
}

int CarregaTabBandeiras(int tipo) {
  if (!BandeiraHabilitada()) return -6;
  if (!TipoValido(tipo)) return -7;
  TabBandeiras& tab = g_tab[tipo];
  // A loaded table is never replaced in place; DescarregaTabBandeiras has to come first.
  if (tab.carregada) return -2;

  const char* secao = tipo == 0 ? "Credito" : "Debito";
  // Filled apart from the global table, so a load that fails leaves that table unloaded.
  std::vector<FaixaBandeira> faixas;
  try {
    std::vector<std::string> chaves = PerfilListaNomes(kArqBandeiras, secao);
    if (chaves.empty()) return -5;

    int ruins = 0;
    for (const std::string& chave : chaves) {
      if (static_cast<int>(faixas.size()) >= kMaxFaixasBandeira) break;
      std::string valor = PerfilLeString(kArqBandeiras, secao, chave);
      // Cutting to 8 cannot make a long value pass: it still differs from the required 5.
      if (valor.size() > kMaxTextoCodigo) valor.resize(kMaxTextoCodigo);
      if (valor.size() != kTamCodigoBandeira) {
        if (++ruins >= kLimiteChavesRuinsBandeira) break;
        continue;
      }
      // "5067-5069" yields "5067", then "5069". A key without '-' has no second token, so its one
      // prefix serves as both bounds.
      std::string resto = chave;
      std::string inferior = ExtraiToken(resto, '-');
      if (inferior.empty() || inferior.size() > kMaxLimite) continue;
      std::string superior = ExtraiToken(resto, '-');
      if (superior.empty() || superior.size() > kMaxLimite) superior = inferior;

      FaixaBandeira f;
      f.inferior = LimiteDe(inferior, '0');
      f.superior = LimiteDe(superior, '9');
      // Compared after filling: "5069-5067" becomes 506900000 and 506799999, and is counted as
      // bad.
      if (static_cast<unsigned>(f.superior) < static_cast<unsigned>(f.inferior)) {
        if (++ruins >= kLimiteChavesRuinsBandeira) break;
        continue;
      }
      f.bandeira = LeDecimal(valor.c_str(), kTamCodigoBandeira);
      f.tipo = tipo;
      f.largura = f.superior - f.inferior;
      faixas.push_back(f);
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }

  // The search stops at the first hit, so this order decides overlaps: 5067-5069 (width 299999)
  // goes before 5? (width 99999999), and 506812345 gets the brand of the former.
  std::sort(faixas.begin(), faixas.end(), [](const FaixaBandeira& a, const FaixaBandeira& b) {
    return a.largura != b.largura ? a.largura < b.largura : a.inferior < b.inferior;
  });
  MostraTabela(tipo, faixas);
  if (faixas.empty()) return -5;
  tab.faixas = std::move(faixas);
  tab.carregada = true;
  return static_cast<int>(tab.faixas.size());
}

int ObtemBandeira(int tipo, const char* cartao) {
  if (!TipoValido(tipo)) return -7;
  const TabBandeiras& tab = g_tab[tipo];
  if (!tab.carregada) return -3;
  // A shorter number is not padded: "4111" is searched as 4111, not 411100000.
  const int numero = LeDecimal(cartao != nullptr ? cartao : "", kMaxLimite);
  for (const FaixaBandeira& f : tab.faixas)
    if (f.inferior <= numero && numero <= f.superior) return f.bandeira;
  return -4;
}

int ObtemNomeBandeiraCartao(int tipo, const char* cartao, char* nome) {
  if (nome == nullptr) return -1000;
  int b = ObtemBandeira(tipo, cartao);
  // Zero is a valid brand code, as "00000" reads as 0; only negatives are errors.
  if (b < 0) return b;
  return ObtemNomeBandeira(0, b, nome);
}

int ObtemNomeBandeira(int, int bandeira, char* nome) {
  if (nome == nullptr) return -1000;
  if (bandeira < 0) return bandeira;
  char chave[16];
  // The key is padded to five digits to match the section: brand 42 is looked up as "00042".
  std::snprintf(chave, sizeof chave, "%05u", static_cast<unsigned>(bandeira));
  std::string valor = PerfilLeString(kArqBandeiras, "NomeBandeira", chave);
  int n = CopiaNome(valor, nome);
  // With -8, `nome` already holds an empty string.
  return n == 0 ? -8 : n;
}

int DescarregaTabBandeiras(int tipo) {
  if (!TipoValido(tipo)) return -7;
  TabBandeiras& tab = g_tab[tipo];
  if (!tab.carregada) return -3;
  tab.faixas.clear();
  // clear() alone would keep the capacity.
  tab.faixas.shrink_to_fit();
  tab.carregada = false;
  return 0;
}

// Writes no terminator, and `destino` must already hold n characters for the wildcards to show.
void CopiaSemCuringa(char* destino, const char* texto, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (texto[i] != '?') destino[i] = texto[i];
}

std::string ExtraiToken(std::string& texto, char separador) {
  size_t ini = texto.find_first_not_of(separador);
  if (ini == std::string::npos) {
    texto.clear();
    return {};
  }
  size_t fim = texto.find(separador, ini);
  if (fim == std::string::npos) fim = texto.size();
  std::string token = texto.substr(ini, std::min(fim - ini, kMaxToken));
  // Erases up to the separator even when the token was cut at 254, so the excess is dropped rather
  // than returned as the next token.
  texto.erase(0, fim);
  return token;
}

// ---- Default prefix table of the module ------------------------------------------------

namespace {

constexpr size_t kMaxPrefixoPadrao = 20;
constexpr size_t kMaxEntradasPadrao = 1000;
constexpr int kRedeCreditoDebito = 125;

struct BandeiraPadrao {
  std::string prefixo;  // at most 20 characters, never holding '?'
  int tipo;             // 0 credit, 1 debit, 2 any
  int bandeira;
};
std::vector<BandeiraPadrao> g_padrao;

// Shared by the loader and GravaBandeiraPadrao, so both address the same section: network 125,
// type 1 is "Debito-00125".
std::string SecaoPadrao(int rede, int tipo) {
  char s[32];
  if (tipo == 0)
    std::snprintf(s, sizeof s, "Credito-%05d", rede);
  else if (tipo == 1)
    std::snprintf(s, sizeof s, "Debito-%05d", rede);
  else
    std::snprintf(s, sizeof s, "%05d", rede);
  return s;
}

void CarregaSecaoPadrao(int rede, int tipo) {
  const std::string secao = SecaoPadrao(rede, tipo);
  for (const std::string& chave : PerfilListaNomes(kArqBandeiraPadrao, secao.c_str())) {
    // The limit covers the whole table, so for network 125 the debit section gets only the room
    // credit left.
    if (g_padrao.size() >= kMaxEntradasPadrao) return;
    // Without '?' the whole key is the prefix. A key starting with '?' gives an empty prefix,
    // which begins every card.
    std::string prefixo = chave.substr(0, chave.find('?'));
    if (prefixo.size() > kMaxPrefixoPadrao) prefixo.resize(kMaxPrefixoPadrao);
    g_padrao.push_back({prefixo, tipo, PerfilLeInt(kArqBandeiraPadrao, secao, chave, 0)});
  }
}

}  // namespace

int CarregaBandeiraPadrao(int rede) {
  g_padrao.clear();
  try {
    if (rede == kRedeCreditoDebito) {
      CarregaSecaoPadrao(rede, 0);
      CarregaSecaoPadrao(rede, 1);
    } else {
      CarregaSecaoPadrao(rede, 2);
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory leaves an empty table rather than a partial one.
    g_padrao.clear();
  }
  return BandeiraHabilitada();
}

int ObtemBandeiraPadrao(int tipo, const char* cartao) {
  if (!TipoValido(tipo)) return -7;
  if (g_padrao.empty()) return -3;
  std::string_view c(cartao != nullptr ? cartao : "");
  // File order decides, not prefix length: "50" listed before "5067" hides it for the same kind.
  for (const BandeiraPadrao& e : g_padrao)
    if ((e.tipo == tipo || e.tipo == 2) && c.starts_with(e.prefixo)) return e.bandeira;
  return -4;
}

// `debito` counts only for network 125. Only the file changes; the table in memory keeps its
// entries until CarregaBandeiraPadrao runs again.
int GravaBandeiraPadrao(int rede, int debito, const char* chave, int valor) {
  if (chave == nullptr) return 0;
  const int tipo = rede == kRedeCreditoDebito ? (debito ? 1 : 0) : 2;
  return GravaIniInt(SecaoPadrao(rede, tipo).c_str(), chave, valor, kArqBandeiraPadrao);
}

int CarregaBandeiras(int tipo, int rede) {
  // The default table has been reloaded even when this returns -6.
  if (!CarregaBandeiraPadrao(rede)) return -6;
  return CarregaTabBandeiras(tipo);
}
