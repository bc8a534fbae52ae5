// The report program's link to the suite's server through the client library Fenkal: open
// the link, send one end-of-transaction request of the pending maintenance (settle 134,
// cancel 135), wait for its reply, read the reply's first item, close the link. No form and
// no message box: the maintenance turns the results into its messages.
//
// The wait runs on the GUI thread but never blocks it: it polls through EsperaEnlace's
// sleep (the window is served meanwhile), every 10 s, up to 250 s after the send on a
// monotonic clock. Network 125 is polled until its reply comes; any other network gets one
// receive and the link is closed. While a request waits, Ocupado() is true and a second
// connection or request is refused, since the program's window stays live.
//
// The reply is the library's; it is read only within the bytes it says it gave, and only
// an 'A' or 'D' first item is taken.
//
// The terminal manager's acknowledgement (Fenkal returns 0 with status 134/135: the
// request reached the module, no items follow) counts as a reply received with nothing to
// show: the wait ends with result 1, RespostaPendencia.tamanho stays 0 and
// RespostaPendencia.reconhecimento is set.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class BibliotecaFenkal;
class EsperaEnlace;

inline constexpr uint8_t kCodigoEfetuaPendencia = 134;
inline constexpr uint8_t kCodigoCancelaPendencia = 135;
inline constexpr size_t kTamChaveTransacao = 12;  // MMDD, suite NSU (6), network code (2)
inline constexpr int32_t kTamRespostaPendencia = 11000;
inline constexpr size_t kTamTextoResposta = 100;
inline constexpr size_t kMaxEnderecoServidor = 20;
inline constexpr int kRedePolling = 125;  // the one network whose reply is waited for
inline constexpr uint16_t kVersaoConexaoFenkal = 768;
inline constexpr uint16_t kOpcaoConexaoFenkal = 1;
inline constexpr int kIntervaloRecepcaoMs = 10000;
inline constexpr int kPrazoRespostaS = 250;

// The arguments of one end-of-transaction request, and what the connection is made as.
struct PedidoFimTransacao {
  uint8_t codigo = 0;  // kCodigoEfetuaPendencia or kCodigoCancelaPendencia
  uint8_t funcao = 0;  // the pending record's function code
  uint16_t sequencia = 0;  // set at each send from the value kept from the last receive
  std::array<uint8_t, kTamChaveTransacao> chave{};  // `ChaveTransacao`
  uint16_t tamChave = kTamChaveTransacao;
  std::string empresa;   // company code of the record (at most 9 characters)
  std::string terminal;  // terminal text of the connection (at most 9 characters)
  int rede = 0;          // the record's network: kRedePolling is polled
};

// The reply of the last request.
struct AreaResposta {
  std::array<uint8_t, kTamRespostaPendencia> buffer{};
  int32_t tamanho = 0;   // bytes of reply items in `buffer` (0: none)
  uint16_t status = 0;   // the reply's status as the library gave it
  bool reconhecimento = false;  // the terminal manager's acknowledgement came instead
};

class EnlaceServidor {
 public:
  EnlaceServidor(BibliotecaFenkal& biblioteca, EsperaEnlace& espera);
  EnlaceServidor(const EnlaceServidor&) = delete;
  EnlaceServidor& operator=(const EnlaceServidor&) = delete;

  // ConectaServidor when TipoConexao begins with "T"; otherwise 1 (failure), nothing called.
  int ConectaViaTCP();
  // Opens the link to EnderecoServidor as RequisicaoFimTransacao.terminal, after closing
  // any earlier one (one link at a time). 0 = open (ServidorConectado set); else failure.
  int ConectaServidor();
  // EnviaFimTransacao when TipoConexao begins with "T"; otherwise -1, nothing called.
  int EnviaFimTransacaoViaTCP();
  // Sends RequisicaoFimTransacao and waits. -1 = not sent (link closed), no reply in time,
  // the program ending, or another request still waiting; another negative value = the
  // receive's error (link closed); above 0 = the reply's length (1 also for an
  // acknowledgement, and for another network's empty receive, after which the link is
  // closed). Both reply texts are cleared first.
  int EnviaFimTransacao();
  // The reply's first item, checked against the bytes received: 'A' or 'D' with its data
  // (cut to 100 bytes) in TextoRespostaA / TextoRespostaD, true. Anything else: false,
  // nothing copied.
  bool TrataResposta();
  // Closes the link; 1.
  int DesconectaServidor();
  // The first `n` bytes of `buffer` (never more than it holds, nor than 255) as a short
  // string of that length.
  static void BufferParaString(std::span<const uint8_t> buffer, size_t n, std::string& saida);

  // A request is waiting for its reply.
  bool Ocupado() const { return ocupado_; }
  // The sequence value of the last receive (0 before the first): the next request's.
  uint16_t Sequencia() const { return sequencia_; }

  std::string TipoConexao = "TCP";
  std::string EnderecoServidor;  // dotted IPv4, at most kMaxEnderecoServidor bytes
  PedidoFimTransacao RequisicaoFimTransacao;
  AreaResposta RespostaPendencia;
  std::string TextoRespostaA;  // at most kTamTextoResposta bytes
  std::string TextoRespostaD;  // at most kTamTextoResposta bytes
  bool ServidorConectado = false;

 private:
  BibliotecaFenkal& biblioteca_;
  EsperaEnlace& espera_;
  uint16_t sequencia_ = 0;
  bool ocupado_ = false;
};
