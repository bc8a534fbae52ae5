/*
 * Loads companies from their files into an in-memory table and carries each through its sign-on
 * with the host. A load appends an entry, starts the sign-on and answers the terminal; requests
 * retained meanwhile are later either run again or refused, by walks that first set the company's
 * state. The request buffer, log record and current company in the context are shared by these
 * steps, so a walk saves and restores the request, and the current company must be set before the
 * sign-on message is built. A daily phase counter and a deadline check bring entries back to the
 * loaded state.
 */
#include "hipercard_module/estabelecimentos.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "basico/audit.h"
#include "basico/monitor.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "basico/texto.h"
#include "hipercard_module/carga_bins.h"
#include "hipercard_module/configuracao_inicial.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/fluxo.h"
#include "hipercard_module/mensagens_host.h"
#include "hipercard_module/modulo.h"
#include "hipercard_module/pendentes.h"
#include "hipercard_module/resposta_pdv.h"
#include "hipercard_module/txlog/escritor_log.h"
#include "hipercard_module/txlog/leitor_log.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

constexpr size_t kPosSequenciaPdv = 15;
constexpr char kTextoTerminalAberto[] = "Terminal Aberto";
constexpr uint8_t kServicoConfiguracao = 'C';
constexpr char kHoraVirada[] = "060000";
// A printf format: its one %d takes the int that GravaLog returned.
constexpr char kTextoErroGravacaoLog2[] = "Erro na gravacao da Log [2] - Erro: %d";

// ---- Dates of the configuration block -----------------------------------------------------

std::string Dois(int v) {
  char t[8];
  // The remainder also shortens a tm_year: 124 (the year 2024) gives "24".
  std::snprintf(t, sizeof t, "%02d", v % 100);
  return t;
}

// The MMDD of the block: bytes 88-91 as they stand, or, when byte 91 is NUL, today plus
// the number of days written at byte 88.
std::string DataBloco(const ConfEmpresa& conf, const std::tm& hoje) {
  // A non-NUL byte 91 means all four bytes are in use as a date, so they are taken without a
  // check.
  if (conf[91] != 0) return std::string(reinterpret_cast<const char*>(&conf[88]), 4);
  // The day count has at most three characters, bytes 88-90, and is copied into a string so that
  // atoi sees a terminator.
  const std::string texto(reinterpret_cast<const char*>(&conf[88]),
                          strnlen(reinterpret_cast<const char*>(&conf[88]), 3));
  const int dias = std::atoi(texto.c_str());
  // SomaDiasData works on DDMMYY while the block wants MMDD, hence the swap at the end. On 30
  // December 2024 with "5" at byte 88, "301224" becomes "040125" and the result is "0104".
  const std::string ddmmaa = Dois(hoje.tm_mday) + Dois(hoje.tm_mon + 1) + Dois(hoje.tm_year);
  char saida[8] = {};
  if (!SomaDiasData(ddmmaa.c_str(), dias, saida)) return "0000";
  return std::string(saida + 2, 2) + std::string(saida, 2);
}

// ---- Requests -------------------------------------------------------------------------------

// Keeps the request buffer of the caller across a walk that reuses it.
class GuardaPedido {
 public:
  // Only the tamPedido bytes in use are copied. Build the guard before the first DefinePedido of
  // the walk, or it would save the wrong request.
  explicit GuardaPedido(ContextoModulo& ctx)
      : ctx_(ctx), copia_(ctx.pedido.begin(), ctx.pedido.begin() + ctx.tamPedido) {}
  // Runs on each way out of the scope, early returns included; the copy is wiped only after it has
  // been put back.
  ~GuardaPedido() {
    DefinePedido(ctx_, copia_);
    std::fill(copia_.begin(), copia_.end(), 0);
  }
  // A second copy of the guard would restore the request twice, the later one perhaps over newer
  // contents.
  GuardaPedido(const GuardaPedido&) = delete;
  GuardaPedido& operator=(const GuardaPedido&) = delete;

 private:
  ContextoModulo& ctx_;
  std::vector<uint8_t> copia_;
};

// Takes every retained request of the company out of the slots, in slot order. Requests
// that end up retained again while these are handled wait for the next walk.
std::vector<std::vector<uint8_t>> RetiraRetidos(ContextoModulo& ctx, std::string_view empresa) {
  std::vector<std::vector<uint8_t>> pedidos;
  size_t i = 0;
  // The count is read again on each turn because Remove changes it.
  while (i < ctx.retidos.Quantidade()) {
    PedidoRetido& slot = ctx.retidos.Slot(i);
    if (slot.empresa != empresa) {
      ++i;
      continue;
    }
    if (!slot.copia.empty()) pedidos.push_back(slot.copia);
    // The index is not advanced after a removal, so whichever slot now has this position is
    // examined too.
    ctx.retidos.Remove(i);
  }
  return pedidos;
}

void Zera(std::vector<uint8_t>& v) { std::fill(v.begin(), v.end(), 0); }

// Puts the company's entry in `estado`, then hands each of its retained requests to
// `trata` as the request in hand, its copy wiped after; the request in hand before comes
// back at the end.
template <class Trata>
void PercorreRetidos(ContextoModulo& ctx, std::string_view empresa, int estado, Trata trata) {
  // The state changes before any request is handled, so whatever trata calls already sees it. A
  // company that is not loaded has no state to set, but its retained requests are still handled.
  int indice = -1;
  if (ctx.estabelecimentos->ProcuraEstabelecimento(empresa, indice) != kEstabNaoCarregado)
    ctx.estabelecimentos->DefineEstado(indice, estado);
  // The slots are emptied before the first trata call; a request retained again by trata therefore
  // cannot make this walk endless.
  std::vector<std::vector<uint8_t>> pedidos = RetiraRetidos(ctx, empresa);
  if (pedidos.empty()) return;
  // Built only when there is something to handle, and destroyed after the loop, which restores the
  // caller's request.
  GuardaPedido guarda(ctx);
  for (std::vector<uint8_t>& pedido : pedidos) {
    DefinePedido(ctx, pedido);
    Zera(pedido);
    trata();
  }
}

// A place inside the host message for a stamp of `largura` bytes, or none.
CarimboLog Carimbo(int tag, MensagemHost& msg, size_t pos, size_t largura) {
  // The position is compared with the size before the subtraction, which would otherwise wrap
  // around. In a message of 100 bytes, position 96 with width 10 leaves only 4 bytes, so the stamp
  // gets no target.
  if (pos == kSemCampoHost || pos > msg.bytes.size() || largura > msg.bytes.size() - pos)
    return CarimboLog(tag, nullptr);
  // The stamp points into the message itself, so the message must stay alive and keep its size
  // until the log write is done.
  return CarimboLog(tag, std::span<uint8_t>(msg.bytes).subspan(pos, largura));
}

}  // namespace

// ---- Company files and settings -----------------------------------------------------------

std::string ArquivoConfEmpresa(std::string_view empresa) {
  return "\\zelto\\config\\" + std::string(empresa) + ".cnf";
}

std::optional<ConfEmpresa> LeConfEmpresa(std::string_view caminho) {
  ArquivoAberto arquivo;
  if (AbreArquivo(caminho, ABRE_EXISTENTE | ABRE_SO_LEITURA, arquivo.Endereco()) != 0)
    return std::nullopt;
  // Zeroed first, so the tail after a short file reads as zeros.
  ConfEmpresa conf{};
  size_t total = 0;
  // DosRead may deliver fewer bytes than asked for; the loop goes on until the block is full or a
  // read gives 0 bytes, the end of the file.
  while (total < conf.size()) {
    ULONG lidos = 0;
    if (DosRead(arquivo.get(), conf.data() + total, static_cast<ULONG>(conf.size() - total),
                &lidos) != 0)
      return std::nullopt;
    if (lidos == 0) break;
    total += lidos;
  }
  // A file too short to hold the first word also fails here, since the zeroed block gives 0.
  if (wire::LeU16(conf, 0) < kMinimoConfEmpresa) return std::nullopt;
  return conf;
}

// Resolves the block's date into a full YYYYMMDD, stores it in the configuration and then cuts the
// 81 bytes out of it. Bytes 88-91 of the configuration stay as read, so a relative day count is
// worked out afresh for each reply.
std::array<uint8_t, kTamBlocoConfiguracao> MontaServicoC(ConfEmpresa& conf, const std::tm& hoje) {
  const std::string mmdd = DataBloco(conf, hoje);
  const std::string hojeMmdd = Dois(hoje.tm_mon + 1) + Dois(hoje.tm_mday);
  // The date is taken as today or later, so an MMDD before today's belongs to next year. On 30
  // December 2024, "0104" gives 2025 because "1230" sorts after "0104"; "1231" stays in 2024.
  const int ano = hoje.tm_year + 1900 + (hojeMmdd > mmdd ? 1 : 0);
  char textoAno[8] = {};
  std::snprintf(textoAno, sizeof textoAno, "%04d", ano % 10000);
  // This must come before the copy into the block, which takes in bytes 48-55.
  std::copy_n(textoAno, 4, conf.begin() + 48);
  std::copy_n(mmdd.begin(), 4, conf.begin() + 52);

  std::array<uint8_t, kTamBlocoConfiguracao> bloco{};
  // Configuration bytes 28-99 become block bytes 0-71, so the year and date just written land at
  // 20-27.
  std::copy(conf.begin() + 28, conf.begin() + 100, bloco.begin());
  // Block byte 60 is configuration byte 88: the resolved date replaces the raw field, which may
  // hold a day count.
  std::copy_n(mmdd.begin(), 4, bloco.begin() + 60);
  // The four small fields fill the rest without a gap: 72-73, 74-75, 76-77 and 78-80, 81 bytes in
  // all.
  std::copy_n(conf.begin() + 16, 2, bloco.begin() + 72);
  std::copy_n(conf.begin() + 512, 2, bloco.begin() + 74);
  std::copy_n(conf.begin() + 514, 2, bloco.begin() + 76);
  std::copy_n(conf.begin() + 516, 3, bloco.begin() + 78);
  return bloco;
}

// ---- The table --------------------------------------------------------------------------

TabEmpresasAbertas::TabEmpresasAbertas(size_t capacidadeInicial, size_t capacidadeMaxima)
    : capacidadeInicial_(capacidadeInicial), capacidadeMaxima_(capacidadeMaxima) {}

// Must run before the first load: until then capacidade_ is 0. A repeated call drops the entries
// already in the table.
bool TabEmpresasAbertas::CriaTabela(ContextoModulo&) {
  try {
    // An initial size above the maximum is thrown as bad_alloc so that it shares the handling of a
    // real lack of memory.
    if (capacidadeInicial_ > capacidadeMaxima_) throw std::bad_alloc();
    entradas_.clear();
    entradas_.reserve(capacidadeInicial_);
  } catch (const std::bad_alloc&) {
    EnviaMsgMonitor("Erro memoria TabEmpresasAbertas");
    return false;
  }
  capacidade_ = capacidadeInicial_;
  return true;
}

// Makes sure of room for one more entry. The limit is capacidade_, not the vector's own capacity:
// 2000 entries at capacity 2000 ask for 3000, which fails if the maximum is 2500. Growth may move
// the entries, so pointers to them must be fetched again.
bool TabEmpresasAbertas::AmpliaTabela() {
  if (entradas_.size() < capacidade_) return true;
  const size_t nova = capacidade_ + kAumentoCapacidade;
  try {
    if (nova > capacidadeMaxima_) throw std::bad_alloc();
    entradas_.reserve(nova);
  } catch (const std::bad_alloc&) {
    EnviaMsgMonitor("Falta memoria TabEmpresasAbertas");
    return false;
  }
  // Changed only once reserve has succeeded; a failed growth leaves the table usable at its old
  // size.
  capacidade_ = nova;
  char texto[64];
  std::snprintf(texto, sizeof texto, "TabEmpresasAbertas: %zu", capacidade_);
  EnviaMsgMonitor(texto);
  return true;
}

size_t TabEmpresasAbertas::CompactaTabela(ContextoModulo& ctx) {
  TabPendentes* pendentes = TabelaPendentesModulo(ctx);
  if (pendentes == nullptr) return entradas_.size();
  // An entry in state 3 still awaits its answer, and one with pending work is still needed by it.
  // Removing others shifts the later entries down, so indices held from before no longer fit.
  std::erase_if(entradas_, [&](const EmpresaAberta& e) {
    return e.estado != kEstabSignOnEnviado && !pendentes->TemPendenteEmpresa(e.empresa);
  });
  return entradas_.size();
}

EmpresaAberta* TabEmpresasAbertas::Entrada(int indice) {
  // The sign is tested before the cast, since -1, the "not found" index, would become a huge
  // size_t.
  if (indice < 0 || static_cast<size_t>(indice) >= entradas_.size()) return nullptr;
  return &entradas_[static_cast<size_t>(indice)];
}

const EmpresaAberta* TabEmpresasAbertas::Entrada(int indice) const {
  if (indice < 0 || static_cast<size_t>(indice) >= entradas_.size()) return nullptr;
  return &entradas_[static_cast<size_t>(indice)];
}

// Returns the state and sets the index in one scan from the front.
int TabEmpresasAbertas::ProcuraEstabelecimento(std::string_view empresa, int& indice) {
  for (size_t i = 0; i < entradas_.size(); ++i) {
    if (entradas_[i].empresa == empresa) {
      indice = static_cast<int>(i);
      return entradas_[i].estado;
    }
  }
  indice = -1;
  return kEstabNaoCarregado;
}

void TabEmpresasAbertas::DescartaUltima() { entradas_.pop_back(); }

int TabEmpresasAbertas::CarregaEmpresa(ContextoModulo& ctx, int& indice, bool responde) {
  indice = -1;
  // Shared exit of the failed steps: it answers only if asked and returns 0, with the index still
  // -1.
  auto falha = [&] {
    if (responde) MontaRespostaNaoExisteConf(ctx);
    return 0;
  };
  if (ctx.tamPedido < kTamCabecalhoPdv) return falha();
  const std::string empresa(reinterpret_cast<const char*>(&ctx.pedido[kPosEmpresa]),
                            kTamCodigoEmpresa);
  // The code comes from the request and becomes part of file names below, so this check must
  // precede them.
  if (!CodigoEmpresaValido(empresa)) return falha();

  // 1: the company file must be there before the table is touched.
  {
    // The inner block closes the file again before LeConfEmpresa opens it.
    ArquivoAberto arquivo;
    if (AbreArquivo(ArquivoConfEmpresa(empresa), ABRE_EXISTENTE | ABRE_SO_LEITURA,
                    arquivo.Endereco()) != 0)
      return falha();
  }

  // 2: room.
  if (!AmpliaTabela()) {
    EnviaMsgMonitor("Compactando tabela empresas...");
    CompactaTabela(ctx);
    // Growth fails only with the table at capacity, so dropping a single entry is enough to go on.
    if (entradas_.size() >= capacidade_) {
      EnviaMsgMonitor("Limite de empresas excedido");
      return falha();
    }
  }

  // 3-4: the new entry, state 5.
  entradas_.emplace_back();
  // This reference holds only while nothing is added to or removed from the table; each failure
  // below removes the entry and returns at once.
  EmpresaAberta& e = entradas_.back();
  e.empresa = empresa;
  e.conf = LeConfEmpresa(ArquivoConfEmpresa(empresa));
  e.enviaServicoU = LeEnviaServicoU(empresa);
  e.versao = wire::LeU16(ctx.pedido, kPosVersao);
  e.estado = kEstabCarregado;

  // 5: a file that cannot be read whole enough is no configuration.
  if (!e.conf) {
    DescartaUltima();
    return falha();
  }

  // 6: the settings file.
  const std::string arquivo = ArquivoParametrosEmpresa(empresa, ctx.multiEmpresa);
  if (ExisteArquivo(arquivo) == 0) {
    DescartaUltima();
    return falha();
  }
  e.parametros.emplace();
  LeParametrosEmpresa(arquivo, *e.parametros, empresa);

  // 7: an establishment made only of zeros cannot talk to the host.
  if (EstabelecimentoNulo(e.parametros->codigoEstabelecimento)) {
    DescartaUltima();
    return falha();
  }

  // 8
  LeTransacoesHabilitadas(empresa, ctx.multiEmpresa, *e.parametros);

  // 9
  const int novo = static_cast<int>(entradas_.size()) - 1;
  // The new index is also the one the sign-on uses, so it is passed on instead of being searched
  // for.
  if (e.estado != kEstabBloqueado) {
    EnviaSignOn(ctx, novo);
    // Set even when EnviaSignOn returned early. The deadline it stored first lets
    // VerificaSignOnVencido bring such an entry back to state 5.
    entradas_[static_cast<size_t>(novo)].estado = kEstabSignOnEnviado;
  }

  // 10
  indice = novo;
  // The reply does not wait for the host's answer to the sign-on.
  if (responde) EnviaRespostaTerminalAberto(ctx, novo);
  EnviaListaBins(ctx, empresa);
  return 1;
}

bool TabEmpresasAbertas::TornaCorrenteIndice(ContextoModulo& ctx, int indice) {
  const EmpresaAberta* e = Entrada(indice);
  // Both blocks are required; with one missing, the previous company is cleared so that no message
  // is built with another company's data.
  if (e == nullptr || !e->conf || !e->parametros) {
    ctx.empresaCorrente.Limpa();
    return false;
  }
  const auto bloco = BlocoParametros(*e->parametros);
  ctx.empresaCorrente.Define(e->empresa, *e->conf, bloco);
  return true;
}

void TabEmpresasAbertas::EnviaSignOn(ContextoModulo& ctx, int indice) {
  EmpresaAberta* e = Entrada(indice);
  if (e == nullptr) return;
  // Whatever happens below, the wait for this sign-on ends at the company's time-out.
  const uint16_t timeout = e->conf ? wire::LeU16(*e->conf, kConfTimeout) : 0;
  // Comes before the first check that can return. With a time-out of 30 and a clock at 1000, the
  // entry is overdue from 1001 on.
  e->limiteSignOn = AgoraZelto() + timeout;
  if (ctx.tamPedido < kTamCabecalhoPdv) return;

  // 1-2: the sign-on's record.
  RegistroLog& r = ctx.registro;
  // The record and the two card-related fields are shared by the whole context, so what an earlier
  // transaction left must go before the sign-on uses them.
  r.Limpa();
  ctx.nomePortador.clear();
  ctx.blocoCancelamento.fill(0);
  r.DefineByte(kCampoSequenciaPdv, ctx.pedido[kPosSequenciaPdv]);
  r.DefineByte(kCampoCodigoFuncao, kFuncaoSignOn);
  r.DefineByte(kCampoRede, kRedeHipercard);
  std::copy_n(ctx.pedido.begin() + kPosReservado, 3, r.Campo(kCampoSufixoTerminal).begin());

  // 3
  if (!TornaCorrenteIndice(ctx, indice)) return;
  // Copied out of the entry, so the steps below do not depend on it staying in place.
  const std::string empresa = e->empresa;
  const std::string estab = e->parametros->codigoEstabelecimento;
  r.DefineTexto(kCampoEstabelecimento, estab);

  // 4
  MensagemHost msg;
  if (MontaMsgSignOn(ctx, msg) != kMontaMsgOk) return;

  // 5
  r.DefineByte(kCampoEstado, kEstadoEnviadoHost);
  const std::string terminal(reinterpret_cast<const char*>(&ctx.pedido[kPosTerminal]),
                             kTamCodigoTerminal);
  r.DefineTexto(kCampoTerminal, terminal);
  r.DefineTexto(kCampoEmpresa, empresa);
  r.DefineTexto(kCampoEstabelecimento, estab);

  // 6
  IncluiEstabelecimentoEmpresa(ctx.log, empresa, estab);

  // 7
  const int erro = GravaLog(ctx.log, empresa, r, {},
                            {Carimbo(1, msg, msg.posCampo11, 6), CarimboLog(2, r.Campo(kCampoNsu)),
                             CarimboLog(4, r.Campo(kCampoDataTransacao)),
                             CarimboLog(10, r.Campo(kCampoHoraTransacao)),
                             Carimbo(11, msg, msg.posCampo7, 10)});
  // A sign-on that could not be logged is not sent; the failure goes to the audit file.
  if (erro != 0) {
    char texto[64];
    std::snprintf(texto, sizeof texto, kTextoErroGravacaoLog2, erro);
    GravaAuditTexto(0, texto);
    return;
  }

  // 8: a sign-on entry of this terminal and company waits no longer.
  TabPendentes* pendentes = TabelaPendentesModulo(ctx);
  size_t anterior = 0;
  if (pendentes != nullptr &&
      pendentes->ProcuraPendente(kProcuraTerminalEmpresa, terminal, empresa, anterior) == 1)
    pendentes->EncerraPendente(ctx, anterior);

  // 9
  DadosPendente dados;
  dados.terminal = terminal;
  // Read from the record only now, because the NSU and the date are among the fields GravaLog was
  // given to stamp.
  dados.nsu = r.Texto(kCampoNsu);
  dados.timeoutSegundos = timeout;
  dados.empresa = empresa;
  dados.codigoFuncao = kFuncaoSignOn;
  dados.mmdd = r.Texto(kCampoDataTransacao);
  dados.estabelecimento = estab;
  // The entry must exist before the frame leaves, or the answer would find nothing to match.
  if (ctx.pendentes->IncluiPendente(ctx, dados) == 0) return;

  // 10
  if (EmpresaAberta* atual = Entrada(indice)) atual->estado = kEstabSignOnEnviado;
  // The frame identifier is the NSU with "00" in front, so an NSU of 000123 travels as "00000123".
  ctx.linkHost->EnviaHost(kQuadroComResposta, "00" + dados.nsu, msg.bytes);
}

void TabEmpresasAbertas::DefineEstado(int indice, int estado) {
  if (EmpresaAberta* e = Entrada(indice)) e->estado = estado;
}

std::string TabEmpresasAbertas::TextoBloqueio(int indice) {
  const EmpresaAberta* e = Entrada(indice);
  if (e == nullptr || e->textoBloqueio.empty()) return std::string(kTextoServicoIndisp);
  return e->textoBloqueio;
}

void TabEmpresasAbertas::DefineTextoBloqueio(int indice, std::string_view texto) {
  // At most 16 characters are kept; substr takes a shorter text whole. An index without an entry
  // is ignored.
  if (EmpresaAberta* e = Entrada(indice)) e->textoBloqueio = std::string(texto.substr(0, 16));
}

// Notes the version of the request and makes the company current. The version is stored even when
// a block is missing, whereas dados is filled only on success.
bool TabEmpresasAbertas::TornaCorrente(ContextoModulo& ctx, int indice, uint16_t versao,
                                       DadosEstabelecimento& dados) {
  EmpresaAberta* e = Entrada(indice);
  if (e == nullptr) {
    ctx.empresaCorrente.Limpa();
    return false;
  }
  e->versao = versao;
  if (!TornaCorrenteIndice(ctx, indice)) return false;
  // Both optionals hold a value here, because TornaCorrenteIndice has just returned true.
  dados.codigo = e->parametros->codigoEstabelecimento;
  dados.timeoutSegundos = wire::LeU16(*e->conf, kConfTimeout);
  return true;
}

void TabEmpresasAbertas::EnviaRespostaTerminalAberto(ContextoModulo& ctx, int indice) {
  EmpresaAberta* e = Entrada(indice);
  std::tm hoje{};
  // The header of the request becomes that of the reply, so a request shorter than one gets the
  // refusal.
  if (e == nullptr || !e->conf || !HoraLocalAgora(hoje) || ctx.tamPedido < kTamCabecalhoPdv) {
    MontaRespostaNaoExisteConf(ctx);
    return;
  }
  const auto bloco = MontaServicoC(*e->conf, hoje);
  std::vector<uint8_t>& r = ctx.resposta;
  // Replaces the old reply with the request's header, so the terminal finds its own identification
  // in it; only the class and the data length change.
  r.assign(ctx.pedido.begin(), ctx.pedido.begin() + kTamCabecalhoPdv);
  r[kPosClasse] = kClasseAceito;
  const std::string_view texto = kTextoTerminalAberto;
  AcrescentaServico(r, kServicoTexto, wire::ComoBytes(texto));
  AcrescentaServico(r, kServicoConfiguracao, bloco);
  // Written last, when both items are in place: the length counts what follows the header.
  wire::GravaU16(r, kPosTamDados, static_cast<uint16_t>(r.size() - kTamCabecalhoPdv));
  EnviaResposta(ctx);
}

// Phase 0 is the first call, 1 waits for the hour, 2 means done for today. A start at 09:00 goes
// to 2, a call at 00:10 goes to 1, and the first call after 06:00:00 does the work and returns to
// 2.
void TabEmpresasAbertas::TrataViradaDiaria(ContextoModulo& ctx) {
  std::tm t{};
  if (!HoraLocalAgora(t)) return;
  char agora[16];
  std::snprintf(agora, sizeof agora, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
  // Six digits with leading zeros sort as text in time order: "055959" is below "060000". At
  // exactly 06:00:00 the result is 0 and nothing happens yet.
  const int comparacao = std::string_view(agora).compare(kHoraVirada);
  switch (faseVirada_) {
    case 0:
      faseVirada_ = comparacao > 0 ? 2 : 1;
      break;
    case 1: {
      if (comparacao <= 0) break;
      AnunciaVersao();
      // The codes are collected first, because the walk below changes the states that this loop
      // tests.
      std::vector<std::string> assinadas;
      for (const EmpresaAberta& e : entradas_)
        if (e.estado == kEstabAssinado) assinadas.push_back(e.empresa);
      // The leading :: picks the free function by company code; the member of the same name takes
      // an index and would hide it.
      for (const std::string& empresa : assinadas) ::RespondePedidosRetidos(ctx, empresa);
      faseVirada_ = 2;
      break;
    }
    default:
      // An earlier time than 06:00 in this phase means midnight has passed, so the next roll-over
      // is armed.
      if (comparacao < 0) faseVirada_ = 1;
      break;
  }
}

bool TabEmpresasAbertas::RecarregaEmpresa(ContextoModulo& ctx, int indice) {
  EmpresaAberta* e = Entrada(indice);
  if (e == nullptr) return false;
  // Entries hold only codes that passed at their load; checked again before any path.
  if (!CodigoEmpresaValido(e->empresa)) return false;

  // 1-2: the company file and the 'U' flag.
  e->conf.reset();
  e->parametros.reset();
  e->enviaServicoU = false;
  e->conf = LeConfEmpresa(ArquivoConfEmpresa(e->empresa));
  e->enviaServicoU = LeEnviaServicoU(e->empresa);

  // 3: the parameter block. The switches are read again too: left zero they would put
  // NUL bytes into the special-treatment reply. Settings that give no establishment leave
  // the company without a block, as a load would refuse them.
  const ArquivoRecarga arquivo = ArquivoParametrosRecarga(e->empresa);
  // Read into a local block and moved into the entry only if it has a usable establishment.
  ParametrosEmpresa p;
  LeParametrosEmpresa(arquivo.arquivo, p, arquivo.empresa);
  LeTransacoesHabilitadas(e->empresa, ctx.multiEmpresa, p);
  if (!EstabelecimentoNulo(p.codigoEstabelecimento)) e->parametros = std::move(p);

  // 4: a signed-on establishment signs on again with its next request.
  if (e->estado == kEstabAssinado) RespondePedidosRetidos(ctx, indice);
  return true;
}

void TabEmpresasAbertas::RespondePedidosRetidos(ContextoModulo& ctx, int indice) {
  // The code is passed as a copy, since a view into the entry would dangle if the table moved
  // during the walk.
  if (const EmpresaAberta* e = Entrada(indice)) ::RespondePedidosRetidos(ctx, std::string(e->empresa));
}

void TabEmpresasAbertas::ReprocessaPedidosRetidos(ContextoModulo& ctx, int indice) {
  // The copy matters here too: running a request again can reach a company load, which may move
  // the table.
  if (const EmpresaAberta* e = Entrada(indice))
    ::ReprocessaPedidosRetidos(ctx, std::string(e->empresa));
}

void TabEmpresasAbertas::VerificaSignOnVencido(ContextoModulo& ctx) {
  const time_t agora = AgoraZelto();
  TabPendentes* pendentes = TabelaPendentesModulo(ctx);
  std::vector<std::string> vencidas;
  for (const EmpresaAberta& e : entradas_) {
    // The comparison is strict: an entry whose limit equals the present second still waits.
    if (e.estado != kEstabSignOnEnviado || e.limiteSignOn >= agora) continue;
    // While the sign-on has a pending entry, the pending table's own time-out settles it, and this
    // check stays out.
    if (pendentes != nullptr && pendentes->TemPendenteEmpresa(e.empresa, kFuncaoSignOn)) continue;
    vencidas.push_back(e.empresa);
  }
  // Done after the scan, by code and not by index, since each call changes an entry's state.
  for (const std::string& empresa : vencidas) ::RespondePedidosRetidos(ctx, empresa);
}

TabEmpresasAbertas* TabelaEmpresas(ContextoModulo& ctx) {
  return dynamic_cast<TabEmpresasAbertas*>(ctx.estabelecimentos.get());
}

// ---- Retained requests --------------------------------------------------------------------

void RespondePedidoRetido(ContextoModulo& ctx, size_t slot) {
  if (slot >= ctx.retidos.Quantidade()) return;
  // The request is taken out before its slot is removed; the slot reference is not used
  // afterwards.
  std::vector<uint8_t> pedido = std::move(ctx.retidos.Slot(slot).copia);
  ctx.retidos.Remove(slot);
  if (pedido.empty()) return;
  GuardaPedido guarda(ctx);
  DefinePedido(ctx, pedido);
  Zera(pedido);
  RespondePdv(ctx, kClasseIndisponivel, kTextoServicoIndisp, "S0");
}

void RespondePedidosRetidos(ContextoModulo& ctx, std::string_view empresa) {
  // State 5 rather than 1, so that the company's next request starts a new sign-on.
  PercorreRetidos(ctx, empresa, kEstabCarregado,
                  [&] { RespondePdv(ctx, kClasseIndisponivel, kTextoServicoIndisp, "S0"); });
}

void ReprocessaPedidosRetidos(ContextoModulo& ctx, std::string_view empresa) {
  // The state is already 1 when TrataTransacao runs, so the requests are not held back for the
  // same sign-on again.
  PercorreRetidos(ctx, empresa, kEstabAssinado, [&] { TrataTransacao(ctx); });
}

int CarregaEmpresaSemPedido(ContextoModulo& ctx, std::string_view empresa,
                            std::string_view terminal, int& indice) {
  indice = -1;
  if (!CodigoEmpresaValido(empresa)) return 0;
  // Must precede DefinePedido below, so that the caller's request returns on exit, whether or not
  // the load succeeds.
  GuardaPedido guarda(ctx);
  // A header of the company for the load and its sign-on: class 1, the terminal of the
  // logged record, the caller's other header bytes.
  std::vector<uint8_t> pedido(ctx.pedido.begin(), ctx.pedido.begin() + kTamCabecalhoPdv);
  // Without a full header in hand there is nothing to borrow, so the copied bytes are zeroed and
  // the version is set to the 0200 one.
  if (ctx.tamPedido < kTamCabecalhoPdv) {
    std::fill(pedido.begin(), pedido.end(), 0);
    wire::GravaU16(pedido, kPosVersao, kVersao0200);
  }
  pedido[kPosClasse] = 1;
  wire::GravaCodigo(std::span(pedido).subspan(kPosTerminal, kTamCodigoTerminal), terminal);
  wire::GravaCodigo(std::span(pedido).subspan(kPosEmpresa, kTamCodigoEmpresa), empresa);
  // The made-up request is a header only, so its data length is 0.
  wire::GravaU16(pedido, kPosTamDados, 0);
  DefinePedido(ctx, pedido);
  // With responde false, neither a failure nor a success sends a reply to the terminal.
  return ctx.estabelecimentos->CarregaEmpresa(ctx, indice, false);
}
