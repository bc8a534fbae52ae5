// The module's seams: the pieces of the transaction flow that live in other parts of the
// module (host messages, host frame files, host answers, the pending table, the
// establishment table with its sign-on, the terminal service requests and the terminal's
// outcomes). The flow and the threads reach them only through these interfaces, held by
// the module's context (contexto_modulo.h).
//
// Every call runs under the module mutex, except LinkHost::RecebeHost, which the host
// thread calls without it. None of them may request the module mutex.
//
// The defaults (the ...Padrao classes) are safe stand-ins until the real pieces exist:
// no establishment can be loaded, so every financial request is refused with
// "Nao existe conf." / "S5"; no host message is defined ("Trn. Indefinida" / "S2"); the
// pending table takes nothing ("Servico indisp." / "S0"); nothing reaches the host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ContextoModulo;

// Establishment states (the lookup answers 0 for a company that is not in the table).
enum EstadoEstabelecimento : int {
  kEstabNaoCarregado = 0,
  kEstabAssinado = 1,       // signed on: requests go to the host
  kEstabSignOnEnviado = 3,  // 0800 sent: requests are retained
  kEstabCarregado = 5,      // loaded, not signed on: the next request signs on
  kEstabBloqueado = 7,      // refused with the blocking text and "V7"
};

// What a request takes from its establishment once it goes to the host.
struct DadosEstabelecimento {
  std::string codigo;            // establishment code, 15 characters
  uint16_t timeoutSegundos = 0;  // the company's time-out (ConfEmpresa)
};

// The establishment table, the company load and the sign-on.
class Estabelecimentos {
 public:
  virtual ~Estabelecimentos() = default;
  // Called once at start-up: makes the table (room for 2,000 companies). false when it
  // cannot (after its own monitor message): the start-up ends with exit code 1.
  virtual bool CriaTabela(ContextoModulo& ctx) = 0;
  // State of the company's establishment with its index, or 0 when it is not loaded. The
  // company code has passed CodigoEmpresaValido.
  virtual int ProcuraEstabelecimento(std::string_view empresa, int& indice) = 0;
  // Loads the company of the request in the context's request buffer and starts its
  // sign-on. 1 with the index; 0 when it failed. With `responde`, the load answers the
  // terminal itself (terminal-open reply or "Nao existe conf.").
  virtual int CarregaEmpresa(ContextoModulo& ctx, int& indice, bool responde) = 0;
  // Sends the 0800 of the establishment for the request in the request buffer.
  virtual void EnviaSignOn(ContextoModulo& ctx, int indice) = 0;
  virtual void DefineEstado(int indice, int estado) = 0;
  // The text a blocked establishment's requests are refused with (at most 16 characters).
  virtual std::string TextoBloqueio(int indice) = 0;
  // Keeps the request's message version in the entry and makes the company's
  // ConfEmpresa and parameter block the current ones. false when the company's blocks
  // are missing (the request is then refused with "Nao existe conf.").
  virtual bool TornaCorrente(ContextoModulo& ctx, int indice, uint16_t versao,
                             DadosEstabelecimento& dados) = 0;
  // Builds and sends the terminal-open reply of a loaded company.
  virtual void EnviaRespostaTerminalAberto(ContextoModulo& ctx, int indice) = 0;
  // The daily roll-over; called every second by the supervisor loop.
  virtual void TrataViradaDiaria(ContextoModulo& ctx) = 0;
};

// A host message as the builder leaves it, with the places where the log writer stamps
// the NSU, date and time. A place is the offset of the field's value inside `bytes`, or
// kSemCampoHost; the flow passes a place to the log writer only when the field's width
// lies inside `bytes`.
inline constexpr size_t kSemCampoHost = static_cast<size_t>(-1);
struct MensagemHost {
  std::vector<uint8_t> bytes;
  size_t posCampo7 = kSemCampoHost;   // MMDDhhmmss (10)
  size_t posCampo11 = kSemCampoHost;  // NSU (6)
  size_t posCampo12 = kSemCampoHost;  // hhmmss (6)
  size_t posCampo13 = kSemCampoHost;  // MMDD (4)
};

// Results of the host message builder besides the error numbers of TraduzCodigoErro.
inline constexpr int kMontaMsgOk = 0;
inline constexpr int kMontaMsgSemDefinicao = 2;
inline constexpr int kMontaMsgRespostaPronta = 160;  // the terminal's reply is built

// The host request builder (montamsg).
class MensagensHost {
 public:
  virtual ~MensagensHost() = default;
  // Builds the host message for the request in the context's request buffer, chosen by
  // its function code. kMontaMsgOk; kMontaMsgRespostaPronta with the whole reply in the
  // context's reply buffer; or an error number. May fill the context's NomePortador and
  // BlocoCancelamento and record fields.
  virtual int MontaMsg(ContextoModulo& ctx, uint8_t codigoFuncao, MensagemHost& msg) = 0;
};

// The host frame-file link.
class LinkHost {
 public:
  virtual ~LinkHost() = default;
  virtual void InicializaLinkHost(uint16_t numeroModulo) = 0;
  // envia_host: type 0 (an answer is expected) or 1, the 8-character identifier and the
  // payload. 0 when the frame was written; otherwise the link's failure code, which the
  // link has already reported. A request then simply ends by its time-out; the advices
  // that nothing would repeat (0202, 0420) name their transaction to the operator.
  virtual int EnviaHost(uint8_t tipo, std::string_view identificador,
                        std::span<const uint8_t> payload) = 0;
  // Waits for the next host frame and copies its payload into `buffer`; the payload
  // length, or 0 when nothing was received (the caller calls again). Runs without the
  // module mutex.
  virtual size_t RecebeHost(std::span<uint8_t> buffer) = 0;
};

// The host answers (0210, 0410, 0810, 0600, ...).
class ProcessadorHost {
 public:
  virtual ~ProcessadorHost() = default;
  virtual void TrataMsgHost(ContextoModulo& ctx, std::span<const uint8_t> payload) = 0;
};

// One entry for the pending table, as the flow hands it over. NomePortador and
// BlocoCancelamento are read from the context.
struct DadosPendente {
  std::string terminal;        // 8 characters
  std::string nsu;             // 6 digits
  uint16_t timeoutSegundos = 0;
  std::string empresa;         // 8 characters
  uint8_t codigoFuncao = 0;
  std::string mmdd;            // 4 digits
  std::string estabelecimento; // 15 characters
};

// The pending table and its time-outs.
class TabelaPendentes {
 public:
  virtual ~TabelaPendentes() = default;
  // Function code of the first entry of this terminal and company in table order, or
  // nothing when the table holds none.
  virtual std::optional<uint8_t> FuncaoPendenteTerminal(std::string_view terminal,
                                                        std::string_view empresa) = 0;
  // 1 = added; 0 = the table is full.
  virtual int IncluiPendente(ContextoModulo& ctx, const DadosPendente& dados) = 0;
  // Expires the entries whose time has passed; called every second.
  virtual void VerificaTimeoutPendentes(ContextoModulo& ctx) = 0;
};

// Terminal service requests of class 1 and the class-2 query. Each reads the request in
// the context's request buffer (header and data already checked against the bytes
// received) and sends its own replies.
class ServicosTerminal {
 public:
  virtual ~ServicosTerminal() = default;
  virtual void TrataAberturaTerminal(ContextoModulo& ctx) = 0;    // function codes 1, 3
  virtual void TrataFechamentoTerminal(ContextoModulo& ctx) = 0;  // function codes 2, 4
  // Function code 9. `empresa` is the company named by the request's second data field,
  // already checked: a valid company code or "********".
  virtual void RecarregaConfiguracao(ContextoModulo& ctx, std::string_view empresa) = 0;
  virtual void TrataTransacaoEspecial(ContextoModulo& ctx) = 0;   // function code 21
  virtual void TrataConsultaTrn(ContextoModulo& ctx) = 0;         // class 2
};

// The terminal's outcome of a transaction and the administrator's settlement: no reply
// goes back for any of them.
class DesfechosTransacao {
 public:
  virtual ~DesfechosTransacao() = default;
  virtual void TrataConfirmacaoTrn(ContextoModulo& ctx) = 0;     // class 0x80
  virtual void TrataNaoConfirmacaoTrn(ContextoModulo& ctx) = 0;  // class 0x81
  virtual void TrataEfetuaPendente(ContextoModulo& ctx) = 0;     // class 0x86
  virtual void TrataCancelaPendente(ContextoModulo& ctx) = 0;    // class 0x87
};

// ---- Defaults ------------------------------------------------------------------------

// No establishment is ever loaded: a load fails (answering "Nao existe conf." / "S5"
// when asked to answer).
class EstabelecimentosPadrao : public Estabelecimentos {
 public:
  bool CriaTabela(ContextoModulo&) override { return true; }
  int ProcuraEstabelecimento(std::string_view empresa, int& indice) override;
  int CarregaEmpresa(ContextoModulo& ctx, int& indice, bool responde) override;
  void EnviaSignOn(ContextoModulo& ctx, int indice) override;
  void DefineEstado(int indice, int estado) override;
  std::string TextoBloqueio(int indice) override;
  bool TornaCorrente(ContextoModulo& ctx, int indice, uint16_t versao,
                     DadosEstabelecimento& dados) override;
  void EnviaRespostaTerminalAberto(ContextoModulo& ctx, int indice) override;
  void TrataViradaDiaria(ContextoModulo& ctx) override;
};

// No message is defined: kMontaMsgSemDefinicao ("Trn. Indefinida" / "S2").
class MensagensHostPadrao : public MensagensHost {
 public:
  int MontaMsg(ContextoModulo& ctx, uint8_t codigoFuncao, MensagemHost& msg) override;
};

// No frame files: each send is kept (the last kMaxGuardados) and reported as the
// monitor message "Erro -1 envio Host" with the result -1, as a link that is not
// initialised does; nothing is ever received (RecebeHost sleeps 500 ms and answers 0).
class LinkHostPadrao : public LinkHost {
 public:
  struct Envio {
    uint8_t tipo;
    std::string identificador;
    std::vector<uint8_t> payload;
  };
  static constexpr size_t kMaxGuardados = 16;

  void InicializaLinkHost(uint16_t numeroModulo) override { numeroModulo_ = numeroModulo; }
  int EnviaHost(uint8_t tipo, std::string_view identificador,
                std::span<const uint8_t> payload) override;
  size_t RecebeHost(std::span<uint8_t> buffer) override;

  uint16_t NumeroModulo() const { return numeroModulo_; }
  const std::vector<Envio>& Envios() const { return envios_; }

 private:
  uint16_t numeroModulo_ = 0;
  std::vector<Envio> envios_;
};

// Host answers are dropped.
class ProcessadorHostPadrao : public ProcessadorHost {
 public:
  void TrataMsgHost(ContextoModulo& ctx, std::span<const uint8_t> payload) override;
};

// An empty table that takes nothing.
class TabelaPendentesPadrao : public TabelaPendentes {
 public:
  std::optional<uint8_t> FuncaoPendenteTerminal(std::string_view terminal,
                                                std::string_view empresa) override;
  int IncluiPendente(ContextoModulo& ctx, const DadosPendente& dados) override;
  void VerificaTimeoutPendentes(ContextoModulo& ctx) override;
};
