/*
 * Opens listening sockets, accepts terminal connections and moves whole buffers over them with
 * deadlines. Receiving waits in poll() before each recv(), while sending loops over pieces and
 * checks one deadline for the whole message. Failures come back as return values with errno left
 * for the caller. An accepted socket starts with an abortive linger setting, which FechaSocket
 * undoes, so connections should be closed through it.
 */
#include "terminal_manager/tcp/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include "basico/os2/processo.h"

namespace {

// The backlog the service asks for: the largest positive 32-bit value. Linux cuts it to
// net.core.somaxconn by itself.
constexpr int kSomaxconn = INT_MAX;

using Relogio = std::chrono::steady_clock;

// Milliseconds left until `limite`, cut to what poll() takes. A passed deadline gives 0 and not a
// negative number, which poll() would take as "wait for ever". Fractions are dropped, so 0.4 ms
// left already counts as 0.
int MsRestantes(Relogio::time_point limite) {
  auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
  if (resta.count() <= 0) return 0;
  return resta.count() > INT_MAX ? INT_MAX : static_cast<int>(resta.count());
}

// Waits until `s` has data (or an end); 1 ready, 0 time-out, -1 failure.
int AguardaDados(int s, int segundos) {
  // The deadline is fixed once, so a signal does not restart the wait: a 10-second wait
  // interrupted after 4 seconds polls again for about 6.
  auto limite = Relogio::now() + std::chrono::seconds(segundos);
  for (;;) {
    pollfd p{s, POLLIN, 0};
    int r = poll(&p, 1, MsRestantes(limite));
    // Also taken when poll() reports only an error or a hang-up; the recv() that follows then
    // tells which.
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

std::mt19937& Sorteio() {
  // One generator per thread, so senders need no lock to draw numbers.
  thread_local std::mt19937 gerador{std::random_device{}()};
  return gerador;
}

// Both ends are included, and `minimo` must not exceed `maximo`.
int SorteiaEntre(int minimo, int maximo) {
  return std::uniform_int_distribution<int>(minimo, maximo)(Sorteio());
}

}  // namespace

int CarregaWinsock(std::string&) { return 0; }

int CriaSocketEscuta(uint16_t porta, std::string& erro) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    erro = "Erro na abertura do socket";
    return -1;
  }
  int um = 1;
  // Lets the service bind its port again after a restart while old connections still linger in
  // TIME_WAIT.
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um) != 0) {
    erro = "Erro na programacao da re-utilizacao do socket";
    close(s);
    return -1;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(porta);
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    // errno is read before close(), which could overwrite it.
    erro = "Erro n# " + std::to_string(static_cast<unsigned>(errno));
    close(s);
    return -1;
  }
  std::printf("SOMAXCONN= %d\n", kSomaxconn);
  std::fflush(stdout);
  if (listen(s, kSomaxconn) != 0) {
    erro = "Erro no listen do socket";
    close(s);
    return -1;
  }
  return s;
}

uint16_t PortaLocalSocket(int s) {
  sockaddr_in local{};
  socklen_t tam = sizeof local;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &tam) != 0) return 0;
  return ntohs(local.sin_port);
}

int AceitaConexao(int escuta, char (&texto)[16], uint32_t& endereco) {
  texto[0] = '\0';
  endereco = 0;
  sockaddr_in par{};
  socklen_t tam = sizeof par;
  // accept4 without SOCK_NONBLOCK: the connection socket blocks, whatever the listener.
  int s = accept4(escuta, reinterpret_cast<sockaddr*>(&par), &tam, SOCK_CLOEXEC);
  if (s < 0) return -1;
  endereco = par.sin_addr.s_addr;
  const auto* b = reinterpret_cast<const uint8_t*>(&par.sin_addr.s_addr);
  std::snprintf(texto, sizeof texto, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  // Linger on with 0 seconds makes a plain close() reset the connection and discard unsent data.
  linger l{1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  return s;
}

int DefineTempoEnvioSocket(int s, int milissegundos) {
  timeval t{};
  // Split into seconds and microseconds: 2500 ms gives 2 s and 500000 us. A value of 0 means no
  // time-out.
  t.tv_sec = milissegundos / 1000;
  t.tv_usec = static_cast<suseconds_t>(milissegundos % 1000) * 1000;
  return setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t) == 0 ? 0 : -1;
}

int RecebeSocketParcial(int s, std::span<uint8_t> buffer, size_t& recebidos, int segundos) {
  if (buffer.empty()) return kRecebeFalhou;
  while (recebidos < buffer.size()) {
    // With 0 or less there is no poll(), and recv() on a blocking socket waits as long as it
    // takes.
    if (segundos > 0) {
      int r = AguardaDados(s, segundos);
      if (r == 0) return kRecebeTempoEsgotado;
      if (r < 0) return kRecebeFalhou;
    }
    ssize_t n = recv(s, buffer.data() + recebidos, buffer.size() - recebidos, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the peer closed in order; it is reported like an error, and `recebidos` still tells
    // how much had arrived.
    if (n <= 0) return kRecebeFalhou;
    recebidos += static_cast<size_t>(n);
  }
  return static_cast<int>(buffer.size());
}

int RecebeSocket(int s, std::span<uint8_t> buffer, int segundos) {
  size_t recebidos = 0;
  return RecebeSocketParcial(s, buffer, recebidos, segundos);
}

int EnviaSocket(int s, std::span<const uint8_t> dados, const OpcoesEnvio& opcoes,
                size_t* enviados) {
  size_t feito = 0;
  if (enviados != nullptr) *enviados = 0;
  size_t pedaco = kTamPedacoEnvio;
  if (opcoes.modoSimulador && opcoes.fragmentacaoAleatoria) {
    // Drawn once per message, so its pieces share one size, except perhaps a shorter last one.
    pedaco = static_cast<size_t>(SorteiaEntre(50, 299));
    std::printf("TamMaxPacoteTx= %d, TamMsgTx= %d\n", static_cast<int>(pedaco),
                static_cast<int>(dados.size()));
    std::fflush(stdout);
  }
  const bool comLimite = opcoes.tempoLimiteMs > 0;
  // One deadline for the whole message, simulator pauses included.
  const auto limite = Relogio::now() + std::chrono::milliseconds(opcoes.tempoLimiteMs);

  while (feito < dados.size()) {
    size_t n = dados.size() - feito < pedaco ? dados.size() - feito : pedaco;
    // The last piece goes out without a pause: 7000 bytes in pieces of 3000 pause before the first
    // and second, but not before the final 1000.
    if (opcoes.modoSimulador && feito + n < dados.size()) {
      std::printf("TamBytesEnviados= %d\n", static_cast<int>(feito));
      std::fflush(stdout);
      DosSleep(static_cast<ULONG>(SorteiaEntre(750, 999)));
    }
    // One piece: every byte of it, however many send() calls that takes.
    size_t fim = feito + n;
    while (feito < fim) {
      // Checked only between send() calls; one that is already blocked ends by SO_SNDTIMEO, not by
      // this limit.
      if (comLimite && MsRestantes(limite) == 0) break;
      ssize_t r = send(s, dados.data() + feito, fim - feito, MSG_NOSIGNAL);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;  // failure, or SO_SNDTIMEO passed with nothing taken
      feito += static_cast<size_t>(r);
      if (enviados != nullptr) *enviados = feito;
    }
    // A piece left short ends the whole send. Empty `dados` skips the loop and returns 0 too.
    if (feito < fim) return 0;
  }
  return static_cast<int>(dados.size());
}

void FechaSocket(int s) {
  if (s < 0) return;
  // Undoes the setting made in AceitaConexao, so that close() does not reset the connection and
  // the system can still deliver queued bytes, such as a last reply.
  linger l{0, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  shutdown(s, SHUT_RDWR);
  close(s);
}

// Ask right after the failed call, since a later library call may change errno.
int UltimoErroSocket() { return errno; }
