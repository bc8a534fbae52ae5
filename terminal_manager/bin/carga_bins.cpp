/*
 * Brings BIN ranges and card lists into the context from ini files, binary files and the loads
 * that modules send. A dynamic load copies the published table, edits and sorts the copy and then
 * publishes it, so a reader that took the earlier table through Le() keeps a complete one.
 * CarregaBinsDinamicos chooses the tables and AplicaCarga does the work on each. Entries are
 * looked up here without locking, so the caller must hold the open-company mutex.
 */
#include "terminal_manager/bin/carga_bins.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "basico/audit.h"
#include "basico/bandeiras.h"
#include "basico/ini.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/monitor.h"
#include "basico/os2/perfil.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/config/configuracao.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

constexpr bool Digito(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void DumpFaixasBin(const ContextoBins& ctx, const TabFaixasBin& tab, std::string_view empresa,
                   std::string_view rotulo) {
  const bool arquivo = ctx.cfg.HabilitaDumpRanges.get() != 0;
  const bool console = ctx.cfg.Trace;
  if (!arquivo && !console) return;
  std::tm agora{};
  HoraLocalAgora(agora);
  // The code becomes part of the file name, so it must pass the check before the name is
  // formatted; a refused code can still reach the console.
  if (arquivo && CodigoEmpresaValido(empresa, true)) {
    char nome[96];
    std::snprintf(nome, sizeof nome, kArqDumpRanges, std::string(empresa).c_str(),
                  agora.tm_year + 1900, agora.tm_mon + 1, agora.tm_mday);
    const std::string texto =
        TextoDumpFaixasBin(tab, rotulo, agora.tm_hour, agora.tm_min, agora.tm_sec, "\r\n");
    ArquivoAberto f;
    // The seek to the end makes each dump append to the day's file. If the open or the seek fails,
    // the write is skipped and the console step still runs.
    if (AbreArquivo(nome, ABRE_OU_CRIA, f.Endereco()) == 0 &&
        PosicionaArquivo(f.get(), 0, POSICAO_FIM, nullptr) == 0) {
      ULONG gravados = 0;
      DosWrite(f.get(), texto.data(), static_cast<ULONG>(texto.size()), &gravados);
    }
  }
  if (console)
    ConsoleMascarado(
        TextoDumpFaixasBin(tab, rotulo, agora.tm_hour, agora.tm_min, agora.tm_sec, "\n"));
}

// ---- Dynamic loads -------------------------------------------------------------------------

namespace {

// Tags that carry no range, 'y' among them, give -1, and AplicaCarga tells ranges from the rest by
// the sign.
int TipoDoItem(uint8_t tag) {
  switch (tag) {
    case 'c':
    case 'o': return kBinCredito;
    case 'd': return kBinDebito;
    case 'f': return kBinCombustivel;
    case '8': return kBinOito;
    default: return -1;
  }
}

std::string_view TextoItem(const ServicoResposta& item) {
  return {reinterpret_cast<const char*>(item.dados.data()), item.dados.size()};
}

// One pass of a load over one dynamic table: the items applied to a copy of the table
// (seeded first from `semente` for a terminal-wide load), sorted, published, dumped.
void AplicaCarga(ContextoBins& ctx, int modulo, std::span<const uint8_t> dados,
                 TabelaFaixasPublicada& alvo, const TabFaixasBin* semente, bool emv,
                 std::string_view empresa, std::string_view rotulo) {
  std::shared_ptr<TabFaixasBin> tab;
  try {
    // Lookups running meanwhile hold the published table through their own shared pointer, so the
    // edits go to a copy. Copying and publishing are separate steps: two loads of one table at
    // once could lose the first one's ranges, and the caller's mutex keeps them apart.
    tab = std::make_shared<TabFaixasBin>(*alvo.Le());
  } catch (const std::bad_alloc&) {
    return;  // no memory for the new table: the current one stays
  }
  const int16_t rede = static_cast<int16_t>(modulo);
  // Old ranges go only when the first range item arrives, and only once. A load of 'y' items alone
  // leaves the ranges as they were, while 'c', 'c', 'd' clears before the first 'c' and does not
  // wipe it when the next two come.
  bool primeiraFaixa = true;
  LeitorServicos leitor(dados);
  ServicoResposta item;
  while (leitor.Proximo(item) == 1) {
    const int tipo = TipoDoItem(item.tag);
    if (tipo >= 0) {
      if (primeiraFaixa) {
        primeiraFaixa = false;
        // Seed before removing: the company's table may itself hold ranges of this network, and in
        // the other order they would stay next to the new ones.
        if (semente != nullptr) CopiaTabFaixasBin(*tab, *semente);
        RemoveFaixasRede(rede, *tab);
      }
      IncluiFaixaBin(tipo, *tab, TextoItem(item), rede);
    } else if (item.tag == 'y') {
      // Capability bits go straight into the context, not into the copy, so they do not wait for
      // the table to be published.
      ctx.flags.Le(modulo, TextoItem(item));
    }
  }
  // Sorting comes after the last insertion and before publishing, as the table is shared from then
  // on. Items read before a malformed one are published too.
  OrdenaTabFaixasBin(*tab, emv);
  alvo.Publica(tab);
  DumpFaixasBin(ctx, *tab, empresa, rotulo);
}

// Cuts a fixed-width field at its first NUL: "T1" followed by NULs gives "T1", and a field of NULs
// gives an empty code.
std::string_view CodigoAteNul(std::string_view codigo) {
  const size_t fim = codigo.find('\0');
  return fim == std::string_view::npos ? codigo : codigo.substr(0, fim);
}

}  // namespace

ResultadoCargaBins CarregaBinsDinamicos(ContextoBins& ctx, int modulo,
                                        std::span<const uint8_t> msg) {
  // The queue's module, never a number from the message: any local process can write
  // into a reply queue, so only a linked module's queue loads ranges.
  if (modulo < 1 || modulo > 249 || !ModuloAtivoBins(ctx, modulo))
    return ResultadoCargaBins::ModuloNaoConfigurado;
  CabecalhoPdvLeitura cab;
  std::span<const uint8_t> dados;
  if (CabecalhoPdvLeitura::Abre(msg, cab) != kMsgOk || cab.Dados(dados) != kMsgOk)
    return ResultadoCargaBins::MensagemInvalida;

  const std::string_view codigo = cab.textoEmpresa();
  if (!CodigoEmpresaValido(codigo, true)) return ResultadoCargaBins::EmpresaInvalida;
  const std::string empresa(codigo);

  if (codigo == kEmpresaTodas) {
    if (modulo == 51) ctx.binsHipercardEsvaziados.store(true);
    AplicaCarga(ctx, modulo, dados, ctx.binsDinamicos, nullptr, false, empresa, "********");
    return ResultadoCargaBins::Aplicada;
  }

  const std::string terminal(CodigoAteNul(cab.textoTerminal()));
  std::shared_ptr<BinsEmpresa> entrada = ProcuraBinsEmpresaTravada(ctx, empresa, terminal);
  if (!entrada) return ResultadoCargaBins::EmpresaNaoAberta;
  // Marked before the remaining checks, so a load refused below, for lack of a company entry or
  // for module 4, still sets the entry's load state and gives the notice.
  MarcaEmpresaCarregada(ctx, *entrada);
  // The entry found decides the scope, not the terminal in the message: an entry with an empty
  // terminal is the company's own and makes the load company-wide.
  const bool porTerminal = !entrada->terminal.empty();
  std::shared_ptr<BinsEmpresa> daEmpresa;
  if (porTerminal) {
    daEmpresa = ProcuraBinsEmpresaTravada(ctx, empresa, {});
    if (!daEmpresa || !daEmpresa->terminal.empty()) return ResultadoCargaBins::EmpresaNaoAberta;
  }
  if (modulo == 4 && entrada->emv.load()) return ResultadoCargaBins::EmvModulo4;
  // Set only after the refusals above, so that a load that is turned down does not switch off the
  // hipercard.ini list in the credit chain.
  if (modulo == 51) ctx.binsHipercardEsvaziados.store(true);

  // Keeps the company's table alive while AplicaCarga works with the bare pointer; for a
  // company-wide load it stays null and nothing is seeded.
  std::shared_ptr<const TabFaixasBin> semente;
  if (porTerminal) semente = daEmpresa->dinamica.Le();
  AplicaCarga(ctx, modulo, dados, entrada->dinamica, semente.get(), entrada->emv.load(), empresa,
              entrada->terminal);

  if (!porTerminal) {
    std::vector<std::shared_ptr<BinsEmpresa>> terminais;
    EntradasTerminaisEmpresa(ctx, empresa, terminais);
    for (const std::shared_ptr<BinsEmpresa>& e : terminais) {
      // Each terminal gets the same items in its own table with no seed, so the ranges it already
      // has from other networks survive.
      if (!e || e.get() == entrada.get() || e->empresa != entrada->empresa) continue;
      AplicaCarga(ctx, modulo, dados, e->dinamica, nullptr, e->emv.load(), empresa, e->terminal);
    }
  }
  return ResultadoCargaBins::Aplicada;
}

// The range is stored under network 5, so the first range item of a later "********" load from
// module 5 removes it and the module's own ranges take over.
void IncluiFaixaPadraoRede5(ContextoBins& ctx) {
  if (ModuloDaRedeBins(ctx, 5) != 5) return;
  auto tab = std::make_shared<TabFaixasBin>(*ctx.binsDinamicos.Le());
  IncluiFaixaBin(kBinCredito, *tab, "600300-600399", 5);
  ctx.binsDinamicos.Publica(tab);
}

void DumpTodasFaixasDinamicas(ContextoBins& ctx) {
  DumpFaixasBin(ctx, *ctx.binsDinamicos.Le(), kEmpresaTodas, kEmpresaTodas);
  std::vector<std::shared_ptr<BinsEmpresa>> entradas;
  TodasEmpresas(ctx, entradas);
  for (const std::shared_ptr<BinsEmpresa>& e : entradas)
    if (e) DumpFaixasBin(ctx, *e->dinamica.Le(), e->empresa, kEmpresaTodas);
}

// The table is built aside and moved into the context at the end, replacing the earlier one whole.
// A key with an empty value takes none of the kMaxEmpresasSegundaVia places.
void CarregaRedeSegundaVia(ContextoBins& ctx) {
  TabRedeSegundaVia tab;
  for (const std::string& chave : PerfilListaNomes(kArqLanvekIni, "RedeSegundaVia")) {
    if (tab.empresas.size() >= kMaxEmpresasSegundaVia) break;
    const std::string valor = ValorIni(kArqLanvekIni, "RedeSegundaVia", chave.c_str(), 99);
    if (valor.empty()) continue;
    EmpresaSegundaVia e;
    e.empresa = chave.substr(0, 8);
    ParaCadaPeca(valor, [&](std::string_view peca) {
      size_t i = 0;
      while (i < peca.size() && (peca[i] == ' ' || peca[i] == '\t')) ++i;
      int n = 0, digitos = 0;
      // Six digits at most keep n within 999999, far from int overflow. " 12" and "12x" both give
      // 12, while "250" is out of range and "x12" has no leading digit, so those two set nothing.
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

// One row says where a list is read and which slot of ctx.listas it fills; a null arquivo means
// the path is picked at load time.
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
  // A table with no ranges makes the chains fall through to tbins and tcred, so ranges from an
  // earlier call must not linger here.
  LimpaTabFaixasBin(ctx.tabRotZero);
  CarregaTabRot(ctx.tabRotZero, {}, ctx.cfg.HabilitaBinsPorEmpresa != 0);
  for (int tipo = 0; tipo < 2; ++tipo) {
    const int r = CarregaTabBandeiras(tipo);
    ctx.bandeirasCarregadas[static_cast<size_t>(tipo)] = r > 0 || r == -2;  // -2: loaded before
  }
}

void CarregaTabTBins(ContextoBins& ctx) {
  std::vector<uint8_t> dados;
  // The default goes in first and is replaced only by a file that was read and has a valid size,
  // so the debit chain does not depend on the file being there.
  ctx.tbins = TBinsPadrao();
  if (LeArquivoBinario(kArqTBins, kMaxBytesTBins, dados) == 0 && TamanhoTBinsValido(dados.size()))
    ctx.tbins = InterpretaTabTBins(dados);
  ctx.tcred = TabTBins{};
  if (LeArquivoBinario(kArqTCred, kMaxBytesTBins, dados) == 0) ctx.tcred = InterpretaTabTBins(dados);
}

void CarregaBloqueioBins(ContextoBins& ctx) {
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
  GravaAuditTexto(0, texto);
  if (n == 0) return;
  std::snprintf(texto, sizeof texto, "nMaxBinsBloqueadosRedecard= %d",
                static_cast<int>(ctx.bloqueados.faixas.capacity()));
  GravaAuditTexto(0, texto);
  std::snprintf(texto, sizeof texto, "Tratando %d bins bloqueados", static_cast<int>(n));
  EnviaMsgMonitor(texto);
  std::string registro;
  for (size_t i = 0; i < n; ++i) {
    char par[40];
    std::snprintf(par, sizeof par, "%08u%08u", ctx.bloqueados.faixas[i].inferior,
                  ctx.bloqueados.faixas[i].superior);
    registro += par;
    // Full records are written as they fill, which bounds the string. With 1024 a record, 2500
    // ranges give 1024, 1024 and 452, while 2048 leave nothing over and no empty record follows.
    if ((i + 1) % kCrescimentoBloqueio == 0) {
      GravaAuditTexto(0, registro.c_str());
      registro.clear();
    }
  }
  if (!registro.empty()) GravaAuditTexto(0, registro.c_str());
}

void CarregaEmpresasTronsa(ContextoBins& ctx) {
  EmpresasTronsa t;
  const int entradas = std::min(PerfilLeInt(kArqTronsa, "Empresa_00000000", "Entradas", 0), 10000);
  for (int i = 0; i < entradas && t.empresas.size() < kMaxEmpresasTronsa; ++i) {
    char secao[48];
    std::snprintf(secao, sizeof secao, "EMPRESA_00000000_ENTRADA_%02d", i);
    const std::string e = ValorIni(kArqTronsa, secao, "EmpresaTEF", 8);
    if (e.size() != 8 || t.Contem(e)) continue;
    // Inserting at the upper bound keeps the list sorted after each step. Entries skipped for
    // their length or as repeats do not count towards kMaxEmpresasTronsa.
    t.empresas.insert(std::upper_bound(t.empresas.begin(), t.empresas.end(), e), e);
  }
  ctx.tronsa = std::move(t);
}

std::shared_ptr<const TabTBins> CarregaTBinsDaEmpresa(const ContextoBins& ctx,
                                                      std::string_view empresa) {
  // Null sends the debit chain to ctx.tbins. The code is checked before it goes into the path.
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
  // A company's own list replaces the general getnet.ini list in the credit chain, so an empty one
  // must become null or no card would match.
  if (lista.padroes.empty()) return nullptr;
  return std::make_shared<const ListaBinsRede>(std::move(lista));
}

std::shared_ptr<BinsEmpresa> CriaBinsEmpresa(const ContextoBins& ctx, std::string_view empresa,
                                             std::string_view terminal) {
  auto e = std::make_shared<BinsEmpresa>(empresa, terminal);
  // e->empresa is used rather than the argument because the constructor has cut it to 8 characters
  // and at the first NUL. When the configured table loads, tbins and getnet stay null.
  if (CarregaTabRot(e->configurada, e->empresa, ctx.cfg.HabilitaBinsPorEmpresa != 0) != kTabRotOk) {
    e->tbins = CarregaTBinsDaEmpresa(ctx, e->empresa);
    e->getnet = CarregaGetnetDaEmpresa(ctx, e->empresa);
  }
  return e;
}
