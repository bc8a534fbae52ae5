// Module links of the terminal manager: which module serves each network, the queue
// pair of every linked module ("\queues\pdvwr.<n>" written here, "\queues\pdvrd.<n>"
// created and read here, n the module number in base 36) and, for re-entry modules, the
// second pair ("\queues\zltrd.<n>" created and read here, "\queues\zltwr.<n>" written
// here). One reader thread per module (`ConectaZelto`) takes the module's replies to the
// reply handling; one per re-entry module (`ConectaZeltoReentrada`) hands the module's own
// requests to the intake.
//
// Everything lives in one `ContextoModulos` per process (tests build their own). What the
// links need of the rest of the service they reach directly: the BIN context (capability
// flags, BIN table loads, the second-copy table, and through it the open companies), the
// intake's audit writer, the monitor and the console; only the end of the process is a
// seam (encerramento_links.h), so tests can watch a fatal path without ending.
//
// Tables and their locks:
//  - TabRedeModulo (network -> module, 251 none) is filled by ConectaModulos before any
//    link starts and only read afterwards.
//  - ModuloAtivo (the link created its reply queue; never cleared) and ModuloConectado
//    (the request queue is open; cleared by a failed send, set again by the reconnection)
//    are atomics: the dispatch reads them under the request mutex, the administrative
//    poller without it.
//  - Write ends of the request queues: replaced only while the module is disconnected
//    (link start, reconnection) and used only by sends, which all run under the request
//    mutex (they take a TravaPedidos).
//
// Module numbers that come from messages or files are untrusted: every accessor takes an
// int and answers "no module" outside 1-249 before anything is indexed.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basico/os2/os2.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/intake/sessoes.h"
#include "terminal_manager/links/encerramento_links.h"
#include "terminal_manager/links/espera_modulos.h"
#include "terminal_manager/links/numeros_modulo.h"

class ContextoBins;
class ContextoRecepcao;
struct TextosVersao;

// ---- What the reconnection asks the modules to load again ----------------------------------

// One open company as the reconnection asks the module to load it again.
struct EmpresaAbertaCarga {
  CodigoPdv empresa{};
  CodigoPdv terminal{};  // its own terminal code; all zero: "Lanvek01"
};

// ---- Context ---------------------------------------------------------------------------

// A re-entry module (from ConfigLanvek::TabReentrada) and the ends of its second pair.
struct EntradaReentrada {
  uint16_t modulo = 0;
  std::atomic<HQUEUE> leitura{0};   // "\queues\zltrd.<n>", 0 until created
  std::atomic<HQUEUE> escrita{0};   // "\queues\zltwr.<n>", 0 while not open
  std::atomic<bool> aberta{false};  // `escrita` is usable
};

// State of the alternative routing of the primary network (request mutex).
struct EstadoRotaAlternativa {
  int estado = 0;               // 0 normal, 1 primary failing, 2 on the secondary
  time_t inicioFalha = 0;       // state 1: when the primary began failing
  time_t ultimoTestePrimario = 0;  // state 2: the switch, then each test of the primary
  int restantes = 0;            // sales left before the primary is tried again
};

class ContextoModulos {
 public:
  // `recepcao` gives the session table, the request and open-company mutexes, the audit
  // writer and the transports; `cfg` and `versao` the settings and version texts; `bins`
  // the capability flags, BIN table loads, second-copy table and open companies; `fim`
  // the end of the process. All must outlive the context.
  ContextoModulos(ContextoRecepcao& recepcao, const ConfigLanvek& cfg, const TextosVersao& versao,
                  ContextoBins& bins, EncerramentoLinks& fim);
  ~ContextoModulos();  // Para()
  ContextoModulos(const ContextoModulos&) = delete;
  ContextoModulos& operator=(const ContextoModulos&) = delete;

  // ---- Tables (bounded: anything outside 1-249 / 0-249 is "none")
  uint16_t ModuloDaRede(int rede) const;  // TabRedeModulo[rede], 251 outside 0-249
  bool ModuloAtivo(int modulo) const;
  bool ModuloConectado(int modulo) const;
  void DefineModuloConectado(int modulo, bool conectado);
  void DefineModuloAtivo(int modulo);  // once set it stays
  // Fills TabRedeModulo from the settings (ConectaModulos does it; tests may too).
  std::array<uint16_t, kNumRedes>& TabRedeModulo() { return tabRedeModulo_; }
  const std::array<uint16_t, kNumRedes>& TabRedeModulo() const { return tabRedeModulo_; }

  // The re-entry entry of a module, or null (`ProcuraReentrada`).
  EntradaReentrada* ProcuraReentrada(int modulo);
  // A `ConectaZeltoReentrada` thread has been started in this process.
  bool HaReentrada() const { return haReentrada_.load(); }

  // ---- Threads
  // Ends every thread this context started: reads that wait return, waits for a module
  // stop; returns when all have ended. Fatal paths are not taken while stopping.
  void Para();
  bool Parando() const { return parando_.load(); }

  // The sequence of the administrative replies' temporary names (arquivos_adm.h).
  std::atomic<uint32_t> sequenciaTemporarioAdm{0};

  ContextoRecepcao& recepcao;
  // The open-company mutex, the intake's, taken once here: the links lock the table
  // without going back to the intake for it.
  const HMTX mtxEmpresas;
  const ConfigLanvek& cfg;
  const TextosVersao& versao;
  ContextoBins& bins;
  EncerramentoLinks& fim;

  // ---- What the links, the sends and the reply handling ask of the rest of the service
  void MsgMonitor(const std::string& texto) const;  // EnviaMsgMonitor
  void Console(const std::string& texto) const;     // stdout (card numbers masked), flushed
  // A '|'-joined record of several fields (types 'G', 'H', 'A', 'R') by the audit writer.
  void GravaAuditCampos(uint8_t tipo, std::span<const std::string_view> campos) const;
  // The process must end (a queue of ours broke): `fim`.
  void Encerra(int codigo) const { fim.Encerra(codigo); }
  // The modules' capability bits (the BIN context's).
  bool TestaFlagModulo(int modulo, uint32_t bit) const;
  void ZeraFlagsModulo(int modulo) const;
  // Table data sent by a module (function code 0xFE), called under the open-company
  // mutex; `operadoras` when the second data byte is 'r' (the operator tables belong to
  // their own piece: only BIN loads are taken here). `msg` is the whole message.
  void CarregaTabelaModulo(std::span<const uint8_t> msg, int modulo, bool operadoras) const;
  // Every entry of the open-company table in table order (open-company mutex held);
  // none before the table exists.
  void EmpresasAbertas(std::vector<EmpresaAbertaCarga>& empresas) const;
  // Second copy of the receipt: is the table non-empty, and is the company listed with
  // this network (called under the open-company mutex)?
  bool TemRedeSegundaVia() const;
  bool RedeSegundaVia(std::span<const uint8_t, 8> empresa, int rede) const;

  // ---- State of the pieces (used by envio_modulo, respostas_modulo, arquivos_adm)
  // Write end of each module's request queue; valid while ModuloConectado.
  std::array<std::atomic<HQUEUE>, kNumModulos> escrita{};
  EstadoRotaAlternativa rota;        // request mutex
  EsperaModulos espera;              // request mutex: requests awaiting replies (espera_modulos.h)
  int64_t ultimoAvisoLentidaoMs = 0; // request mutex; 0: no warning yet
  // The .901 request in progress was converted from the legacy header (and its version),
  // for the conversion of its reply.
  std::atomic<bool> adm901Antigo{false};
  std::atomic<uint16_t> adm901Versao{0};

  // For the thread bodies of this directory.
  bool RegistraThread();   // false when stopping (the thread must not start)
  void FimThread();
  // A read end that Para() must close; false (nothing kept) when stopping.
  bool RegistraFilaLeitura(HQUEUE h);
  void RemoveFilaLeitura(HQUEUE h);  // closes it unless Para() already did
  void MarcaReentrada() { haReentrada_.store(true); }
  // Sleeps `ms` unless the context is stopping; false when it is.
  bool Aguarda(unsigned ms);

 private:
  std::array<uint16_t, kNumRedes> tabRedeModulo_;
  std::array<std::atomic<bool>, kNumModulos> ativo_{};
  std::array<std::atomic<bool>, kNumModulos> conectado_{};
  std::deque<EntradaReentrada> reentrada_;
  std::atomic<bool> haReentrada_{false};

  std::atomic<bool> parando_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  int threadsVivas_ = 0;
  std::vector<HQUEUE> filasLeitura_;
};

// ---- Links -----------------------------------------------------------------------------

// Only the mapping (no thread, no settings file): the modules ConectaModulos
// (conecta_modulos.h) would link,
// in the order it links them.
std::vector<int> MapeiaRedesModulos(const ConfigLanvek& cfg, std::array<uint16_t, kNumRedes>& tab);

// Starts the module's `ConectaZelto` and, for a re-entry module, its
// `ConectaZeltoReentrada`. A thread that cannot be started ends the process (exit 0)
// after the designed texts.
void IniciaLinkModulo(ContextoModulos& ctx, int modulo);

// Read end (when `leitura` is not null) and write end (when `escrita` is not null) of a
// module's pair; `reentrada` chooses "zltrd."/"zltwr." instead of "pdvrd."/"pdvwr.".
// The write end is opened again every 200 ms until the module has made its queue (or the
// context stops: 0). 1, or 0 when the read queue cannot be created.
int AbreQueuesModulo(ContextoModulos& ctx, int modulo, HQUEUE* leitura, HQUEUE* escrita,
                     PID* pid, bool reentrada);

// The alternative routing's view of one reply of the primary network's module (request
// mutex held).
void AvaliaRotaAlternativa(ContextoModulos& ctx, const TravaPedidos& t,
                           std::span<const uint8_t> resposta);

// The terminal number of a reply's terminal code: the decimal value of the 8 characters,
// else of the last six.
int32_t NumeroTerminalResposta(std::span<const uint8_t> msg);
