#include "standins/fenkal/fenkal.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "standins/terminal/terminal_pdv.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

constexpr uint16_t kVersaoPedido = kVersao0205;  // plain message, never taken for legacy
constexpr uint8_t kClasseEfetua = 134;
constexpr uint8_t kClasseCancela = 135;
constexpr size_t kTamChave = 12;                     // MMDD, NSU (6), network code (2)
constexpr size_t kMaxTerminal = 9;                   // as the log record holds it
constexpr size_t kPosSequencia = kPosReservado + 3;  // header bytes 15-16
constexpr const char* kVariavelPorta = "ZELTO_PORTA_LANVEK";

// The one link of the process and the part of a reply frame read so far.
struct Ligacao {
  std::mutex trava;
  terminal_pdv::ConexaoTerminal conexao;
  std::string terminal;           // 8 bytes, NUL-padded
  std::vector<uint8_t> pendente;  // length word + message, as far as it has come

  void Fecha() {
    conexao.Fecha();
    pendente.clear();
  }
};

Ligacao& Unica() {
  static Ligacao l;
  return l;
}

// The text of a C string up to its NUL, reading at most `max` + 1 bytes: longer is refused.
bool TextoLimitado(const char* p, size_t max, std::string& texto) {
  if (p == nullptr) return false;
  const size_t n = strnlen(p, max + 1);
  if (n == 0 || n > max) return false;
  texto.assign(p, n);
  return true;
}

bool EnderecoIpv4(const std::string& texto) {
  in_addr a{};
  return inet_pton(AF_INET, texto.c_str(), &a) == 1;
}

// The port: 4096, or the setting's value when it is a decimal number 1-65535.
bool Porta(uint16_t& porta) {
  const char* v = std::getenv(kVariavelPorta);
  if (v == nullptr || *v == '\0') {
    porta = kFenkalPortaPadrao;
    return true;
  }
  unsigned long n = 0;
  for (const char* p = v; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || n > 65535) return false;
    n = n * 10 + static_cast<unsigned long>(*p - '0');
  }
  if (n == 0 || n > 65535) return false;
  porta = static_cast<uint16_t>(n);
  return true;
}

// Reads what is waiting, up to the end of the frame under way, without blocking.
// kMsgOk (maybe nothing new), or a negative result of the library.
int LeDisponivel(Ligacao& l) {
  for (;;) {
    size_t falta;
    if (l.pendente.size() < 2) {
      falta = 2 - l.pendente.size();
    } else {
      const size_t tam = wire::LeU16(l.pendente, 0);
      // Refused as soon as its length word is in: no such frame is ever read.
      if (tam < kTamCabecalhoPdv || tam > kFenkalTamMaxQuadro) return kFenkalRespostaInvalida;
      falta = 2 + tam - l.pendente.size();
      if (falta == 0) return kMsgOk;
    }
    // The socket does not block: EAGAIN is "nothing more yet", 0 is the server's close.
    const size_t antes = l.pendente.size();
    l.pendente.resize(antes + falta);
    const ssize_t n = recv(l.conexao.socket(), l.pendente.data() + antes, falta, MSG_DONTWAIT);
    const int erro = errno;
    l.pendente.resize(antes + (n > 0 ? static_cast<size_t>(n) : 0));
    if (n > 0) continue;
    if (n == 0) return kFenkalConexaoPerdida;
    if (erro == EINTR) continue;
    if (erro == EAGAIN || erro == EWOULDBLOCK) return kMsgOk;
    return kFenkalConexaoPerdida;
  }
}

bool FrameCompleto(const Ligacao& l) {
  return l.pendente.size() >= 2 && l.pendente.size() == 2u + wire::LeU16(l.pendente, 0);
}

// The items of a whole reply message, checked against the bytes that came: the header's
// data length must be exactly what follows the header, and every item must lie within it.
int ItensDaResposta(std::span<const uint8_t> msg, std::span<const uint8_t>& itens) {
  if (DadosMensagemPdv(msg, itens) != kMsgOk || itens.size() != msg.size() - kTamCabecalhoPdv)
    return kFenkalRespostaInvalida;
  LeitorServicos leitor(itens);
  ServicoResposta item;
  int r;
  while ((r = leitor.Proximo(item)) == 1) {
  }
  return r == 0 ? kMsgOk : kFenkalRespostaInvalida;
}

}  // namespace

extern "C" {

int32_t _ConectaZelto(const char* endereco, const char* terminal, uint16_t /*versao*/,
                      uint16_t /*opcao*/) {
  Ligacao& l = Unica();
  std::lock_guard<std::mutex> g(l.trava);
  l.Fecha();
  std::string host, codigo;
  if (!TextoLimitado(endereco, 15, host) || !EnderecoIpv4(host) ||
      !TextoLimitado(terminal, kMaxTerminal, codigo))
    return kFenkalArgumentoInvalido;
  uint16_t porta = 0;
  if (!Porta(porta)) return kFenkalPortaInvalida;
  std::string erro;
  if (l.conexao.Conecta(host, porta, kFenkalTempoConexaoMs, erro) != 0) return kFenkalFalhaConexao;
  l.terminal = codigo.substr(0, kTamCodigoTerminal);
  return 0;
}

int32_t _EnviaFimTrnZeltoZ(uint8_t codigo, uint8_t funcao, uint16_t sequencia, const uint8_t* chave,
                           uint16_t tamChave, const char* empresa) {
  Ligacao& l = Unica();
  std::lock_guard<std::mutex> g(l.trava);
  if (!l.conexao.Aberta()) return kFenkalSemConexao;
  std::string textoEmpresa;
  if ((codigo != kClasseEfetua && codigo != kClasseCancela) || chave == nullptr ||
      tamChave != kTamChave || !TextoLimitado(empresa, kTamCodigoEmpresa, textoEmpresa))
    return kFenkalArgumentoInvalido;

  CamposCabecalhoPdv c;
  c.versao = kVersaoPedido;
  c.classe = codigo;
  c.codigoFuncao = funcao;
  c.terminal = l.terminal;
  // The module copies bytes 12-17 into its reply; the terminal manager matches the reply to
  // the request by bytes 12-15.
  const size_t n = l.terminal.size();
  for (size_t i = 0; i < 3; ++i)
    c.reservado[i] = n >= 3 ? static_cast<uint8_t>(l.terminal[n - 3 + i]) : '0';
  c.reservado[kPosSequencia - kPosReservado] = static_cast<uint8_t>(sequencia & 0xFF);
  c.reservado[kPosSequencia - kPosReservado + 1] = static_cast<uint8_t>(sequencia >> 8);
  c.campoCartao = -1;
  c.empresa = textoEmpresa;
  std::vector<uint8_t> msg;
  if (MontaMensagemPdv(c, std::span<const uint8_t>(chave, kTamChave), msg) != kMsgOk)
    return kFenkalArgumentoInvalido;
  if (!l.conexao.EnviaMensagem(msg, kFenkalTempoEnvioMs)) {
    l.Fecha();
    return kFenkalFalhaEnvio;
  }
  return 0;
}

int32_t _RecebeTrnZelto(uint8_t* buffer, int32_t tamanho, uint16_t* status, uint16_t* sequencia) {
  Ligacao& l = Unica();
  std::lock_guard<std::mutex> g(l.trava);
  if (!l.conexao.Aberta()) return kFenkalSemConexao;
  if (buffer == nullptr || tamanho <= 0 || status == nullptr || sequencia == nullptr)
    return kFenkalArgumentoInvalido;
  int r = LeDisponivel(l);
  if (r != kMsgOk) {
    l.Fecha();
    return r;
  }
  if (!FrameCompleto(l)) return 0;

  const std::vector<uint8_t> quadro = std::move(l.pendente);
  l.pendente.clear();
  const std::span<const uint8_t> msg = std::span(quadro).subspan(2);
  std::span<const uint8_t> itens;
  if ((r = ItensDaResposta(msg, itens)) != kMsgOk) {
    l.Fecha();
    return r;
  }
  if (itens.size() > static_cast<size_t>(tamanho)) {
    l.Fecha();
    return kFenkalRespostaGrande;
  }
  *status = msg[kPosClasse];
  *sequencia = static_cast<uint16_t>(wire::LeU16(msg, kPosSequencia) + 1);
  if (!itens.empty()) std::memcpy(buffer, itens.data(), itens.size());
  return static_cast<int32_t>(itens.size());
}

int32_t _DisconectaZelto(void) {
  Ligacao& l = Unica();
  std::lock_guard<std::mutex> g(l.trava);
  l.Fecha();
  return 0;
}

}  // extern "C"
