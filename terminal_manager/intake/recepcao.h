// Message intake: `RecebeMensagemPdv`, the single entry of every message that reaches
// the terminal manager from a terminal (TCP connection, file interface) or from a
// re-entry module. In order: envelope, audit record '2', the 0x400 layout, legacy
// header, data length against the bytes held, company and terminal codes from the
// address ('&', '?'), the checks of both codes, reserved terminal numbers, the
// pre-processing veto, the company load, the messages answered here, the session, the
// card field, the confirmation data, the typed-card refusal, the dispatch.
//
// Every outcome is a reply, a monitor message or silence; nothing is returned.
//
// What this file does not do itself it calls directly: the envelope (envelope_pdv.h), the
// audit writer (the context's `audit`), the IP tables (ip/), the pre-processing library
// (plugins/), the card field (cards/dados_cartao.h), the local answers (respostas_locais.h
// and the folders of the parts that answer) and the one send of a final reply
// (envio_resposta.h), the company load on the open-company table (the context's `carga`,
// companies/carga_empresa.h), the top-up gateway list (the context's `tronsa`) and the
// dispatch to a module (the context's `despacho`, links/despacho.h). Replies leave by the
// context's transports (`TransportePdv`).
//
// Locks: the request mutex (the session table's lock) and the open-company mutex, both
// made by the start-up and handed to the context. The intake never holds both: the
// open-company mutex covers the veto and the company load, the request mutex the audit
// records and everything from the session on. What the intake calls under a trava is
// given that trava and must never request its mutex again (the mutex rule ends the
// process).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basico/os2/os2.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/cards/dados_cartao.h"
#include "terminal_manager/config/mensagens.h"
#include "terminal_manager/intake/envio_resposta.h"
#include "terminal_manager/intake/itens_resposta.h"
#include "terminal_manager/intake/sessoes.h"
#include "terminal_manager/intake/transporte_pdv.h"

namespace lanvek {
class CargaEmpresas;
}
struct EmpresasTronsa;
class DespachoPdv;
struct ContextoCartoes;
struct ContextoOperadoras;
class MonitorPinPad;
class VersoesTerminal;
struct ContextoTabelasEmv;

class ContextoRecepcao;

// ---- Settings ----------------------------------------------------------------------------

// The switches the intake reads, set by the start-up from `ConfigLanvek` before the
// first message (the names in brackets are its fields); tests set them by hand.
struct ParametrosRecepcao {
  bool modoArquivo = false;         // [ModoInterface != kInterfaceTcpIp]
  bool modoSimulador = false;       // [ModoSimulador]
  bool trace = false;               // [Trace]
  bool naoLiberaSocketPdv = false;  // [NaoLiberaSocketPdv, or an extra port exists]
  bool habilitaCorrecaoBugPosRedecard = false;  // [HabilitaCorrecaoBugPosRedecard]
  bool salvaIpEmpresaTerminal = false;          // [SalvaIpEmpresaTerminal]
};

// The switches above from the service's settings (read by LeConfiguracao and the
// start-up readers), for the start-up.
struct ConfigLanvek;
ParametrosRecepcao ParametrosRecepcaoDaConfiguracao(const ConfigLanvek& cfg);

// Fixed texts of the intake.
constexpr std::string_view kTextoMensagemNaoIntegra = "Recebeu mensagem nao integra";
constexpr std::string_view kTextoTrnNaoPermitida = "Trn nao permitida";
constexpr std::string_view kCodigoErroS1 = "S1";
constexpr std::string_view kCodigoErroS5 = "S5";

// ---- Where a message came from ---------------------------------------------------------

struct OrigemMensagemPdv {
  IdConexao conexao = kSemConexao;  // the socket: kSemConexao for the file interface, re-entry
  int32_t numeroTerminal = 0;     // file interface: from the file name
  int32_t diretorioPrimario = 0;  // file interface
  CodigoPdv empresaEndereco{};    // from the IP tables; all zero: none; "&": in the message
  CodigoPdv terminalEndereco{};   // from the IP tables; all zero: none
  uint32_t enderecoIp = 0;        // peer IPv4 address, network byte order
  int32_t moduloReentrada = 0;    // module of a re-entry request; 0 (or less) terminals
  int32_t numeroConexao = 0;      // connection number, for audit records
  EstadoPortaPdv estadoPorta;
};

// The entry. `msg` holds the message as received (the frame's length word removed) and
// may be changed, grown or shrunk in place. Messages shorter than their header, or
// whose envelope does not check, close the connection (file and re-entry messages are
// dropped) after the monitor message "Recebeu mensagem nao integra".
void RecebeMensagemPdv(ContextoRecepcao& ctx, const OrigemMensagemPdv& origem,
                       std::vector<uint8_t>& msg);

// True when the company and terminal codes of a current-header message (at least 30
// bytes) are codes the intake takes: both may become file names further on. Messages
// that come in by other ways than the intake (the pending directory) are held to it too.
bool CodigosPdvAceitos(std::span<const uint8_t> msg);

// A connection ended: its sessions lose it (TabSessoesPdv::LiberaSessoesConexao: never
// waits, may be called from any thread under any lock).
void LiberaSessoesSocket(ContextoRecepcao& ctx, IdConexao conexao);

// ---- Rules shared with the dispatch ----------------------------------------------------

// True when a card request (class 1 or 2, function group 0x10-0x30 or 0x70-0xE0) has
// data but no usable card field: offset negative or offset + 8 past the data length.
// `msg` is a current-header message of at least 30 bytes.
bool CampoCartaoInvalido(std::span<const uint8_t> msg);

// The text of the error reply for a request that no module serves: the terminal code's
// first byte NUL `MsgMensagemInvalida`; class other than 1 `MsgRedeInvalida`; class 1 by
// function group: 0x70 `MsgConsultaInvalida`, 0xF0 `MsgErroModuloInativo`, 0x40
// `MsgErroLeituraCartao`, others `MsgCartaoNaoConfigurado`.
const char* TextoErroSemModulo(const TabelaMensagens& mensagens, std::span<const uint8_t> msg);

// False when the environment variable `ZLT_NDIG` (read at each call, "OK" in any letter
// case) forbids typed card entry and the request is one: class 1, function code 0x32 or
// 0x39.
bool TransacaoDigitadaPermitida(std::span<const uint8_t> msg);

// Decimal value of the data field `n` (from 1) of a current-header message, read within
// the data; `existe` false when the data holds fewer fields.
int32_t ValorCampoDados(std::span<const uint8_t> msg, int n, bool* existe = nullptr);

// "%d.%d.%d.%d" of an address in network byte order.
std::string TextoEnderecoIp(uint32_t enderecoRede);

// ---- Company load and dispatch ---------------------------------------------------------

// Holds the open-company mutex for a scope and lets a waiting hook let go of it and
// take it again (the load wait never sleeps holding it).
class TravaEmpresas {
 public:
  explicit TravaEmpresas(HMTX mtxEmpresas);
  ~TravaEmpresas();
  TravaEmpresas(const TravaEmpresas&) = delete;
  TravaEmpresas& operator=(const TravaEmpresas&) = delete;
  void Solta();   // releases (once)
  void Retoma();  // requests again after Solta
  bool Obtida() const { return obtida_; }

 private:
  HMTX mtx_;
  bool obtida_ = false;
};

// What the company load step gives the intake.
struct EmpresaCarregada {
  EstadoChaveCartaoCopia chaveCartao{};
  uint32_t flagsEmpresa = 0;       // flags word of the company's entry
  bool terminalProprio = false;    // the terminal has an entry of its own
  bool temEmpresaPar = false;      // the company has a paired company
  bool terminalAlterado = false;   // the terminal-number shift rewrote the terminal code
};

enum class ResultadoCargaEmpresa { Carregada, EmpresaSumiu };

// `ConfEmpresa`: the company file "../config/<company>.cnf" (relative to the working
// directory), written by the suite's configurator. The terminal manager reads at most 688
// bytes into a buffer cleared first and tests none of its fields. It holds the company's
// password (bytes 28-35): buffers that held it are wiped after use.
using ConfEmpresa = std::array<uint8_t, 688>;

// `CarregaConfEmpresa`: the company's file into `conf` (zeros beyond what the file holds);
// false when it cannot be opened or read. `empresa` has passed CodigoEmpresaValido
// (special codes included); "********" has no file.
[[nodiscard]]
bool CarregaConfEmpresa(ConfEmpresa& conf, std::string_view empresa);

// What the intake does after a local handler.
enum class ContinuacaoRecepcao { Encerra, Segue };

// ---- Context ------------------------------------------------------------------------

// Everything the intake works on, one per process (tests make their own). The mutexes
// belong to the start-up, which makes them before the context and never closes them.
class ContextoRecepcao {
 public:
  // `audit` writes every message record of the terminal manager; it must outlive the
  // context.
  ContextoRecepcao(HMTX mtxPedidos, HMTX mtxEmpresas, AuditLanvek& audit,
                   int capacidadeSessoes = kMaxSessoesPdv)
      : audit(audit), sessoes(mtxPedidos, capacidadeSessoes), mtxPedidos_(mtxPedidos),
        mtxEmpresas_(mtxEmpresas) {}
  ContextoRecepcao(const ContextoRecepcao&) = delete;
  ContextoRecepcao& operator=(const ContextoRecepcao&) = delete;

  HMTX mtxPedidos() const { return mtxPedidos_; }
  HMTX mtxEmpresas() const { return mtxEmpresas_; }
  const char* Texto(IdMensagem id) const { return mensagens->Texto(id); }

  ParametrosRecepcao parametros;
  const TabelaMensagens* mensagens = &MensagensLanvek();  // the texts of replies and messages
  // The company load on the open-company table (companies/carga_empresa.h), the top-up
  // gateway companies of the BIN context (bin/listas_cartoes.h) and the dispatch to a
  // module (intake/despacho_pdv.h, made by the links): the start-up sets all three before the first message; they
  // must outlive the context.
  lanvek::CargaEmpresas* carga = nullptr;
  const EmpresasTronsa* tronsa = nullptr;
  DespachoPdv* despacho = nullptr;
  // What the card queries and the repeated-card control work on (cards/contexto_cartoes.h),
  // set by the start-up before the first message; it must outlive the context.
  ContextoCartoes* cartoes = nullptr;
  // The operator tables (operators/operadoras.h), likewise.
  ContextoOperadoras* operadoras = nullptr;
  // The PIN-pad monitor link (pinpad/monitor_pinpad.h), set by the start-up once it runs;
  // none: every message for the monitor is refused.
  std::atomic<MonitorPinPad*> pinpad{nullptr};
  // The versions terminals report (versions/versoes_terminal.h), likewise; null records
  // nothing.
  VersoesTerminal* versoes = nullptr;
  // The EMV tables (emv/tabelas_emv.h), likewise; none: opens get no EMV items.
  ContextoTabelasEmv* emv = nullptr;
  AuditLanvek& audit;
  // Where replies leave: the terminals' transport (the TCP listeners', set once they
  // exist; until then replies to terminals go nowhere), and the re-entry modules' queues
  // (set with the module links).
  std::atomic<TransportePdv*> transporte{nullptr};
  TransportePdv* reentrada = nullptr;
  ServicosDesabilitados servicosDesabilitados;  // loaded by the start-up before any reply
  TabSessoesPdv sessoes;

 private:
  HMTX mtxPedidos_;
  HMTX mtxEmpresas_;
};
