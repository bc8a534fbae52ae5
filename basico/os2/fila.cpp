#include "basico/os2/fila.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"

namespace {

constexpr char kPrefixoMailslot[] = "\\\\.\\mailslot\\Zelto";
constexpr size_t kDadosPorPedaco = kTamUnidadeQueue - 2;

void Zera(void* p, size_t n) {
  if (p != nullptr && n != 0) explicit_bzero(p, n);
}

// One transport unit as it arrived. Units may carry card data, so whatever drops one
// clears it first.
class Unidade {
 public:
  Unidade() = default;
  Unidade(const uint8_t* p, size_t n) : b_(p, p + n) {}
  Unidade(Unidade&& o) noexcept : b_(std::move(o.b_)) {}
  Unidade& operator=(Unidade&& o) noexcept {
    Limpa();
    b_ = std::move(o.b_);
    return *this;
  }
  ~Unidade() { Limpa(); }

  const uint8_t* dados() const { return b_.data(); }
  size_t tamanho() const { return b_.size(); }
  bool Marcada() const { return b_.size() >= 2 && b_[0] == 0xFF && b_[1] == 0xFF; }

 private:
  void Limpa() { Zera(b_.data(), b_.size()); }
  std::vector<uint8_t> b_;
};

// Read end. The drain thread is the only user of `sock` while it runs; the units wait in
// `unidades` until DosReadQueue takes them.
struct FilaLeitura {
  int sock = -1;
  int trava = -1;   // "<socket>.lck", its OFD write lock held while the queue lives
  int evento = -1;  // eventfd that stops the drain thread
  std::string caminho;

  std::mutex m;
  std::condition_variable cv;
  std::deque<Unidade> unidades;
  bool fechando = false;
  bool drenoAtivo = false;

  std::mutex leitura;  // one DosReadQueue at a time joins pieces
};

// Write end. Closed when the last call using it has returned.
struct FilaEscrita {
  int sock = -1;
  int travaEscrita = -1;                  // "<socket>.wlk": pieced writes across processes
  std::shared_ptr<std::mutex> mutexNome;  // pieced writes of this process to that queue
  ~FilaEscrita() {
    if (sock >= 0) close(sock);
    if (travaEscrita >= 0) close(travaEscrita);
  }
};

struct Registro {
  std::mutex m;
  HQUEUE proximo = 1;
  std::unordered_map<HQUEUE, std::shared_ptr<FilaLeitura>> leitura;
  std::unordered_map<HQUEUE, std::shared_ptr<FilaEscrita>> escrita;
  std::map<std::string, std::shared_ptr<std::mutex>> mutexEscrita;

  HQUEUE NovoHandle() {
    for (;;) {
      HQUEUE h = proximo++;
      if (h != 0 && leitura.count(h) == 0 && escrita.count(h) == 0) return h;
    }
  }
};

// Never destroyed: drain threads may still run while the process exits.
Registro& Reg() {
  static Registro* r = new Registro;
  return *r;
}

std::atomic<GanchoDosFreeMem> gGanchoFreeMem{nullptr};

struct Caminhos {
  std::string socket, trava, travaEscrita;
};

bool CriaDiretorio(const std::string& d) {
  if (mkdir(d.c_str(), 0700) == 0 || errno == EEXIST) return true;
  return false;
}

// Socket and lock paths of queue `nome`; false when the name cannot be a queue.
bool MontaCaminhos(const char* nome, bool criaDiretorio, Caminhos& c) {
  if (nome == nullptr) return false;
  const size_t n = std::strlen(nome);
  if (sizeof(kPrefixoMailslot) - 1 + n > kTamMaxNomeQueue) return false;
  if (std::memchr(nome, '/', n) != nullptr) return false;

  std::string arquivo = "Zelto";
  arquivo.append(nome, n);
  std::replace(arquivo.begin(), arquivo.end(), '\\', '_');

  if (criaDiretorio && !CriaDiretorio(ResolveCaminho("\\zelto\\tmp"))) return false;
  const std::string dir = ResolveCaminho("\\zelto\\tmp\\mailslot");
  if (criaDiretorio && !CriaDiretorio(dir)) return false;

  c.socket = dir + "/" + arquivo;
  if (c.socket.size() >= sizeof(sockaddr_un::sun_path)) return false;
  c.trava = c.socket + ".lck";
  c.travaEscrita = c.socket + ".wlk";
  return true;
}

sockaddr_un Endereco(const std::string& caminho) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, caminho.data(), caminho.size());
  return a;
}

void FechaFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void Drena(void* arg) {
  auto* ref = static_cast<std::shared_ptr<FilaLeitura>*>(arg);
  std::shared_ptr<FilaLeitura> f = std::move(*ref);
  delete ref;

  std::vector<uint8_t> buf(kTamUnidadeQueue);
  for (;;) {
    pollfd p[2] = {{f->sock, POLLIN, 0}, {f->evento, POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents != 0) break;
    if (p[0].revents & POLLNVAL) break;
    // MSG_TRUNC gives the real size of a datagram longer than the buffer.
    ssize_t lidos = recv(f->sock, buf.data(), buf.size(), MSG_TRUNC | MSG_DONTWAIT);
    if (lidos < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (p[0].revents & (POLLERR | POLLHUP)) break;
        continue;
      }
      break;
    }
    // A mailslot never delivers a unit longer than its maximum; a unit of fewer than 2
    // bytes has no first word and would start a false join.
    if (lidos < 2 || static_cast<size_t>(lidos) > kTamUnidadeQueue) continue;
    {
      std::lock_guard<std::mutex> g(f->m);
      f->unidades.emplace_back(buf.data(), static_cast<size_t>(lidos));
    }
    f->cv.notify_all();
  }
  Zera(buf.data(), buf.size());
  {
    std::lock_guard<std::mutex> g(f->m);
    f->drenoAtivo = false;
  }
  f->cv.notify_all();
}

// Next unit of the queue; false when the queue is being closed or its socket broke and
// nothing is left.
bool PegaUnidade(FilaLeitura& f, Unidade& u) {
  std::unique_lock<std::mutex> lk(f.m);
  f.cv.wait(lk, [&] { return f.fechando || !f.unidades.empty() || !f.drenoAtivo; });
  if (f.fechando || f.unidades.empty()) return false;
  u = std::move(f.unidades.front());
  f.unidades.pop_front();
  return true;
}

void FechaLeitura(FilaLeitura& f) {
  {
    std::lock_guard<std::mutex> g(f.m);
    f.fechando = true;
  }
  f.cv.notify_all();
  const uint64_t um = 1;
  if (write(f.evento, &um, sizeof um) < 0) {
    // An eventfd write only fails on overflow, which leaves it readable anyway.
  }
  {
    std::unique_lock<std::mutex> lk(f.m);
    f.cv.wait(lk, [&] { return !f.drenoAtivo; });
    f.unidades.clear();
  }
  // The socket goes before the lock, so no new reader can bind in between.
  unlink(f.caminho.c_str());
  FechaFd(f.sock);
  FechaFd(f.evento);
  FechaFd(f.trava);
}

bool Envia(int fd, const uint8_t* p, size_t n, int& erro) {
  ssize_t r;
  do {
    r = send(fd, p, n, MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  if (r == static_cast<ssize_t>(n)) return true;
  erro = r < 0 ? errno : EMSGSIZE;
  return false;
}

void LinhaFalhaEscrita(const char* chamada, int erro) {
  std::printf("%s = %u, nEscritos = %u\n", chamada, static_cast<unsigned>(erro), 0u);
  std::fflush(stdout);
}

// Exclusive OFD lock on the queue's write-lock file, waited for at most the send time-out:
// a writer process frozen in the middle of a long message must not stop ours for good.
class TravaPedacos {
 public:
  explicit TravaPedacos(int fd) : fd_(fd) {
    const auto limite =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kTempoEnvioQueueMs);
    for (;;) {
      struct flock l {};
      l.l_type = F_WRLCK;
      l.l_whence = SEEK_SET;
      if (fcntl(fd_, F_OFD_SETLK, &l) == 0) {
        ok_ = true;
        return;
      }
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
        erro_ = errno;
        return;
      }
      if (std::chrono::steady_clock::now() >= limite) {
        erro_ = EAGAIN;
        return;
      }
      DosSleep(2);
    }
  }
  ~TravaPedacos() {
    if (!ok_) return;
    struct flock l {};
    l.l_type = F_UNLCK;
    l.l_whence = SEEK_SET;
    fcntl(fd_, F_OFD_SETLK, &l);
  }
  TravaPedacos(const TravaPedacos&) = delete;
  TravaPedacos& operator=(const TravaPedacos&) = delete;
  bool ok() const { return ok_; }
  int erro() const { return erro_; }

 private:
  int fd_;
  bool ok_ = false;
  int erro_ = 0;
};

// Clears the piece buffer of one call when the call ends, however it ends.
struct BufferPedaco {
  std::vector<uint8_t> b = std::vector<uint8_t>(kTamUnidadeQueue);
  ~BufferPedaco() { Zera(b.data(), b.size()); }
};

}  // namespace

APIRET DosCreateQueue(HQUEUE* fila, ULONG, const char* nome) {
  if (fila == nullptr) return 1;
  Caminhos c;
  if (!MontaCaminhos(nome, true, c)) return 1;

  auto f = std::make_shared<FilaLeitura>();
  f->caminho = c.socket;
  f->trava = open(c.trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (f->trava < 0) return 1;
  // A held lock means a live reader, in this process or another one. An OFD lock (not
  // flock) so that FilaTemLeitor can test it without taking it: a test that took it, even
  // for a moment, could make a reader starting at that moment fail.
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  if (fcntl(f->trava, F_OFD_SETLK, &l) != 0) {
    FechaFd(f->trava);
    return 1;
  }
  // A socket file without a lock holder was left by a reader that died.
  if (unlink(c.socket.c_str()) != 0 && errno != ENOENT) {
    FechaFd(f->trava);
    return 1;
  }
  f->sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  f->evento = eventfd(0, EFD_CLOEXEC);
  sockaddr_un a = Endereco(c.socket);
  if (f->sock < 0 || f->evento < 0 ||
      bind(f->sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    FechaFd(f->sock);
    FechaFd(f->evento);
    FechaFd(f->trava);
    return 1;
  }

  f->drenoAtivo = true;
  auto* ref = new std::shared_ptr<FilaLeitura>(f);
  if (IniciaThread(Drena, ref, 0) != 0) {
    delete ref;
    f->drenoAtivo = false;
    FechaLeitura(*f);
    return 1;
  }

  Registro& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  HQUEUE h = r.NovoHandle();
  r.leitura[h] = std::move(f);
  *fila = h;
  return 0;
}

bool FilaTemLeitor(const char* nome) {
  Caminhos c;
  if (!MontaCaminhos(nome, false, c)) return false;
  const int fd = open(c.trava.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // never created
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  const bool travada = fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  close(fd);
  return travada;
}

APIRET DosOpenQueue(PID*, HQUEUE* fila, const char* nome) {
  if (fila == nullptr) return 1;
  Caminhos c;
  if (!MontaCaminhos(nome, false, c)) return 1;

  auto e = std::make_shared<FilaEscrita>();
  e->sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (e->sock < 0) return 1;
  sockaddr_un a = Endereco(c.socket);
  // ENOENT (never created) and ECONNREFUSED (reader gone) both mean: no reader yet.
  if (connect(e->sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
  timeval limite{};
  limite.tv_sec = kTempoEnvioQueueMs / 1000;
  limite.tv_usec = (kTempoEnvioQueueMs % 1000) * 1000;
  if (setsockopt(e->sock, SOL_SOCKET, SO_SNDTIMEO, &limite, sizeof limite) != 0) return 1;
  e->travaEscrita = open(c.travaEscrita.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (e->travaEscrita < 0) return 1;

  Registro& r = Reg();
  std::lock_guard<std::mutex> g(r.m);
  auto& mtx = r.mutexEscrita[c.socket];
  if (!mtx) mtx = std::make_shared<std::mutex>();
  e->mutexNome = mtx;
  HQUEUE h = r.NovoHandle();
  r.escrita[h] = std::move(e);
  *fila = h;
  return 0;
}

APIRET DosCloseQueue(HQUEUE fila) {
  std::shared_ptr<FilaLeitura> f;
  {
    Registro& r = Reg();
    std::lock_guard<std::mutex> g(r.m);
    if (auto it = r.leitura.find(fila); it != r.leitura.end()) {
      f = std::move(it->second);
      r.leitura.erase(it);
    } else {
      r.escrita.erase(fila);  // closed when a write still running on it returns
    }
  }
  if (f) FechaLeitura(*f);
  return 0;
}

APIRET DosReadQueue(HQUEUE fila, REQUESTDATA*, ULONG* tamanho, void** bloco, ULONG, ULONG, BYTE*,
                    HEV) {
  if (tamanho != nullptr) *tamanho = 0;
  if (tamanho == nullptr || bloco == nullptr) return 1;
  std::shared_ptr<FilaLeitura> f;
  {
    Registro& r = Reg();
    std::lock_guard<std::mutex> g(r.m);
    auto it = r.leitura.find(fila);
    if (it == r.leitura.end()) return 1;
    f = it->second;
  }

  std::lock_guard<std::mutex> lg(f->leitura);
  std::vector<Unidade> pecas;
  size_t total = 0;
  bool descartando = false;  // skipping the rest of a message over the size limit
  for (;;) {
    Unidade u;
    if (!PegaUnidade(*f, u)) return 1;
    const bool marcada = u.Marcada();
    if (descartando) {
      if (!marcada) descartando = false;
      continue;
    }
    // Every piece but the first brings its data after the 2-byte marker; the first
    // word of the message arrives with the last piece.
    const size_t novo = pecas.empty() ? u.tamanho() : total + u.tamanho() - 2;
    if (novo > kTamMaxMensagemQueue) {
      pecas.clear();
      total = 0;
      descartando = marcada;
      continue;
    }
    total = novo;
    pecas.push_back(std::move(u));
    if (!marcada) break;
  }

  auto* b = static_cast<uint8_t*>(std::calloc(std::max(total + 1, kTamUnidadeQueue + 1), 1));
  if (b == nullptr) return 1;
  if (pecas.size() == 1) {
    std::memcpy(b, pecas[0].dados(), total);
  } else {
    b[0] = pecas.back().dados()[0];
    b[1] = pecas.back().dados()[1];
    size_t pos = 2;
    for (const Unidade& p : pecas) {
      std::memcpy(b + pos, p.dados() + 2, p.tamanho() - 2);
      pos += p.tamanho() - 2;
    }
  }
  *tamanho = static_cast<ULONG>(total);
  *bloco = b;
  return 0;
}

APIRET DosWriteQueue(HQUEUE fila, ULONG, ULONG tamanho, const void* mensagem, ULONG) {
  std::shared_ptr<FilaEscrita> e;
  {
    Registro& r = Reg();
    std::lock_guard<std::mutex> g(r.m);
    auto it = r.escrita.find(fila);
    if (it != r.escrita.end()) e = it->second;
  }
  if (!e) {
    LinhaFalhaEscrita("WriteFile", EBADF);
    return 1;
  }
  // The reader would drop these; refusing them here keeps the writer from believing
  // they were delivered.
  if (mensagem == nullptr || tamanho < 2 || tamanho > kTamMaxMensagemQueue) return 1;
  const auto* p = static_cast<const uint8_t*>(mensagem);
  int erro = 0;

  if (tamanho <= kTamUnidadeQueue) {
    if (!Envia(e->sock, p, tamanho, erro)) {
      LinhaFalhaEscrita("WriteFile", erro);
      return 1;
    }
    return 0;
  }

  // Pieces of two long messages on one queue must not interleave.
  std::lock_guard<std::mutex> g(*e->mutexNome);
  TravaPedacos trava(e->travaEscrita);
  if (!trava.ok()) {
    LinhaFalhaEscrita("WriteFile(Fracionado)", trava.erro());
    return 1;
  }
  BufferPedaco peca;
  size_t pos = 2;
  size_t resta = tamanho - 2;
  do {
    peca.b[0] = 0xFF;
    peca.b[1] = 0xFF;
    std::memcpy(peca.b.data() + 2, p + pos, kDadosPorPedaco);
    if (!Envia(e->sock, peca.b.data(), kTamUnidadeQueue, erro)) {
      LinhaFalhaEscrita("WriteFile(Fracionado)", erro);
      return 1;
    }
    pos += kDadosPorPedaco;
    resta -= kDadosPorPedaco;
  } while (resta > kDadosPorPedaco);

  peca.b[0] = p[0];
  peca.b[1] = p[1];
  std::memcpy(peca.b.data() + 2, p + pos, resta);
  if (!Envia(e->sock, peca.b.data(), resta + 2, erro)) {
    LinhaFalhaEscrita("WriteFile(Fracionado/Final)", erro);
    return 1;
  }
  return 0;
}

APIRET DosAllocSharedMem(void** bloco, const char*, ULONG tamanho, ULONG) {
  if (bloco == nullptr) return 1;
  void* p = std::malloc(tamanho != 0 ? tamanho : 1);
  if (p == nullptr) return 1;
  *bloco = p;
  return 0;
}

APIRET DosGiveSharedMem(void*, PID, ULONG) { return 0; }

APIRET DosFreeMem(void* bloco) {
  if (bloco == nullptr) return 1;
  const size_t n = malloc_usable_size(bloco);
  Zera(bloco, n);
  if (GanchoDosFreeMem gancho = gGanchoFreeMem.load()) gancho(bloco, n);
  std::free(bloco);
  return 0;
}

std::string NumeroBase36(unsigned n) {
  static constexpr char kDigitos[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  do {
    s.insert(s.begin(), kDigitos[n % 36]);
    n /= 36;
  } while (n != 0);
  return s;
}

void DefineGanchoDosFreeMem(GanchoDosFreeMem gancho) { gGanchoFreeMem.store(gancho); }
