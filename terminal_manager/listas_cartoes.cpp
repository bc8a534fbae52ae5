/*
 * Loads lists of card-number prefixes and of company codes into ContextoBins from ini values, flat
 * binary files and a text file. Parsing is kept apart from reading: the Interpreta functions work
 * on text or bytes already in memory, and the Carrega functions fetch those and store or return
 * the result. The second-copy and Tronsa tables are kept sorted without regard to letter case,
 * because their lookups are binary searches. Company-specific lists come back as shared read-only
 * objects, or null when there is none.
 */
#include "terminal_manager/listas_cartoes.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "basico/bandeiras.h"
#include "basico/ini.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "terminal_manager/configuracao.h"
#include "terminal_manager/decisao_bin.h"
#include "terminal_manager/faixas_bin.h"

namespace {

constexpr bool Digito(char c) { return c >= '0' && c <= '9'; }

// The pieces of `texto` between ';', empty ones left out.
template <typename F>
void ParaCadaPeca(std::string_view texto, F&& f) {
  // The callback returns false to stop early. "a;;b" gives a and b, and the last piece needs no
  // ';' after it.
  size_t inicio = 0;
  while (inicio <= texto.size()) {
    size_t fim = texto.find(';', inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    if (fim > inicio && !f(texto.substr(inicio, fim - inicio))) return;
    inicio = fim + 1;
  }
}

std::string ValorIni(const char* arquivo, const char* secao, const char* chave, size_t maximo) {
  std::string v = PerfilLeString(arquivo, secao, chave, "");
  if (v.size() > maximo) v.resize(maximo);
  return v;
}

// Orders by bytes with A-Z folded to a-z by hand, so the result does not depend on the locale; a
// prefix sorts before the longer text. Sorting and searching must both use this function, or the
// binary searches miss entries.
int ComparaSemCaso(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (la != lb) return la < lb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view AteNul(std::string_view s) {
  const size_t fim = s.find('\0');
  return fim == std::string_view::npos ? s : s.substr(0, fim);
}

// Text up to a NUL within `campo`; `achou` false when the bytes hold none.
std::string TextoNul(std::span<const uint8_t> campo, bool& achou) {
  // Without a NUL the whole field is returned and achou is false: InterpretaTabTBins keeps a
  // record name in that case but throws a pattern away.
  const auto fim = std::find(campo.begin(), campo.end(), uint8_t{0});
  achou = fim != campo.end();
  return std::string(reinterpret_cast<const char*>(campo.data()),
                     static_cast<size_t>(fim - campo.begin()));
}

}  // namespace

// ---- Network lists ------------------------------------------------------------------------

std::string FiltraPadraoBin(std::string_view peca) {
  // Drops every character but digits and '-' and stops at kMaxPadraoBin characters: "60 36.89-91"
  // becomes 603689-91 if the limit allows.
  std::string p;
  for (char c : peca) {
    if (p.size() >= kMaxPadraoBin) break;
    if (Digito(c) || c == '-') p.push_back(c);
  }
  return p;
}

ListaBinsRede InterpretaListaBinsRede(std::string_view texto) {
  ListaBinsRede lista;
  ParaCadaPeca(texto.substr(0, kMaxTextoListaBins), [&](std::string_view peca) {
    std::string p = FiltraPadraoBin(peca);
    // A piece without digits, or one that starts with '-', has no first number and is left out.
    if (!p.empty() && p[0] != '-') lista.padroes.push_back(std::move(p));
    return lista.padroes.size() < kMaxBinsLista;
  });
  return lista;
}

ListaBinsRede InterpretaListaVoucher(std::string_view texto) {
  ListaBinsRede lista;
  ParaCadaPeca(texto.substr(0, kMaxTextoListaBins), [&](std::string_view peca) {
    // Kept as written, letters and blanks included, and just cut to length; no piece is rejected
    // for its content, unlike in InterpretaListaBinsRede.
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
  // One count byte and then whole records; a lone count byte passes and gives an empty table.
  return tamanho > 0 && (tamanho - 1) % kTamRegistroTBins == 0;
}

TabTBins InterpretaTabTBins(std::span<const uint8_t> imagem) {
  TabTBins t;
  if (imagem.empty()) return t;
  const size_t presentes = (imagem.size() - 1) / kTamRegistroTBins;
  // Takes the smallest of the stated count, the whole records present and the limit: a count byte
  // of 10 over four whole records reads at most 4, so subspan stays inside the image.
  const size_t n = std::min({static_cast<size_t>(imagem[0]), presentes, kMaxRegistrosTBins});
  t.registros.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const std::span<const uint8_t> reg = imagem.subspan(1 + k * kTamRegistroTBins, kTamRegistroTBins);
    RegistroTBins& r = t.registros[k];
    bool achou = false;
    r.nome = TextoNul(reg.first(kTamNomeTBins), achou);
    r.codigo = reg[kPosCodigoTBins];
    const int qtd = std::min<int>(reg[kPosQtdPadroesTBins], kMaxPadroesTBins);
    r.padroes.resize(static_cast<size_t>(qtd));
    for (int j = 0; j < qtd; ++j) {
      PadraoTBins& p = r.padroes[static_cast<size_t>(j)];
      p.texto = TextoNul(reg.subspan(kPosPadroesTBins + j * kTamPadraoTBins, kTamPadraoTBins), achou);
      // An unterminated pattern keeps its place, empty and marked invalid, so the ones after it
      // keep their index.
      p.valido = achou;
      if (!achou) p.texto.clear();
    }
  }
  return t;
}

// ---- Blocked BINs -------------------------------------------------------------------------

bool IncluiBinBloqueado(BinsBloqueados& b, std::string_view digitos) {
  // Room is reserved in steps of kCrescimentoBloqueio, so running out of memory shows up here as
  // false and the push_back below has no need to allocate.
  if (b.faixas.size() == b.faixas.capacity()) {
    try {
      b.faixas.reserve(b.faixas.size() + kCrescimentoBloqueio);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Positions without a digit become 0 in the lower end and 9 in the upper: "123456" gives
  // 12345600 to 12345699. No digits at all gives 00000000 to 99999999, which covers every
  // eight-digit prefix.
  FaixaBloqueio f;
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
    // Takes up to eight digits after the '*' and ignores the rest of the line: "*603689 x" passes
    // on 603689.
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
  if (rede < 0 || rede >= 250) return false;
  // Cut to eight characters like the stored keys, and at a NUL, so a NUL-padded code still
  // matches. When two keys share those eight, the stable sort makes the one listed first answer.
  empresa = AteNul(empresa.substr(0, 8));
  auto it = std::lower_bound(empresas.begin(), empresas.end(), empresa,
                             [](const EmpresaSegundaVia& e, std::string_view c) {
                               return ComparaSemCaso(e.empresa, c) < 0;
                             });
  return it != empresas.end() && ComparaSemCaso(it->empresa, empresa) == 0 &&
         it->redes.test(static_cast<size_t>(rede));
}

bool EmpresasTronsa::Contem(std::string_view empresa) const {
  empresa = empresa.substr(0, 8);
  auto it = std::lower_bound(empresas.begin(), empresas.end(), empresa,
                             [](const std::string& e, std::string_view c) {
                               return ComparaSemCaso(e, c) < 0;
                             });
  return it != empresas.end() && ComparaSemCaso(*it, empresa) == 0;
}

// ---- Loading ------------------------------------------------------------------------------

int LeArquivoBinario(std::string_view nome, size_t limite, std::vector<uint8_t>& dados) {
  // Results: 0 read, 2 not opened, -3 read error, -2 no memory. After -3 dados still holds what
  // had been read, and a file longer than limite is cut there with result 0.
  dados.clear();
  ArquivoAberto f;
  if (AbreArquivo(nome, ABRE_EXISTENTE | ABRE_SO_LEITURA, f.Endereco()) != 0) return 2;
  char bloco[16384];
  while (dados.size() < limite) {
    const ULONG pedir = static_cast<ULONG>(std::min(sizeof bloco, limite - dados.size()));
    ULONG lidos = 0;
    if (DosRead(f.get(), bloco, pedir, &lidos) != 0) return -3;
    if (lidos == 0) break;
    try {
      dados.insert(dados.end(), bloco, bloco + lidos);
    } catch (const std::bad_alloc&) {
      dados.clear();
      return -2;
    }
  }
  return 0;
}

void CarregaRedeSegundaVia(ContextoBins& ctx) {
  TabRedeSegundaVia tab;
  for (const std::string& chave : PerfilListaNomes(kArqLanvekIni, "RedeSegundaVia")) {
    if (tab.empresas.size() >= kMaxEmpresasSegundaVia) break;
    const std::string valor = ValorIni(kArqLanvekIni, "RedeSegundaVia", chave.c_str(), 99);
    if (valor.empty()) continue;
    EmpresaSegundaVia e;
    e.empresa = chave.substr(0, 8);
    ParaCadaPeca(valor, [&](std::string_view peca) {
      // Reads the leading number and ignores what follows it: "12; 7x;300" sets 12 and 7, while
      // 300 is out of range. Stopping at six digits keeps n from overflowing.
      size_t i = 0;
      while (i < peca.size() && (peca[i] == ' ' || peca[i] == '\t')) ++i;
      int n = 0, digitos = 0;
      while (i < peca.size() && Digito(peca[i]) && digitos < 6) {
        n = n * 10 + (peca[i++] - '0');
        ++digitos;
      }
      if (digitos > 0 && n >= 0 && n < 250) e.redes.set(static_cast<size_t>(n));
      return true;
    });
    tab.empresas.push_back(std::move(e));
  }
  std::stable_sort(tab.empresas.begin(), tab.empresas.end(),
                   [](const EmpresaSegundaVia& a, const EmpresaSegundaVia& b) {
                     return ComparaSemCaso(a.empresa, b.empresa) < 0;
                   });
  ctx.segundaVia = std::move(tab);
}

namespace {

// One list to fill: its place in ctx.listas, and the ini file and key it comes from. A null file
// is resolved when the lists are loaded.
struct ListaIni {
  IdListaBins id;
  const char* arquivo;
  const char* chave;
};

constexpr ListaIni kListasIni[] = {
    {kListaVr, "../config/vr.ini", "Bins"},
    {kListaSorocred, "../config/sorocred.ini", "Bins"},
    {kListaClubcard, "../config/clubcard.ini", "Bins"},
    {kListaClubcardLimite, "../config/clubcard.ini", "BinsLimiteEmpresa"},
    {kListaTarvela, "../config/tarvela.ini", "Bins"},
    {kListaHipercard, "../config/hipercard.ini", "Bins"},
    {kListaCcs, "../config/ccs.ini", "Bins"},
    {kListaCentralcard, "../config/centralcard.ini", "Bins"},
    {kListaPolicard, "../config/policard.ini", "Bins"},
    {kListaSoftway, "../config/softway.ini", "Bins"},
    {kListaDulkir, "../config/dulkir.ini", "Bins"},
    {kListaCsu, "../config/csu.ini", "Bins"},
    {kListaRavonel, nullptr, "Bins"},  // ravonel.ini or brusketo.ini
    {kListaTelenet, "../config/telenet.ini", "Bins"},
    {kListaBrasilcard, "../config/brasilcard.ini", "Bins"},
    {kListaTotal, "../config/total.ini", "Bins"},
    {kListaLosango, "../config/losango.ini", "Bins"},
    {kListaBanese, "../config/banese.ini", "Bins"},
    {kListaResomaq, "../config/resomaq.ini", "Bins"},
    {kListaBigcard, "../config/bigcard.ini", "Bins"},
    {kListaBanpara, "../config/banpara.ini", "Bins"},
    {kListaPortalcard, "../config/portalcard.ini", "Bins"},
    {kListaValecard, "../config/valecard.ini", "Bins"},
    {kListaDatatransfer, "../config/datatransfer.ini", "Bins"},
    {kListaGetnetDebito, "../config/getnet.ini", "BinsDebito"},
    {kListaGetnetCredito, "../config/getnet.ini", "BinsCredito"},
    {kListaRedebase, "../config/redebase.ini", "Bins"},
    {kListaRedebaseDebito, "../config/redebase.ini", "BinsDebito"},
};

}  // namespace

void CarregaListasCartao(ContextoBins& ctx) {
  for (const ListaIni& l : kListasIni) {
    // Chosen again at every load, so the file that exists at that moment decides; an absent value
    // gives an empty list.
    const char* arquivo = l.arquivo;
    if (arquivo == nullptr)
      arquivo = ExisteArquivo("../config/ravonel.ini") ? "../config/ravonel.ini"
                                                        : "../config/brusketo.ini";
    ctx.listas[l.id] = CarregaListaBinsRede(arquivo, l.chave);
  }
  ctx.listas[kListaVoucherRedecard] = InterpretaListaVoucher(
      ValorIni("../config/redecard.ini", "Voucher", "Bins", kMaxTextoListaBins));
  ctx.listas[kListaVoucherProibido] = InterpretaListaVoucher(
      ValorIni("../config/binsproibidostas.ini", "Voucher", "Bins", kMaxTextoListaBins));
  ctx.listas[kListaSorvan2] = CarregaBinsRede("../config/sorvan2.ini");
  CarregaBloqueioBins(ctx);
  // Cleared first, so ranges from an earlier load do not survive into this one.
  LimpaTabFaixasBin(ctx.tabRotZero);
  CarregaTabRot(ctx.tabRotZero, {}, ctx.cfg.HabilitaBinsPorEmpresa != 0);
  for (int tipo = 0; tipo < 2; ++tipo) {
    const int r = CarregaTabBandeiras(tipo);
    ctx.bandeirasCarregadas[static_cast<size_t>(tipo)] = r > 0 || r == -2;  // -2: loaded before
  }
}

void CarregaTabTBins(ContextoBins& ctx) {
  std::vector<uint8_t> dados;
  // The defaults go in first and stay when the file is missing, unreadable or of a wrong size.
  // tcred has no defaults: it ends empty when its file cannot be read, and a partial record at its
  // end is ignored by InterpretaTabTBins.
  ctx.tbins = TBinsPadrao();
  if (LeArquivoBinario(kArqTBins, kMaxBytesTBins, dados) == 0 && TamanhoTBinsValido(dados.size()))
    ctx.tbins = InterpretaTabTBins(dados);
  ctx.tcred = TabTBins{};
  if (LeArquivoBinario(kArqTCred, kMaxBytesTBins, dados) == 0) ctx.tcred = InterpretaTabTBins(dados);
}

void CarregaBloqueioBins(ContextoBins& ctx) {
  // On either early return ctx.bloqueados is left as it was.
  if (LeIniIntAudit("BloqueioBins", "HabilitaBloqueioBins", 0, kArqLanvekIni) == 0) return;
  std::vector<uint8_t> dados;
  if (LeArquivoBinario(kArqBloqueioBins, SIZE_MAX, dados) != 0) return;
  ctx.bloqueados = InterpretaBloqueioBins(
      std::string_view(reinterpret_cast<const char*>(dados.data()), dados.size()));
}

void RegistraBinsBloqueados(ContextoBins& ctx) {
  const size_t n = ctx.bloqueados.faixas.size();
  char texto[96];
  std::snprintf(texto, sizeof texto, "nBinsBloqueadosRedecard= %d", static_cast<int>(n));
  ctx.ganchos.GravaAuditTexto(0, texto);
  if (n == 0) return;
  std::snprintf(texto, sizeof texto, "nMaxBinsBloqueadosRedecard= %d",
                static_cast<int>(ctx.bloqueados.faixas.capacity()));
  ctx.ganchos.GravaAuditTexto(0, texto);
  std::snprintf(texto, sizeof texto, "Tratando %d bins bloqueados", static_cast<int>(n));
  ctx.ganchos.MsgMonitor(texto);
  std::string registro;
  // Each range is written as 16 digits, such as 1234560012345699, and a record goes out every
  // kCrescimentoBloqueio ranges; the remainder follows after the loop.
  for (size_t i = 0; i < n; ++i) {
    char par[40];
    std::snprintf(par, sizeof par, "%08u%08u", ctx.bloqueados.faixas[i].inferior,
                  ctx.bloqueados.faixas[i].superior);
    registro += par;
    if ((i + 1) % kCrescimentoBloqueio == 0) {
      ctx.ganchos.GravaAuditTexto(0, registro);
      registro.clear();
    }
  }
  if (!registro.empty()) ctx.ganchos.GravaAuditTexto(0, registro);
}

void CarregaEmpresasTronsa(ContextoBins& ctx) {
  EmpresasTronsa t;
  // A negative count skips the loop. Entry 7 reads section EMPRESA_00000000_ENTRADA_07, and entry
  // 123 uses all three digits.
  const int entradas = std::min(PerfilLeInt(kArqTronsa, "Empresa_00000000", "Entradas", 0), 10000);
  for (int i = 0; i < entradas && t.empresas.size() < kMaxEmpresasTronsa; ++i) {
    char secao[48];
    std::snprintf(secao, sizeof secao, "EMPRESA_00000000_ENTRADA_%02d", i);
    const std::string e = ValorIni(kArqTronsa, secao, "EmpresaTEF", 8);
    // ValorIni has cut the value to eight, so a longer code enters as its first eight characters.
    // A shorter one is skipped, as is a repeat that differs in case alone.
    if (e.size() != 8 || t.Contem(e)) continue;
    t.empresas.push_back(e);
    // Sorted after each addition, not once at the end, because Contem searches this same table on
    // the next turn.
    std::stable_sort(t.empresas.begin(), t.empresas.end(),
                     [](const std::string& a, const std::string& b) { return ComparaSemCaso(a, b) < 0; });
  }
  ctx.tronsa = std::move(t);
}

std::shared_ptr<const TabTBins> CarregaTBinsDaEmpresa(const ContextoBins& ctx,
                                                      std::string_view empresa) {
  // The code is checked before it becomes part of a path. Null tells the caller there is no table
  // for this company.
  if (ctx.cfg.HabilitaBinsPorEmpresa == 0 || !CodigoEmpresaValido(empresa)) return nullptr;
  char nome[96];
  std::snprintf(nome, sizeof nome, kArqTBinsEmpresa, std::string(empresa).c_str());
  std::vector<uint8_t> dados;
  if (LeArquivoBinario(nome, kMaxBytesTBins, dados) != 0 || !TamanhoTBinsValido(dados.size()))
    return nullptr;
  return std::make_shared<const TabTBins>(InterpretaTabTBins(dados));
}

std::shared_ptr<const ListaBinsRede> CarregaGetnetDaEmpresa(const ContextoBins& ctx,
                                                            std::string_view empresa) {
  if (ctx.cfg.HabilitaBinsPorEmpresa == 0 || !CodigoEmpresaValido(empresa)) return nullptr;
  char nome[96];
  std::snprintf(nome, sizeof nome, "\\zelto\\config\\empresas\\%s\\getnet.ini",
                std::string(empresa).c_str());
  ListaBinsRede lista = CarregaListaBinsRede(nome, "BinsCredito");
  // A missing file or key also reads as an empty list, so these cases come back as null too.
  if (lista.padroes.empty()) return nullptr;
  return std::make_shared<const ListaBinsRede>(std::move(lista));
}
