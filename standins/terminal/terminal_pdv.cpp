/*
 * Builds terminal messages, wraps them in the framing of each port type and exchanges them over a
 * non-blocking TCP socket. A message goes through MontaMensagem, CabecalhoTransporte and
 * MontaQuadro to EnviaBytes; a reply comes back through RecebeQuadro, and LeItens splits its data.
 * ConexaoTerminal holds the one socket, with -1 for closed, and Conecta must succeed before
 * anything can be sent or received. Waits on the socket use poll against a fixed deadline, so
 * partial transfers and signals don't stretch the caller's time limit.
 */
#include "standins/terminal/terminal_pdv.h"

#include <fcntl.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace terminal_pdv {

namespace {

using Relogio = std::chrono::steady_clock;

void PoeU16Le(std::vector<uint8_t>& v, size_t n) {
  v.push_back(static_cast<uint8_t>(n & 0xFF));
  v.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
}

void PoeU16Be(std::vector<uint8_t>& v, size_t n) {
  v.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
  v.push_back(static_cast<uint8_t>(n & 0xFF));
}

// Exactly 8 bytes go out, cut or padded with NULs, because the header fields after a code sit at
// fixed offsets.
void PoeCodigo(std::vector<uint8_t>& v, const std::string& texto) {
  for (size_t i = 0; i < 8; ++i) v.push_back(i < texto.size() ? static_cast<uint8_t>(texto[i]) : 0);
}

int MsRestantes(Relogio::time_point limite) {
  auto r = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
  // A negative time-out would make poll wait forever, so a deadline already past becomes 0, a
  // check without waiting.
  if (r <= 0) return 0;
  return r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

// Waits for `eventos` on `s` until `limite`: 1 ready, 0 time-out, -1 failure.
int Aguarda(int s, short eventos, Relogio::time_point limite) {
  for (;;) {
    pollfd p{s, eventos, 0};
    int r = poll(&p, 1, MsRestantes(limite));
    // Errors and hang-ups also count as ready; the caller's next socket call finds out which it
    // was.
    if (r > 0) return 1;
    if (r == 0) return 0;
    // A signal restarts the wait with the time that is left, not the full time.
    if (errno != EINTR) return -1;
  }
}

}  // namespace

std::vector<uint8_t> MontaMensagem(const Mensagem& m) {
  std::vector<uint8_t> dados;
  for (const auto& c : m.campos) {
    dados.insert(dados.end(), c.begin(), c.end());
    // An empty field still takes one byte, its NUL, so the fields after it keep their place.
    dados.push_back(0);
  }
  std::vector<uint8_t> msg;
  msg.reserve(30 + dados.size());
  PoeU16Le(msg, m.versao);
  msg.push_back(m.classe);
  msg.push_back(m.funcao);
  PoeCodigo(msg, m.terminal);
  // The company code starts at byte 20 and the data length at 28, where replies are read too, as
  // long as `reservado` holds 6 bytes.
  msg.insert(msg.end(), m.reservado.begin(), m.reservado.end());
  // The cast keeps the bit pattern: -1, no card field, goes out as FF FF.
  PoeU16Le(msg, static_cast<uint16_t>(m.campoCartao));
  PoeCodigo(msg, m.empresa);
  PoeU16Le(msg, dados.size());
  msg.insert(msg.end(), dados.begin(), dados.end());
  return msg;
}

std::vector<uint8_t> CabecalhoTransporte(TipoPorta tipo, std::span<const uint8_t> msg,
                                         const CabecalhoNac& nac) {
  if (tipo == TipoPorta::Principal) return {};
  std::vector<uint8_t> cab(nac.begin(), nac.end());
  static constexpr std::string_view kEnvelope = "[Zelto-";
  bool envelope = msg.size() >= kEnvelope.size() &&
                  std::memcmp(msg.data(), kEnvelope.data(), kEnvelope.size()) == 0;
  // A MegaNac header is the 5 NAC bytes plus 16 zeros, unless the message starts with the envelope
  // mark, which travels behind the 5 bytes alone.
  if (tipo == TipoPorta::MegaNac && !envelope) cab.resize(21, 0);
  return cab;
}

std::vector<uint8_t> MontaQuadro(TipoPorta tipo, std::span<const uint8_t> msg,
                                 std::span<const uint8_t> transporte) {
  std::vector<uint8_t> q;
  q.reserve(2 + transporte.size() + 2 + msg.size());  // one allocation for the whole frame
  if (tipo == TipoPorta::Principal) {
    PoeU16Le(q, msg.size());
  } else {
    // The outer length is big-endian and leaves out its own two bytes; the inner one is
    // little-endian. A 40-byte message behind a 5-byte header gives 5 + 2 + 40 = 47: 00 2F, the
    // header, 28 00, the message.
    PoeU16Be(q, transporte.size() + 2 + msg.size());
    q.insert(q.end(), transporte.begin(), transporte.end());
    PoeU16Le(q, msg.size());
  }
  q.insert(q.end(), msg.begin(), msg.end());
  return q;
}

std::vector<uint8_t> MontaQuadro(TipoPorta tipo, std::span<const uint8_t> msg) {
  return MontaQuadro(tipo, msg, CabecalhoTransporte(tipo, msg));
}

const char* NomeLeitura(Leitura l) {
  switch (l) {
    case Leitura::Quadro: return "quadro";
    case Leitura::KeepAlive: return "keep-alive";
    case Leitura::TempoEsgotado: return "tempo esgotado";
    case Leitura::Fechada: return "conexao fechada";
    case Leitura::Invalida: return "quadro invalido";
  }
  return "?";
}

bool LeItens(std::span<const uint8_t> mensagem, std::vector<Item>& itens) {
  if (mensagem.size() < 30) return false;
  size_t tam = mensagem[28] | static_cast<size_t>(mensagem[29]) << 8;
  // The size is at least 30 here, so the subtraction can't wrap. Bytes beyond the declared length
  // are ignored.
  if (tam > mensagem.size() - 30) return false;
  auto dados = mensagem.subspan(30, tam);
  size_t pos = 0;
  while (pos < dados.size()) {
    size_t n, inicio;
    // An 'X' in the second byte selects the long form, so a short item can't have 'X' as its tag.
    // Length bytes 2C 01 then mean 300.
    if (dados.size() - pos >= 2 && dados[pos + 1] == 'X') {  // long form, as the service reads it
      if (dados.size() - pos < 4) return false;
      n = dados[pos + 2] | static_cast<size_t>(dados[pos + 3]) << 8;
      inicio = pos + 4;
    } else {
      n = dados[pos];
      inicio = pos + 1;
    }
    // The length includes the tag, so 0 is invalid. In short form 03 'H' '0' '0' is item 'H' with
    // data "00".
    if (n == 0 || n > dados.size() - inicio) return false;
    Item it;
    it.tag = static_cast<char>(dados[inicio]);
    it.dados.assign(dados.begin() + inicio + 1, dados.begin() + inicio + n);
    itens.push_back(std::move(it));
    pos = inicio + n;
  }
  return true;
}

ConexaoTerminal::~ConexaoTerminal() { Fecha(); }

void ConexaoTerminal::Fecha() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

int ConexaoTerminal::Conecta(const std::string& host, uint16_t porta, int tempoMs,
                             std::string& erro) {
  // Closing first lets the same object reconnect. After a failure socket_ stays -1, and sends and
  // reads fail at once.
  Fecha();
  addrinfo dica{};
  dica.ai_family = AF_INET;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  // Name lookup happens before the deadline is set, so tempoMs doesn't bound it. Just the first
  // IPv4 address found is tried.
  int rc = getaddrinfo(host.c_str(), std::to_string(porta).c_str(), &dica, &lista);
  if (rc != 0 || lista == nullptr) {
    erro = std::string("endereco invalido: ") + gai_strerror(rc);
    return -1;
  }
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    freeaddrinfo(lista);
    erro = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  if (!origem_.empty()) {
    // The port stays 0, so the system picks a free one on the chosen address.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, origem_.c_str(), &local.sin_addr) != 1 ||
        bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      freeaddrinfo(lista);
      erro = "origem " + origem_ + ": " + std::strerror(errno);
      close(s);
      return -1;
    }
  }
  auto limite = Relogio::now() + std::chrono::milliseconds(tempoMs);
  rc = connect(s, lista->ai_addr, lista->ai_addrlen);
  freeaddrinfo(lista);
  if (rc != 0 && errno != EINPROGRESS) {
    erro = std::string("connect: ") + std::strerror(errno);
    close(s);
    return -1;
  }
  if (rc != 0) {
    if (Aguarda(s, POLLOUT, limite) <= 0) {
      erro = "connect: tempo esgotado";
      close(s);
      return -1;
    }
    int e = 0;
    socklen_t t = sizeof e;
    // A socket also turns writable when the connection fails; SO_ERROR tells the two apart.
    getsockopt(s, SOL_SOCKET, SO_ERROR, &e, &t);
    if (e != 0) {
      erro = std::string("connect: ") + std::strerror(e);
      close(s);
      return -1;
    }
  }
  int um = 1;
  // Without this, a small frame could be held back until earlier data is acknowledged, which would
  // distort measured latencies.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
  socket_ = s;
  return 0;
}

bool ConexaoTerminal::EnviaBytes(std::span<const uint8_t> bytes, int tempoMs) {
  if (socket_ < 0) return false;
  auto limite = Relogio::now() + std::chrono::milliseconds(tempoMs);
  size_t feito = 0;
  while (feito < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process. After a false return, part of the frame may already have gone out.
    ssize_t n = send(socket_, bytes.data() + feito, bytes.size() - feito, MSG_NOSIGNAL);
    if (n > 0) {
      feito += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Aguarda(socket_, POLLOUT, limite) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool ConexaoTerminal::EnviaMensagem(std::span<const uint8_t> msg, int tempoMs) {
  return EnviaMensagem(msg, kCabecalhoNacPadrao, tempoMs);
}

bool ConexaoTerminal::EnviaMensagem(std::span<const uint8_t> msg, const CabecalhoNac& nac,
                                    int tempoMs) {
  return EnviaBytes(MontaQuadro(tipo_, msg, CabecalhoTransporte(tipo_, msg, nac)), tempoMs);
}

Leitura ConexaoTerminal::RecebeBytes(std::span<uint8_t> buffer, int tempoMs) {
  if (socket_ < 0) return Leitura::Fechada;
  auto limite = Relogio::now() + std::chrono::milliseconds(tempoMs);
  size_t feito = 0;
  while (feito < buffer.size()) {
    int a = Aguarda(socket_, POLLIN, limite);
    // Bytes read before the time-out are already off the socket, so a later read would start in
    // the middle of a frame.
    if (a == 0) return Leitura::TempoEsgotado;
    if (a < 0) return Leitura::Fechada;
    ssize_t n = recv(socket_, buffer.data() + feito, buffer.size() - feito, 0);
    if (n > 0) {
      feito += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return Leitura::Fechada;
  }
  // Quadro here means the buffer is full, not that a frame was parsed.
  return Leitura::Quadro;
}

Leitura ConexaoTerminal::RecebeQuadro(Resposta& r, int tempoMs) {
  r = Resposta{};
  auto limite = Relogio::now() + std::chrono::milliseconds(tempoMs);
  // The length word and the body share one deadline, so the body gets just what the length left
  // over.
  auto resto = [&] { return MsRestantes(limite); };
  uint8_t palavra[2];
  Leitura l = RecebeBytes(palavra, tempoMs);
  if (l != Leitura::Quadro) return l;
  r.bruto.assign(palavra, palavra + 2);

  if (tipo_ == TipoPorta::Principal) {
    size_t n = palavra[0] | static_cast<size_t>(palavra[1]) << 8;
    r.mensagem.resize(n);
    if (n > 0 && (l = RecebeBytes(r.mensagem, resto())) != Leitura::Quadro) return l;
    r.bruto.insert(r.bruto.end(), r.mensagem.begin(), r.mensagem.end());
    return Leitura::Quadro;
  }

  size_t externo = static_cast<size_t>(palavra[0]) << 8 | palavra[1];
  std::vector<uint8_t> corpo(externo);
  if (externo > 0 && (l = RecebeBytes(corpo, resto())) != Leitura::Quadro) return l;
  r.bruto.insert(r.bruto.end(), corpo.begin(), corpo.end());
  // Five zero bytes are a keep-alive; any other 5-byte body is too short for a reply.
  if (externo == 5) {
    bool zeros = true;
    for (uint8_t b : corpo) zeros = zeros && b == 0;
    return zeros ? Leitura::KeepAlive : Leitura::Invalida;
  }
  // A reply: the 5-byte header, then the frame as on the main port.
  if (externo < 7) return Leitura::Invalida;
  std::copy_n(corpo.begin(), 5, r.cabecalhoNac.begin());
  size_t interno = corpo[5] | static_cast<size_t>(corpo[6]) << 8;
  // Both lengths must agree: an outer 47 requires an inner 40. Replies have the 5-byte header on
  // MegaNac too, unlike the longer one its requests can carry.
  if (interno != externo - 7) return Leitura::Invalida;
  r.mensagem.assign(corpo.begin() + 7, corpo.end());
  return Leitura::Quadro;
}

int ConexaoTerminal::BytesDisponiveis() const {
  int n = 0;
  if (socket_ < 0 || ioctl(socket_, FIONREAD, &n) != 0) return -1;
  return n;
}

// Reads and discards whatever still arrives until the peer closes, with one deadline for all of
// it. Errors count as closed, and socket_ itself stays open until Fecha.
bool ConexaoTerminal::AguardaFechamento(int tempoMs) {
  if (socket_ < 0) return true;
  auto limite = Relogio::now() + std::chrono::milliseconds(tempoMs);
  uint8_t lixo[4096];
  for (;;) {
    int a = Aguarda(socket_, POLLIN, limite);
    if (a == 0) return false;
    if (a < 0) return true;
    ssize_t n = recv(socket_, lixo, sizeof lixo, 0);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return true;
  }
}

}  // namespace terminal_pdv
