/*
 * Carries one request from connection to stored reply, with the public fields as the state shared
 * between the steps. The caller fills RequisicaoFimTransacao and the address, connects, sends, and
 * then has TrataResposta read what the send left in RespostaPendencia. The sequence value passes
 * from one received answer to the next send, so the object has to outlive a single exchange.
 */
#include "report/views/enlace_servidor.h"

#include <algorithm>
#include <chrono>

#include "report/views/biblioteca_fenkal.h"
#include "report/views/espera_enlace.h"
#include "wire/servico_resposta.h"

namespace {

constexpr size_t kMaxTextoCurto = 255;
constexpr size_t kMaxCodigo = 9;  // terminal and company codes as the log record holds them

// A zero-terminated field of at most `max` bytes, as the library takes it.
std::string Campo(const std::string& texto, size_t max) {
  // Without a zero byte find gives npos, the largest size_t, so max decides: 12 characters with a
  // max of 9 become the first 9.
  return texto.substr(0, std::min(texto.find('\0'), max));
}

bool ConexaoTcp(const std::string& tipo) { return !tipo.empty() && tipo[0] == 'T'; }

// Ocupado() for the length of a wait, whichever way it ends.
class Ocupacao {
 public:
  explicit Ocupacao(bool& ocupado) : ocupado_(ocupado) { ocupado_ = true; }
  ~Ocupacao() { ocupado_ = false; }
  Ocupacao(const Ocupacao&) = delete;
  Ocupacao& operator=(const Ocupacao&) = delete;

 private:
  bool& ocupado_;
};

}  // namespace

EnlaceServidor::EnlaceServidor(BibliotecaFenkal& biblioteca, EsperaEnlace& espera)
    : biblioteca_(biblioteca), espera_(espera) {}

int EnlaceServidor::ConectaViaTCP() {
  if (!ConexaoTcp(TipoConexao)) return 1;
  return ConectaServidor();
}

int EnlaceServidor::ConectaServidor() {
  // The waiting request's link is not taken from under it.
  if (ocupado_) return 1;
  RespostaPendencia.tamanho = 0;
  // A link left open (network 125 keeps it after its exchange) is closed before the new one.
  biblioteca_.Desconecta();
  ServidorConectado = false;
  const std::string endereco = Campo(EnderecoServidor, kMaxEnderecoServidor);
  const std::string terminal = Campo(RequisicaoFimTransacao.terminal, kMaxCodigo);
  const int32_t r = biblioteca_.Conecta(endereco.c_str(), terminal.c_str(), kVersaoConexaoFenkal,
                                        kOpcaoConexaoFenkal);
  if (r == 0) ServidorConectado = true;
  return r;
}

int EnlaceServidor::EnviaFimTransacaoViaTCP() {
  if (!ConexaoTcp(TipoConexao)) return -1;
  return EnviaFimTransacao();
}

int EnlaceServidor::EnviaFimTransacao() {
  if (ocupado_) return -1;
  // Built only after the check above: a refused call that built it would clear the waiting
  // request's flag on return.
  const Ocupacao ocupacao(ocupado_);
  AreaResposta& resposta = RespostaPendencia;
  resposta.tamanho = 0;
  resposta.status = 0;
  resposta.reconhecimento = false;
  // Nothing of an earlier reply is shown for this one.
  TextoRespostaA.clear();
  TextoRespostaD.clear();

  PedidoFimTransacao& pedido = RequisicaoFimTransacao;
  pedido.tamChave = kTamChaveTransacao;
  pedido.sequencia = sequencia_;
  // Taken before the send, so time spent inside Envia counts towards the limit.
  const auto prazo = espera_.Agora() + std::chrono::seconds(kPrazoRespostaS);
  const std::string empresa = Campo(pedido.empresa, kMaxCodigo);
  if (biblioteca_.Envia(pedido.codigo, pedido.funcao, pedido.sequencia, pedido.chave.data(),
                        pedido.tamChave, empresa.c_str()) < 0) {
    ServidorConectado = false;
    biblioteca_.Desconecta();
    return -1;
  }

  for (auto agora = espera_.Agora(); agora < prazo; agora = espera_.Agora()) {
    // The last sleep is cut to what remains: with 4 s left it lasts 4000 ms, not 10000. Rounding
    // up keeps a remainder below 1 ms from becoming a sleep of zero.
    const auto intervalo = std::min<std::chrono::milliseconds>(
        std::chrono::milliseconds(kIntervaloRecepcaoMs),
        std::chrono::ceil<std::chrono::milliseconds>(prazo - agora));
    if (!espera_.Dorme(intervalo)) return -1;  // the program is ending

    resposta.tamanho = 0;
    // Status 0 before the call tells the acknowledgement (status set, no items) from
    // "nothing yet" (status untouched).
    uint16_t status = 0;
    // The library gets a copy; sequencia_ takes it over only with a reply or an acknowledgement,
    // so an error or an empty receive leaves the next request's value alone.
    uint16_t sequencia = sequencia_;
    const int32_t r = biblioteca_.Recebe(resposta.buffer.data(), kTamRespostaPendencia, &status,
                                         &sequencia);
    if (r < 0) {
      ServidorConectado = false;
      biblioteca_.Desconecta();
      return r;
    }
    if (r > 0) {
      resposta.tamanho = r;
      resposta.status = status;
      sequencia_ = sequencia;
      return r;
    }
    if (status != 0) {
      resposta.status = status;
      resposta.reconhecimento = true;
      sequencia_ = sequencia;
      return 1;
    }
    if (pedido.rede != kRedePolling) {
      ServidorConectado = false;
      biblioteca_.Desconecta();
      return 1;
    }
  }
  // Deadline passed: the link stays open here, and the next ConectaServidor closes it before
  // connecting.
  return -1;
}

bool EnlaceServidor::TrataResposta() {
  const int32_t n = RespostaPendencia.tamanho;
  // The length comes from the library, so it is checked against the buffer before the span is
  // built on it.
  if (n < 1 || n > kTamRespostaPendencia) return false;
  LeitorServicos leitor(std::span<const uint8_t>(RespostaPendencia.buffer.data(),
                                                 static_cast<size_t>(n)));
  ServicoResposta item;
  if (leitor.Proximo(item) != 1) return false;
  std::string* texto = item.tag == 'A' ? &TextoRespostaA
                       : item.tag == 'D' ? &TextoRespostaD
                                         : nullptr;
  if (texto == nullptr) return false;
  // The length is passed on, so zero bytes inside the item are copied like the rest.
  const size_t tam = std::min(item.dados.size(), kTamTextoResposta);
  texto->assign(reinterpret_cast<const char*>(item.dados.data()), tam);
  return true;
}

int EnlaceServidor::DesconectaServidor() {
  biblioteca_.Desconecta();
  ServidorConectado = false;
  return 1;
}

void EnlaceServidor::BufferParaString(std::span<const uint8_t> buffer, size_t n,
                                      std::string& saida) {
  // The smallest of the three wins: n = 300 over a 400-byte buffer gives 255.
  n = std::min({n, buffer.size(), kMaxTextoCurto});
  saida.assign(reinterpret_cast<const char*>(buffer.data()), n);
}
