/*
 * Turns the text and bytes of the card configuration lists into in-memory tables and answers
 * lookups on two of them. The Interpreta functions work on data already in memory, so whoever
 * calls them reads the file first. Oversized input is cut to its limits, and a malformed piece or
 * pattern is dropped without failing the others. The second-copy and gateway lookups are binary
 * searches: each relies on its vector being sorted by the comparison it searches with, and neither
 * checks that order.
 */
#include "terminal_manager/bin/listas_cartoes.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>

#include "basico/bandeiras.h"
#include "basico/ini.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "terminal_manager/config/configuracao.h"

namespace {

constexpr bool Digito(char c) { return c >= '0' && c <= '9'; }

std::string_view AteNul(std::string_view s) {
  const size_t fim = s.find('\0');
  return fim == std::string_view::npos ? s : s.substr(0, fim);
}

// Text up to a NUL within `campo`; `achou` false when the bytes hold none.
std::string TextoNul(std::span<const uint8_t> campo, bool& achou) {
  // The search stays inside the field, so a text without a NUL comes back as the whole field and
  // the caller decides through `achou` whether to accept it.
  const auto fim = std::find(campo.begin(), campo.end(), uint8_t{0});
  achou = fim != campo.end();
  return std::string(reinterpret_cast<const char*>(campo.data()),
                     static_cast<size_t>(fim - campo.begin()));
}

}  // namespace

std::string ValorIni(const char* arquivo, const char* secao, const char* chave, size_t maximo) {
  std::string v = PerfilLeString(arquivo, secao, chave, "");
  if (v.size() > maximo) v.resize(maximo);
  return v;
}

int ComparaSemCaso(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Going through unsigned char makes bytes above 127 sort after ASCII whether or not char is
    // signed.
    const int ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (la != lb) return la < lb ? -1 : 1;
  }
  // With an equal common part the shorter text comes first, so "AB" sorts before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}


// ---- Network lists ------------------------------------------------------------------------

std::string FiltraPadraoBin(std::string_view peca) {
  std::string p;
  for (char c : peca) {
    // The limit counts kept characters, not those read, so blanks and letters in a piece use up
    // none of the 15.
    if (p.size() >= kMaxPadraoBin) break;
    if (Digito(c) || c == '-') p.push_back(c);
  }
  return p;
}

ListaBinsRede InterpretaListaBinsRede(std::string_view texto) {
  ListaBinsRede lista;
  // The text is cut before it is split, so a piece that crosses character 499 is still taken,
  // shortened. "45 76;-99;ab" leaves one pattern, "4576": the second piece begins with '-' and the
  // third filters down to nothing.
  ParaCadaPeca(texto.substr(0, kMaxTextoListaBins), [&](std::string_view peca) {
    std::string p = FiltraPadraoBin(peca);
    if (!p.empty() && p[0] != '-') lista.padroes.push_back(std::move(p));
    return lista.padroes.size() < kMaxBinsLista;
  });
  return lista;
}

ListaBinsRede InterpretaListaVoucher(std::string_view texto) {
  ListaBinsRede lista;
  ParaCadaPeca(texto.substr(0, kMaxTextoListaBins), [&](std::string_view peca) {
    lista.padroes.emplace_back(peca.substr(0, kMaxPadraoBin));
    return lista.padroes.size() < kMaxBinsLista;
  });
  return lista;
}

ListaBinsRede CarregaListaBinsRede(const char* arquivoIni, const char* chave) {
  return InterpretaListaBinsRede(ValorIni(arquivoIni, "Geral", chave, kMaxTextoListaBins));
}

// ---- Flat BIN files -----------------------------------------------------------------------

TabTBins TBinsPadrao() {
  TabTBins t;
  t.registros.resize(3);
  for (RegistroTBins& r : t.registros) r.codigo = kCodigoTBinsSemRede;
  t.registros[0].padroes = {{"4341", true}};
  t.registros[1].padroes = {{"4237", true}, {"5237", true}};
  return t;
}

bool TamanhoTBinsValido(size_t tamanho) {
  return tamanho > 0 && (tamanho - 1) % kTamRegistroTBins == 0;
}

TabTBins InterpretaTabTBins(std::span<const uint8_t> imagem) {
  TabTBins t;
  if (imagem.empty()) return t;
  const size_t presentes = (imagem.size() - 1) / kTamRegistroTBins;
  // The count byte can say up to 255, so it is bounded both by the whole records present and by
  // 150. An image of 707 bytes whose count byte is 5 gives (707 - 1) / 353 = 2 records.
  const size_t n = std::min({static_cast<size_t>(imagem[0]), presentes, kMaxRegistrosTBins});
  t.registros.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const std::span<const uint8_t> reg = imagem.subspan(1 + k * kTamRegistroTBins, kTamRegistroTBins);
    RegistroTBins& r = t.registros[k];
    bool achou = false;
    // A name without a NUL is accepted as its full 31 bytes; `achou` matters only for the patterns
    // below.
    r.nome = TextoNul(reg.first(kTamNomeTBins), achou);
    r.codigo = reg[kPosCodigoTBins];
    // Twenty slots of 16 bytes from offset 33 end exactly at 353, so this cap also keeps the
    // subspan calls below inside the record.
    const int qtd = std::min<int>(reg[kPosQtdPadroesTBins], kMaxPadroesTBins);
    r.padroes.resize(static_cast<size_t>(qtd));
    for (int j = 0; j < qtd; ++j) {
      PadraoTBins& p = r.padroes[static_cast<size_t>(j)];
      p.texto = TextoNul(reg.subspan(kPosPadroesTBins + j * kTamPadraoTBins, kTamPadraoTBins), achou);
      p.valido = achou;
      if (!achou) p.texto.clear();
    }
  }
  return t;
}

// ---- Blocked BINs -------------------------------------------------------------------------

bool IncluiBinBloqueado(BinsBloqueados& b, std::string_view digitos) {
  // Growing here keeps push_back from ever reallocating, so running out of memory for the array
  // shows up only in this try block, with the entries already held left intact.
  if (b.faixas.size() == b.faixas.capacity()) {
    try {
      b.faixas.reserve(b.faixas.size() + kCrescimentoBloqueio);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  FaixaBloqueio f;
  // Both bounds are built digit by digit, and positions past the prefix add 0 to the low one and 9
  // to the high one: "4576" gives 45760000 to 45769999.
  for (size_t i = 0; i < 8; ++i) {
    const bool tem = i < digitos.size() && Digito(digitos[i]);
    f.inferior = f.inferior * 10 + (tem ? static_cast<uint32_t>(digitos[i] - '0') : 0);
    f.superior = f.superior * 10 + (tem ? static_cast<uint32_t>(digitos[i] - '0') : 9);
  }
  b.faixas.push_back(f);
  return true;
}

BinsBloqueados InterpretaBloqueioBins(std::string_view texto) {
  BinsBloqueados b;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    size_t fim = texto.find('\n', inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    std::string_view linha = texto.substr(inicio, fim - inicio).substr(0, kMaxLinhaBloqueio);
    inicio = fim + 1;
    if (linha.empty() || linha[0] != '*') continue;
    // Position 0 is the '*', so n stops at 9 at most and n - 1 is the digit count: "*4576123499"
    // yields "45761234". A carriage return also ends the digits.
    size_t n = 1;
    while (n < linha.size() && n <= 8 && Digito(linha[n])) ++n;
    if (!IncluiBinBloqueado(b, linha.substr(1, n - 1))) break;  // no memory: stop taking
  }
  std::stable_sort(b.faixas.begin(), b.faixas.end(),
                   [](const FaixaBloqueio& a, const FaixaBloqueio& c) { return a.inferior < c.inferior; });
  return b;
}

// ---- Second copy and gateway companies ----------------------------------------------------

bool TabRedeSegundaVia::Rede(std::string_view empresa, int rede) const {
  // Checked before the lookup because bitset::test throws for a position of 250 or more.
  if (rede < 0 || rede >= 250) return false;
  empresa = AteNul(empresa.substr(0, 8));
  // lower_bound gives the first code not below the one sought, which may be a different company,
  // hence the equality test that follows.
  auto it = std::lower_bound(empresas.begin(), empresas.end(), empresa,
                             [](const EmpresaSegundaVia& e, std::string_view c) {
                               return ComparaSemCaso(e.empresa, c) < 0;
                             });
  return it != empresas.end() && ComparaSemCaso(it->empresa, empresa) == 0 &&
         it->redes.test(static_cast<size_t>(rede));
}

// Byte for byte: the correction applies to the codes as the gateway list spells them.
bool EmpresasTronsa::Contem(std::string_view empresa) const {
  empresa = AteNul(empresa.substr(0, 8));
  if (empresas.empty()) return false;
  // std::less<> compares the stored strings with the view directly, without building a temporary
  // string.
  return std::binary_search(empresas.begin(), empresas.end(), empresa, std::less<>());
}

// ---- Loading ------------------------------------------------------------------------------
