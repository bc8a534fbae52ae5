// A one-connection loopback server that a test scripts byte by byte: it stands where the
// terminal manager would answer the client library, so a test can send what the real one
// never sends (partial frames, wrong lengths, a close at the wrong moment).
#pragma once
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class ServidorRoteirizado {
 public:
  static constexpr int kLimiteMs = 10000;

  explicit ServidorRoteirizado(int fila = 4) {
    escuta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t t = sizeof a;
    if (escuta_ < 0 || bind(escuta_, reinterpret_cast<sockaddr*>(&a), t) != 0 ||
        listen(escuta_, fila) != 0 ||
        getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &t) != 0)
      return;
    porta_ = ntohs(a.sin_port);
  }
  ~ServidorRoteirizado() {
    if (cliente_ >= 0) close(cliente_);
    if (escuta_ >= 0) close(escuta_);
  }
  ServidorRoteirizado(const ServidorRoteirizado&) = delete;
  ServidorRoteirizado& operator=(const ServidorRoteirizado&) = delete;
  uint16_t porta() const { return porta_; }

  bool Aceita() {
    pollfd p{escuta_, POLLIN, 0};
    if (poll(&p, 1, kLimiteMs) != 1) return false;
    cliente_ = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
    return cliente_ >= 0;
  }
  void ReduzRecepcao() {
    int pequeno = 4096;
    setsockopt(cliente_, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
  }
  bool Envia(const std::vector<uint8_t>& b) {
    return send(cliente_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
  }
  // Sends `b` and returns once the peer has taken all of it (nothing left unacknowledged),
  // so the client's next receive finds it without any timing assumption.
  bool EnviaEntregue(const std::vector<uint8_t>& b) { return Envia(b) && Entregue(); }
  // Exactly `n` bytes within the bound (fewer when the peer stopped or closed).
  std::vector<uint8_t> Recebe(size_t n) {
    std::vector<uint8_t> b(n);
    size_t feito = 0;
    while (feito < n) {
      pollfd p{cliente_, POLLIN, 0};
      if (poll(&p, 1, kLimiteMs) != 1) break;
      const ssize_t r = recv(cliente_, b.data() + feito, n - feito, 0);
      if (r <= 0) break;
      feito += static_cast<size_t>(r);
    }
    b.resize(feito);
    return b;
  }
  // One request frame: its message (empty when none came within the bound).
  std::vector<uint8_t> RecebePedido() {
    const std::vector<uint8_t> tam = Recebe(2);
    if (tam.size() != 2) return {};
    return Recebe(tam[0] | static_cast<size_t>(tam[1]) << 8);
  }
  void FechaEscuta() {
    close(escuta_);
    escuta_ = -1;
  }
  void FechaCliente() {
    close(cliente_);
    cliente_ = -1;
  }
  // Closes the link once the peer has taken the close.
  bool FechaEntregue() {
    shutdown(cliente_, SHUT_WR);
    const bool ok = Entregue();
    FechaCliente();
    return ok;
  }

 private:
  bool Entregue() {
    for (int i = 0; i < kLimiteMs; ++i) {
      int falta = 0;
      if (ioctl(cliente_, SIOCOUTQ, &falta) != 0) return false;
      if (falta == 0) return true;
      usleep(1000);
    }
    return false;
  }

  int escuta_ = -1;
  int cliente_ = -1;
  uint16_t porta_ = 0;
};
