// The terminal manager's start-up (the body of ModuleMain) and the process it builds.
//
// LanvekMain builds the process in a fixed order: message table, command line,
// environment, heap mutex, configuration, tables, locks, version texts, module links,
// background threads; then it serves the terminals (the TCP listeners, or the file-based
// interface) and never returns. The working directory is $ZELTO_ROOT/bin, so that the
// relative names of the settings ("../config/...") are the product's own.
//
// Exit codes (kSaidaErroInicio = 1), each after a monitor message:
//   - the heap mutex cannot be made (MsgErroCriaMalloc "rc = <code>");
//   - comunic.cnf is missing or malformed ("Arquivo de configuracao ... comunic.cnf ..."):
//     without it no network is configured and the main port would be 0, a service that
//     looks started but that no terminal can reach;
//   - the open-company table cannot be allocated (MsgErroAlocMemoria);
//   - the socket layer cannot be loaded (its text), the exit routine cannot be registered
//     (MsgRotinaFinalInativa), one of the four mutexes cannot be made
//     (MsgErroCriaSemaforo);
//   - a listener cannot open, bind or listen on its port (the socket layer's text, e.g.
//     "Erro n# 98" for a port in use);
//   - a module link cannot be started (FalhaLinkModulo).
#pragma once
#include <atomic>
#include <ctime>
#include <memory>
#include <span>

#include "basico/os2/os2.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/companies/carga_empresa.h"
#include "terminal_manager/cards/contexto_cartoes.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/links/despacho.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/links/envio_modulo.h"
#include "terminal_manager/links/links_modulo.h"
#include "terminal_manager/operators/operadoras.h"
#include "terminal_manager/emv/tabelas_emv.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/tcp/recepcao_tcp.h"
#include "terminal_manager/tcp/tcp_transporte.h"
#include "terminal_manager/config/versao.h"
#include "terminal_manager/files/interface_arquivos.h"
#include "terminal_manager/pending/pendencias.h"
#include "terminal_manager/pinpad/monitor_pinpad.h"
#include "terminal_manager/versions/versoes_terminal.h"

struct ProcessoLanvek;

constexpr int kSaidaErroInicio = 1;
// Every thread of the terminal manager asks for kPilhaThreadLanvek (links_modulo.h) of
// stack; IniciaThread raises it.
constexpr int kCapacidadeEmpresasAbertas = 1000;
constexpr ULONG kOrdemRotinaFinal = 0xEE01;
constexpr ULONG kIntervaloRecargaMs = 30000;

// How the module links end the process in the service: a link that cannot be started
// (its thread or its parameter block: code 0) ends the start-up through FalhaLinkModulo;
// a broken queue ends the process with its own code.
class EncerramentoLanvek : public EncerramentoLinks {
 public:
  void Encerra(int codigo) override;
};

// What the company load step asks of the modules (companies/links_carga.h): the links
// ever started and the load requests (`EnviaPedidoCarga`) over the module links; each
// pause sleeps.
class GanchosCargaLanvek : public lanvek::GanchosCargaEmpresa {
 public:
  explicit GanchosCargaLanvek(const ProcessoLanvek& p) : p_(p) {}
  bool ModuloAtivo(int modulo) override;
  void EnviaPedidoCarga(int modulo, std::span<const uint8_t, 8> empresa,
                        std::span<const uint8_t> terminal) override;
  void Pausa(unsigned ms) override;
  uint64_t RespostasCarga() override;
  unsigned AguardaResposta(unsigned ms, uint64_t respostas) override;

 private:
  const ProcessoLanvek& p_;
};

// The process's state: everything the start-up builds and every table the service keeps,
// in one object made at the start (LanvekMain makes one and never destroys it: the
// threads hold it; a test makes a fresh one). Later pieces reach the process's settings,
// tables and locks through it, never through globals.
struct ProcessoLanvek {
  ConfigLanvek cfg;      // the settings, filled by the start-up
  TextosVersao versao;   // the version texts, built once by the start-up
  // The one writer of audit records; the settings readers write through it once installed.
  AuditLanvek audit{cfg, versao};

  // The four locks of the start-up, made in this order and never closed.
  HMTX mtxPedidos = 0;          // requests, replies, session table, message audit records
  HMTX mtxArquivos = 0;         // reply files of the file-based interface
  HMTX mtxEmpresas = 0;         // open-company table with the BIN, EMV, card and IP tables
  HMTX mtxVersoesTerminal = 0;  // terminal-version table

  // The card tables and BIN ranges: loaded by the start-up steps, read by the dispatch,
  // filled by the modules' table loads (under mtxEmpresas). The open-company table, its
  // mutex and the modules are set in it once each exists.
  ContextoBins bins{cfg};

  // The open-company table (made at step 9 on the BIN context, under mtxEmpresas once
  // the locks exist) and the intake's company load on it.
  std::unique_ptr<lanvek::TabEmpresasAbertas> empresasAbertas;
  GanchosCargaLanvek ganchosCarga{*this};
  // Wakes the load waits when a module's table load answer marks a company loaded.
  mutable lanvek::AvisoCargaEmpresa avisoCarga;
  std::unique_ptr<lanvek::CargaEmpresas> empresas;

  // The intake, from the locks on, with its audit builder, dispatch and local replies.
  std::unique_ptr<ContextoRecepcao> recepcao;

  // The module links (made with the intake on the BIN context; started at step 20) and
  // what the intake reaches them through.
  EncerramentoLanvek encerramento;
  std::unique_ptr<ContextoModulos> modulos;
  std::unique_ptr<TransporteReentrada> transporteReentrada;
  std::unique_ptr<ModulosPorLinks> modulosPorLinks;
  std::unique_ptr<DespachoLanvek> despacho;
  // The card queries' and the repeated-card control's context, on the modules above.
  std::unique_ptr<ContextoCartoes> cartoes;
  // The operator tables, on the open-company table.
  std::unique_ptr<ContextoOperadoras> operadoras;
  // The terminals' reported versions, on mtxVersoesTerminal.
  std::unique_ptr<VersoesTerminal> versoes;
  // The EMV tables, on the open-company table.
  std::unique_ptr<ContextoTabelasEmv> emv;

  // TCP mode, from the listeners on.
  std::unique_ptr<ReceptorRecepcaoTcp> receptorTcp;
  std::unique_ptr<AvisosTcpLanvek> avisosTcp;
  std::unique_ptr<TransporteTcpPdv> tcp;
  std::unique_ptr<TransporteRecepcaoTcp> transporteTcp;

  // File mode (comunic.cnf modes 1 and 2), from the file interface on.
  std::unique_ptr<TransporteArquivosPdv> transporteArquivos;

  // The PIN-pad monitor link, from step 24 on (the intake reaches it through its context).
  std::unique_ptr<MonitorPinPad> pinpad;

  // The poller of the pending-transaction directory, from step 25 on (last member: it
  // stops before what it works on goes).
  std::unique_ptr<LeitorPendencias> pendencias;
};

int LanvekMain(int argc, char** argv);

// Ends the start-up with `codigo`: the settings records still held for the audit file
// are written first.
[[noreturn]] void EncerraInicio(int codigo);

// A module link (its parameter block or its thread) that cannot be made: `textoConsole`
// on the console, `textoMonitor` (may be null) to the monitor, exit code 1. The service
// would otherwise go on without the module, reporting a start that did not happen.
[[noreturn]] void FalhaLinkModulo(const char* textoConsole, const char* textoMonitor);

// The main listener's own first step: the banner to the monitor, the POS correction line
// when it is enabled, the audit records of the IP conversions.
void AnunciaEscutaPrincipal(ProcessoLanvek& p);

// One pass of the reload thread with the local date `hoje`: RecarregaControles (the BIN
// ranges dumped under the open-company mutex when asked, the audit record 'a' under the
// request mutex), the PIN-pad switch, the plug-in signature switch, the dual-currency
// pairs file.
void PassoRecarga(ProcessoLanvek& p, const std::tm& hoje);

// Thread body: forever, 30 seconds of sleep and a pass. `processo` is a ProcessoLanvek.
void RecargaPeriodica(void* processo);
