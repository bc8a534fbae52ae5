/*
 * Runs the queue links between the terminal manager and its modules. IniciaLinkModulo starts a
 * reader thread for a module, and a second one if it is a re-entry module. Each thread opens its
 * queue pair through AbreQueuesModulo, publishes the write end in the ContextoModulos and then
 * stays in LeQueueModulo, passing copied messages on to the handlers. The context counts live
 * threads and keeps the read handles under one mutex, which lets Para wake the readers, wait for
 * them and only then close the write ends. Other functions map networks to modules, reach the BIN
 * and intake contexts, and track when the alternative routing changes server.
 */
#include "terminal_manager/links/links_modulo.h"

#include "terminal_manager/operators/operadoras.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "basico/mascara_cartao.h"
#include "basico/monitor.h"
#include "basico/os2/fila.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/links/arquivos_adm.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/bin/carga_bins.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/links/envio_modulo.h"
#include "terminal_manager/config/mensagens.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/respostas_modulo.h"
#include "terminal_manager/config/versao.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"

namespace {


constexpr unsigned kPausaAberturaQueueMs = 200;

struct ParamLink {
  ContextoModulos* ctx;
  int modulo;
};

void TraceConsole(ContextoModulos& ctx, const std::string& texto) {
  if (ctx.cfg.Trace) ctx.Console(texto);
}

// Copies the queue's block out and releases it; false (and the process ends) when the
// block cannot be released.
bool CopiaBloco(ContextoModulos& ctx, void* bloco, ULONG tamanho, std::vector<uint8_t>& msg,
                const char* rotina) {
  const auto* p = static_cast<const uint8_t*>(bloco);
  msg.assign(p, p + tamanho);
  // The bytes are already in `msg`, so the block can go before the message is handled. Without
  // this release each message read would leave its block allocated.
  if (DosFreeMem(bloco) != 0) {
    const std::string texto = TextoMsg(MsgErroLiberaMemoria);
    ctx.MsgMonitor(texto);
    const std::string_view campos[] = {rotina, texto};
    ctx.GravaAuditCampos('G', campos);
    ctx.Encerra(1);
    return false;
  }
  return true;
}

// Reads a module's queue until a read fails (the manager stopping, or a fault that ends
// the process: monitor message `erroLeitura` and an audit record under `rotinaLeitura`),
// handing each block, copied out, to `trata` with the milliseconds that passed between
// the previous block's return and the start of this block's wait.
template <class Trata>
void LeQueueModulo(ContextoModulos& ctx, HQUEUE leitura, IdMensagem erroLeitura,
                   const char* rotinaLeitura, const char* rotinaBloco, Trata trata) {
  // 0 stands for "no read has returned yet".
  int64_t ultimoRetorno = 0;
  // One buffer serves the whole loop: `trata` gets a reference whose contents the next block
  // overwrites, so anything needed later must be copied.
  std::vector<uint8_t> msg;
  for (;;) {
    const int64_t espera = TempoDecorrido(ultimoRetorno);
    REQUESTDATA pedido{};
    ULONG tamanho = 0;
    void* bloco = nullptr;
    BYTE prioridade = 0;
    if (DosReadQueue(leitura, &pedido, &tamanho, &bloco, 0, DCWW_WAIT, &prioridade, 0) != 0) {
      // Para() closes the queue to wake this read, so a failure while stopping is the normal way
      // out of the loop and is neither reported nor fatal.
      if (!ctx.Parando()) {
        const std::string texto = TextoMsg(erroLeitura);
        ctx.MsgMonitor(texto);
        const std::string_view campos[] = {rotinaLeitura, texto};
        ctx.GravaAuditCampos('G', campos);
        ctx.Encerra(1);
      }
      break;
    }
    ultimoRetorno = RelogioMonotonicoMs();
    // A clock reading of exactly 0 would look like the initial value, so it is moved to 1.
    if (ultimoRetorno == 0) ultimoRetorno = 1;
    if (!CopiaBloco(ctx, bloco, tamanho, msg, rotinaBloco)) break;
    trata(msg, espera);
  }
}

// Reader of one module's reply queue.
void ThreadConectaZelto(void* arg) {
  // The thread owns the parameter block from here on. Copying and freeing it at once leaves the
  // early returns below nothing to release.
  ParamLink p = *static_cast<ParamLink*>(arg);
  delete static_cast<ParamLink*>(arg);
  ContextoModulos& ctx = *p.ctx;
  const int m = p.modulo;

  HQUEUE leitura = 0, escrita = 0;
  PID pid = 0;
  if (AbreQueuesModulo(ctx, m, &leitura, &escrita, &pid, false) == 0) {
    // Opening also fails when Para() ran before the read queue could be registered; only a failure
    // outside a stop ends the process.
    if (!ctx.Parando()) {
      ctx.MsgMonitor(TextoMsg(MsgErroCriaQueue));
      ctx.Encerra(1);
    }
    ctx.FimThread();
    return;
  }
  if (escrita == 0) {  // stopped while waiting for the module
    ctx.RemoveFilaLeitura(leitura);
    ctx.FimThread();
    return;
  }
  // The handle is stored before the connected flag is set, so a sender that sees the module
  // connected finds a usable handle. The module becomes active only here, after both ends are
  // open.
  ctx.escrita[static_cast<size_t>(m)].store(escrita);
  ctx.DefineModuloConectado(m, true);
  ctx.DefineModuloAtivo(m);

  LeQueueModulo(ctx, leitura, MsgErroLeituraQueue, "ConectaZelto", "ConectaZelto",
                [&](std::vector<uint8_t>& msg, int64_t espera) {
                  TrataMensagemModulo(ctx, m, msg, static_cast<int32_t>(espera));
                });
  // Reached after a stop or a fatal read. The queue must be let go before FimThread, because
  // Para() may return, and the context be destroyed, once the last thread has signed off.
  ctx.RemoveFilaLeitura(leitura);
  ctx.FimThread();
}

// Reader of a re-entry module's own requests.
void ThreadConectaZeltoReentrada(void* arg) {
  ParamLink p = *static_cast<ParamLink*>(arg);
  delete static_cast<ParamLink*>(arg);
  ContextoModulos& ctx = *p.ctx;
  const int m = p.modulo;
  // The pointer stays good for the whole thread: entries are added only in the constructor and are
  // not removed while the context lives.
  EntradaReentrada* entrada = ctx.ProcuraReentrada(m);

  HQUEUE leitura = 0, escrita = 0;
  PID pid = 0;
  if (entrada == nullptr || AbreQueuesModulo(ctx, m, &leitura, &escrita, &pid, true) == 0) {
    if (!ctx.Parando()) {
      ctx.MsgMonitor(TextoMsg(MsgErroCriaQueueReent));
      ctx.Encerra(1);
    }
    ctx.FimThread();
    return;
  }
  entrada->leitura.store(leitura);
  if (escrita == 0) {
    ctx.RemoveFilaLeitura(leitura);
    ctx.FimThread();
    return;
  }
  // `aberta` is set last because it tells other threads that `escrita` can be used.
  entrada->escrita.store(escrita);
  entrada->aberta.store(true);

  // The handler has no use for the waiting time, so it is dropped here, unlike in the reply
  // reader.
  LeQueueModulo(ctx, leitura, MsgErroLeituraQueueReent, "ConectaZelto Reentrada",
                "ConectaZeltoReentrada",
                [&](std::vector<uint8_t>& msg, int64_t) { TrataPedidoReentrada(ctx, m, msg); });
  ctx.RemoveFilaLeitura(leitura);
  ctx.FimThread();
}

// Counts the thread before starting it, so that a Para() running meanwhile waits for it. Every
// failure after that point must undo the count with FimThread, or Para() would wait forever. On
// success the new thread takes over both the count and the parameter block. `textoCriou` is a
// printf format with one %u, for the module number.
bool IniciaThreadLink(ContextoModulos& ctx, int modulo, RotinaThread rotina,
                      const char* textoAlocacao, const char* textoThread, IdMensagem msgThread,
                      const char* textoCriou) {
  if (!ctx.RegistraThread()) return false;
  auto* p = new (std::nothrow) ParamLink{&ctx, modulo};
  if (p == nullptr) {
    ctx.FimThread();
    ctx.Console(textoAlocacao);
    ctx.Encerra(0);
    return false;
  }
  if (IniciaThread(rotina, p, kPilhaThreadLanvek) != 0) {
    // The thread never ran, so the parameter block still belongs to this function.
    delete p;
    ctx.FimThread();
    TraceConsole(ctx, textoThread);
    ctx.MsgMonitor(TextoMsg(msgThread));
    ctx.Encerra(0);
    return false;
  }
  char linha[64];
  std::snprintf(linha, sizeof linha, textoCriou, static_cast<unsigned>(modulo));
  TraceConsole(ctx, linha);
  return true;
}

}  // namespace

// ---- Context ---------------------------------------------------------------------------

ContextoModulos::ContextoModulos(ContextoRecepcao& recepcao_, const ConfigLanvek& cfg_,
                                 const TextosVersao& versao_, ContextoBins& bins_,
                                 EncerramentoLinks& fim_)
    : recepcao(recepcao_),
      mtxEmpresas(recepcao_.mtxEmpresas()),
      cfg(cfg_),
      versao(versao_),
      bins(bins_),
      fim(fim_) {
  // Until the mapping is filled in, every network answers "no module".
  tabRedeModulo_.fill(kSemModulo);
  for (uint16_t m : cfg.TabReentrada) {
    // Invalid numbers and repeats are skipped, so a module listed twice in the settings gets one
    // entry and ProcuraReentrada has a single answer.
    if (!NumeroModuloValido(m) || ProcuraReentrada(m) != nullptr) continue;
    // Entries are built in place in a deque because their atomics can be neither copied nor moved,
    // and the threads keep pointers to them.
    reentrada_.emplace_back();
    reentrada_.back().modulo = m;
  }
}

void ContextoModulos::MsgMonitor(const std::string& texto) const {
  EnviaMsgMonitor(texto.c_str());
}

void ContextoModulos::Console(const std::string& texto) const { ConsoleMascarado(texto); }

void ContextoModulos::GravaAuditCampos(uint8_t tipo,
                                       std::span<const std::string_view> campos) const {
  std::vector<CampoAudit> c;
  c.reserve(campos.size());
  for (std::string_view v : campos) c.push_back({v.data(), v.size()});
  recepcao.audit.GravaAuditCampos(tipo, c);
}

bool ContextoModulos::TestaFlagModulo(int modulo, uint32_t bit) const {
  return bins.flags.Testa(modulo, bit);
}

void ContextoModulos::ZeraFlagsModulo(int modulo) const { bins.flags.Zera(modulo); }

// An operator table is dropped without notice when the intake has no operator context; a BIN load
// is always passed on.
void ContextoModulos::CarregaTabelaModulo(std::span<const uint8_t> msg, int modulo,
                                          bool operadoras) const {
  if (!operadoras)
    CarregaBinsDinamicos(bins, modulo, msg);
  else if (recepcao.operadoras != nullptr)
    CarregaOperadoras(*recepcao.operadoras, modulo, msg);
}

void ContextoModulos::EmpresasAbertas(std::vector<EmpresaAbertaCarga>& empresas) const {
  // Clearing first means the caller gets an empty list, not old entries, when there is no table
  // yet.
  empresas.clear();
  if (bins.empresas == nullptr) return;
  const lanvek::TabEmpresasAbertas& tab = *bins.empresas;
  for (size_t i = 0; i < tab.Quantidade(); ++i) {
    const lanvek::EmpresaAberta& e = tab.Entrada(i);
    EmpresaAbertaCarga c;
    std::copy_n(e.empresa.begin(), c.empresa.size(), c.empresa.begin());
    std::copy_n(e.terminal.begin(), c.terminal.size(), c.terminal.begin());
    empresas.push_back(c);
  }
}

bool ContextoModulos::TemRedeSegundaVia() const { return !bins.segundaVia.Vazia(); }

bool ContextoModulos::RedeSegundaVia(std::span<const uint8_t, 8> empresa, int rede) const {
  // The code is padded to 8 bytes, so it is cut at its first NUL: "ABC" followed by five NULs is
  // looked up as "ABC". With no NUL, find gives npos and all 8 characters are used.
  std::string_view c(reinterpret_cast<const char*>(empresa.data()), empresa.size());
  return bins.segundaVia.Rede(c.substr(0, c.find('\0')), rede);
}

// The threads hold references to this context, so they must have ended before its members are
// destroyed.
ContextoModulos::~ContextoModulos() { Para(); }

uint16_t ContextoModulos::ModuloDaRede(int rede) const {
  if (rede < 0 || rede >= kNumRedes) return kSemModulo;
  return tabRedeModulo_[static_cast<size_t>(rede)];
}

// The number is checked before the table is indexed, so an invalid module answers false instead of
// reading outside the array.
bool ContextoModulos::ModuloAtivo(int modulo) const {
  return NumeroModuloValido(modulo) && ativo_[static_cast<size_t>(modulo)].load();
}

bool ContextoModulos::ModuloConectado(int modulo) const {
  return NumeroModuloValido(modulo) && conectado_[static_cast<size_t>(modulo)].load();
}

void ContextoModulos::DefineModuloConectado(int modulo, bool conectado) {
  if (NumeroModuloValido(modulo)) conectado_[static_cast<size_t>(modulo)].store(conectado);
}

void ContextoModulos::DefineModuloAtivo(int modulo) {
  if (NumeroModuloValido(modulo)) ativo_[static_cast<size_t>(modulo)].store(true);
}

// A linear search over the configured entries. The constructor also calls it, while the list is
// still being built, to detect repeats.
EntradaReentrada* ContextoModulos::ProcuraReentrada(int modulo) {
  for (EntradaReentrada& e : reentrada_)
    if (e.modulo == modulo) return &e;
  return nullptr;
}

// The stop flag is tested under the mutex that Para() holds to set it. A thread is therefore
// either counted before the stop and waited for, or refused.
bool ContextoModulos::RegistraThread() {
  std::lock_guard<std::mutex> g(mutex_);
  if (parando_.load()) return false;
  ++threadsVivas_;
  return true;
}

// Must be a thread's last use of the context. The notification is sent with the mutex held, so
// Para() cannot see the count reach 0 and return before notify_all has finished.
void ContextoModulos::FimThread() {
  std::lock_guard<std::mutex> g(mutex_);
  --threadsVivas_;
  cv_.notify_all();
}

// On false the handle stays with the caller, which has to close it, since Para() will not see it.
bool ContextoModulos::RegistraFilaLeitura(HQUEUE h) {
  std::lock_guard<std::mutex> g(mutex_);
  if (parando_.load()) return false;
  filasLeitura_.push_back(h);
  return true;
}

// Being in the list decides who closes the handle: whoever takes it out does so, under the mutex,
// and thus it is closed once even if a thread ends while Para() runs.
void ContextoModulos::RemoveFilaLeitura(HQUEUE h) {
  std::lock_guard<std::mutex> g(mutex_);
  auto it = std::find(filasLeitura_.begin(), filasLeitura_.end(), h);
  if (it == filasLeitura_.end()) return;  // Para() closed it
  filasLeitura_.erase(it);
  DosCloseQueue(h);
}

bool ContextoModulos::Aguarda(unsigned ms) {
  std::unique_lock<std::mutex> lk(mutex_);
  // wait_for returns the predicate's value, hence the negation: true means the time passed without
  // a stop. A thread ending also notifies `cv_`, but the predicate is then still false and the
  // wait goes on.
  return !cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return parando_.load(); });
}

// May run more than once, as when the destructor follows an explicit call: by then the list is
// empty, the thread count is 0 and the handles have been exchanged for 0. It must not be called
// from a thread counted by RegistraThread, which would wait for itself.
void ContextoModulos::Para() {
  {
    std::unique_lock<std::mutex> lk(mutex_);
    // Set under the mutex so that no thread or read queue can be registered between this point and
    // the closing below.
    parando_.store(true);
    cv_.notify_all();
    // A reader waiting in DosReadQueue returns when its queue is closed.
    for (HQUEUE h : filasLeitura_) DosCloseQueue(h);
    filasLeitura_.clear();
    // The wait releases the mutex, which the ending threads need for RemoveFilaLeitura and
    // FimThread.
    cv_.wait(lk, [&] { return threadsVivas_ == 0; });
  }
  // Write ends are closed only after the link threads have ended, since those threads store new
  // handles here while they connect.
  for (auto& e : escrita) {
    const HQUEUE h = e.exchange(0);
    if (h != 0) DosCloseQueue(h);
  }
  for (EntradaReentrada& r : reentrada_) {
    r.aberta.store(false);
    const HQUEUE h = r.escrita.exchange(0);
    if (h != 0) DosCloseQueue(h);
  }
}


// ---- Links ---------------------------------------------------------------------------

std::vector<int> MapeiaRedesModulos(const ConfigLanvek& cfg,
                                    std::array<uint16_t, kNumRedes>& tab) {
  // Networks that are not configured, or that no case below maps, keep kSemModulo.
  tab.fill(kSemModulo);
  std::vector<int> links;
  // Several networks can share a module, but a module must be linked once, so repeats are ignored
  // and the order of first appearance is kept.
  auto liga = [&](int m) {
    if (std::find(links.begin(), links.end(), m) == links.end()) links.push_back(m);
  };
  auto mapeia = [&](int rede, int m) {
    tab[static_cast<size_t>(rede)] = static_cast<uint16_t>(m);
  };
  for (int n = 0; n < kNumRedes; ++n) {
    const uint16_t valor = cfg.TabRedeComunic[static_cast<size_t>(n)];
    if (valor == kRedeNaoConfigurada) continue;
    // Module 0 has no queue the requests could ever reach: never linked.
    if (n == 0) continue;
    switch (n) {
      case 2:
        // Network 2 has a module of its own only for the values 2 and 4; otherwise it shares
        // module 5. If network 5 is configured as well, entries 2 and 5 both hold 5, and 5 appears
        // once in the links, at the place network 2 gave it.
        if (valor == 2 || valor == 4) {
          liga(2);
          mapeia(2, 2);
        } else {
          mapeia(2, 5);
          liga(5);
        }
        break;
      case 3:
      case 4:
        // With VersaoVisanet either network leads to module 4 and fills only entry 4, so entry 3
        // stays without a module.
        if (cfg.VersaoVisanet) {
          liga(4);
          mapeia(4, 4);
        } else {
          liga(n);
          mapeia(n, n);
        }
        break;
      case 5:
        liga(5);
        mapeia(5, 5);
        break;
      case 6:
        // Any other value leaves network 6 unmapped and its module without a link.
        if (valor == 69) {
          liga(6);
          mapeia(6, 6);
        }
        break;
      default:
        // Without a special rule, the module has the same number as the network.
        liga(n);
        mapeia(n, n);
        break;
    }
  }
  return links;
}

void IniciaLinkModulo(ContextoModulos& ctx, int modulo) {
  if (!NumeroModuloValido(modulo)) return;
  // If the reply reader cannot start, the re-entry reader is not tried either.
  if (!IniciaThreadLink(ctx, modulo, &ThreadConectaZelto,
                        "Erro de alocacao de memoria (ConectaZelto)\n",
                        "Erro ao criar thread ConectaZelto\n", MsgErroConectaThread,
                        "Criou a thread %u\n"))
    return;
  if (ctx.ProcuraReentrada(modulo) == nullptr) return;
  // The session search of the replies changes as soon as a re-entry link exists.
  ctx.MarcaReentrada();
  IniciaThreadLink(ctx, modulo, &ThreadConectaZeltoReentrada,
                   "Erro de alocacao de memoria (ConectaZeltoReentrada)\n",
                   "Erro ao criar thread ConectaZeltoReentrada\n", MsgErroConectaThreadReent,
                   "Criou a thread Reentrada %u\n");
}

// A result of 1 does not mean that both ends are open: a stop during the wait for the module also
// gives 1, with `*escrita` left at 0, so callers must test the handle. The read end is then
// already registered, and the caller has to give it back through RemoveFilaLeitura.
int AbreQueuesModulo(ContextoModulos& ctx, int modulo, HQUEUE* leitura, HQUEUE* escrita,
                     PID* pid, bool reentrada) {
  if (!NumeroModuloValido(modulo)) return 0;
  const unsigned m = static_cast<unsigned>(modulo);
  // The read queue is created before the wait for the module, so it already exists when the module
  // comes up.
  if (leitura != nullptr) {
    const std::string nome =
        NomeQueueModulo(reentrada ? kPrefixoQueueReentradaPedido : kPrefixoQueueResposta, m);
    HQUEUE h = 0;
    if (DosCreateQueue(&h, QUE_FIFO, nome.c_str()) != 0) return 0;
    // A stop has already begun and Para() may be past its closing loop, so the new queue is closed
    // here.
    if (!ctx.RegistraFilaLeitura(h)) {
      DosCloseQueue(h);
      return 0;
    }
    *leitura = h;
    ctx.Console("Criou HQueueRd " + nome + "\n");
  }
  if (escrita != nullptr) {
    *escrita = 0;
    const std::string nome =
        NomeQueueModulo(reentrada ? kPrefixoQueueReentradaResposta : kPrefixoQueuePedido, m);
    HQUEUE h = 0;
    while (DosOpenQueue(pid, &h, nome.c_str()) != 0) {
      // The module makes its queue when it starts; wait for it as long as it takes.
      if (!ctx.Aguarda(kPausaAberturaQueueMs)) return 1;
    }
    *escrita = h;
    ctx.Console("Abriu HQueueWr " + nome + "\n");
  }
  return 1;
}

// Follows the primary's health through `rota.estado`. With TempoEntradaSecundario at 30, a local
// non-confirmation at second 100 moves state 0 to 1, one at 120 changes nothing, and one at 130 or
// later moves to state 2. Time alone never switches; it takes another failed reply.
void AvaliaRotaAlternativa(ContextoModulos& ctx, const TravaPedidos&,
                           std::span<const uint8_t> resposta) {
  if (resposta.size() < 4) return;
  // Only replies of this function group count; others neither start a failure period nor end one.
  if (GrupoFuncao(resposta[kPosCodigoFuncao]) != kGrupoCredito30) return;
  EstadoRotaAlternativa& r = ctx.rota;
  const time_t agora = AgoraZelto();
  auto registra = [&](IdMensagem id) {
    const std::string texto = TextoMsg(id);
    ctx.MsgMonitor(texto);
    const std::string_view campos[] = {texto};
    ctx.GravaAuditCampos('R', campos);
  };
  // One reply of any other class ends the failure period and brings routing back to the primary.
  // The change is announced only from state 2, because in state 1 the secondary was not yet in
  // use.
  if (resposta[kPosClasse] != kClasseNaoConfirmacaoLocal) {
    if (r.estado == 2) registra(MsgMudouServerPrimario);
    r.estado = 0;
    return;
  }
  if (r.estado == 0) {
    r.estado = 1;
    r.inicioFalha = agora;
  } else if (r.estado == 1 && agora - r.inicioFalha >= ctx.cfg.TempoEntradaSecundario) {
    r.estado = 2;
    // Both limits for trying the primary again start at the switch: the number of sales left and
    // the time of the last test.
    r.restantes = ctx.cfg.NumerotransacoesTestaPrimario;
    r.ultimoTestePrimario = agora;
    registra(MsgMudouServerSecundario);
  }
}

int32_t NumeroTerminalResposta(std::span<const uint8_t> msg) {
  // A message too short to hold the whole terminal code gives 0 and is not read.
  if (msg.size() < kPosTerminal + kTamCodigoTerminal) return 0;
  return NumeroTerminal(std::span<const uint8_t, kTamCodigoTerminal>(msg.data() + kPosTerminal,
                                                                     kTamCodigoTerminal));
}
