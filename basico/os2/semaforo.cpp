#include "basico/os2/semaforo.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "basico/monitor.h"
#include "basico/os2/processo.h"

namespace {

// Holds a pthread mutex for a scope (the critical section and the table lock).
class TravaPosix {
 public:
  explicit TravaPosix(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
  ~TravaPosix() { pthread_mutex_unlock(&m_); }
  TravaPosix(const TravaPosix&) = delete;
  TravaPosix& operator=(const TravaPosix&) = delete;

 private:
  pthread_mutex_t& m_;
};

pthread_mutex_t g_secaoCritica = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

bool SemLimite(long ms) { return ms < 0 || static_cast<unsigned long>(ms) == 0xFFFFFFFFul; }

timespec PrazoMonotonico(long ms) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += (ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

// One operating-system mutex: re-entrant for its owner (as Win32 mutexes are) and robust,
// so that a thread ending while it holds the mutex leaves it to the next waiter. The
// owner and depth are kept beside it because pthread does not tell them.
class MutexSem {
 public:
  MutexSem() {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    erro_ = pthread_mutex_init(m_, &a);
    pthread_mutexattr_destroy(&a);
  }
  ~MutexSem() {
    // A handle may be closed while a thread still owns the mutex (Win32 allows it). That
    // thread's robust list still points into the pthread mutex, and the kernel writes
    // there when the thread ends: such a mutex is left allocated.
    if (dono_.load() != 0 && erro_ == 0) return;
    if (erro_ == 0) pthread_mutex_destroy(m_);
    delete m_;
  }
  MutexSem(const MutexSem&) = delete;
  MutexSem& operator=(const MutexSem&) = delete;

  int ErroCriacao() const { return erro_; }
  bool DoChamador() const { return dono_.load() == ObtemIdThread(); }

  APIRET Espera(long ms) {
    int r;
    if (SemLimite(ms)) {
      r = pthread_mutex_lock(m_);
    } else {
      timespec ate = PrazoMonotonico(ms);
      r = pthread_mutex_clocklock(m_, CLOCK_MONOTONIC, &ate);
    }
    TID eu = ObtemIdThread();
    if (r == EOWNERDEAD) {
      // Abandoned by a thread that ended: ours now, as a Win32 wait would give it.
      pthread_mutex_consistent(m_);
      dono_.store(0);
      r = 0;
    }
    if (r == ETIMEDOUT || r == EBUSY) return kSemTempoEsgotado;
    if (r != 0) return static_cast<APIRET>(r);
    if (dono_.load() == eu) {
      ++profundidade_;
    } else {
      dono_.store(eu);
      profundidade_ = 1;
    }
    return 0;
  }

  APIRET Libera() {
    if (dono_.load() != ObtemIdThread()) return EPERM;
    if (--profundidade_ == 0) dono_.store(0);
    return static_cast<APIRET>(pthread_mutex_unlock(m_));
  }

 private:
  pthread_mutex_t* m_ = new pthread_mutex_t;
  int erro_ = 0;
  std::atomic<TID> dono_{0};
  int profundidade_ = 0;  // touched only by the owner
};

// Pulse event: `fichas` are wake-ups handed to threads already waiting.
struct EventoSem {
  std::mutex m;
  std::condition_variable cv;
  int esperando = 0;
  int fichas = 0;
};

// Every live handle, mutex or event. Handles are never 0 and not reused while alive. The
// registry lock is held only for a lookup or a change, never while waiting, and is never
// taken before the table lock.
struct Registro {
  std::mutex trava;
  uint32_t proximo = 0;
  std::unordered_map<uint32_t, std::shared_ptr<MutexSem>> mutexes;
  std::unordered_map<uint32_t, std::shared_ptr<EventoSem>> eventos;
  std::unordered_map<std::string, std::shared_ptr<MutexSem>> nomeados;

  uint32_t NovoHandle() {  // under `trava`
    do {
      ++proximo;
    } while (proximo == 0 || mutexes.count(proximo) != 0 || eventos.count(proximo) != 0);
    return proximo;
  }
};

Registro& Reg() {
  static Registro* r = new Registro;  // never destroyed: threads may outlive main
  return *r;
}

std::shared_ptr<MutexSem> BuscaMutex(HMTX h) {
  Registro& r = Reg();
  std::lock_guard<std::mutex> g(r.trava);
  auto it = r.mutexes.find(h);
  return it == r.mutexes.end() ? nullptr : it->second;
}

std::shared_ptr<EventoSem> BuscaEvento(HEV h) {
  Registro& r = Reg();
  std::lock_guard<std::mutex> g(r.trava);
  auto it = r.eventos.find(h);
  return it == r.eventos.end() ? nullptr : it->second;
}

// The mutex table with its own lock, re-entrant like the critical section it stands for:
// the crash report runs under it, and whatever the report calls must not hang on it.
struct TabelaMutex {
  HMTX handles[kMaxMutexTabela] = {};
  int32_t requisicoes[kMaxMutexTabela] = {};
  int32_t usadas = 0;

  int Procura(HMTX h) const {
    for (int i = 0; i < usadas; ++i)
      if (handles[i] == h) return i;
    return -1;
  }
};
TabelaMutex g_tabela;
pthread_mutex_t g_travaTabela = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

std::atomic<GravadorQueda> g_gravador{nullptr};
// Thread writing a crash report, and the exit code of its fault. Reports run under the
// table lock, so only one thread is ever here; a second fault in that same thread comes
// from inside the report.
std::atomic<TID> g_quedaEmCurso{0};
int g_codigoQueda = 0;

void PoeLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Crash report; the table lock is held by the caller.
void RegistraQueda(const char* rotulo, HMTX h, uint32_t valor) {
  EnviaMsgMonitor("Ocorreu queda, avisar Corvane");
  EnviaMsgMonitor(rotulo);
  GravadorQueda grava = g_gravador.load();
  if (grava == nullptr) return;

  unsigned char b4[4];
  grava('S', rotulo, std::strlen(rotulo));
  PoeLe32(b4, h);
  grava('S', b4, 4);
  PoeLe32(b4, valor);
  grava('S', b4, 4);
  // In place of a dump of the stack around the call, which may hold card data being
  // processed by the thread: the call's own arguments.
  unsigned char args[256] = {};
  std::strncpy(reinterpret_cast<char*>(args), rotulo, 4);
  PoeLe32(args + 4, h);
  PoeLe32(args + 8, valor);
  grava('S', args, sizeof args);

  PoeLe32(b4, static_cast<uint32_t>(g_tabela.usadas));
  grava('s', b4, 4);
  unsigned char slots[4 * kMaxMutexTabela];
  for (int i = 0; i < kMaxMutexTabela; ++i) PoeLe32(slots + 4 * i, g_tabela.handles[i]);
  grava('s', slots, sizeof slots);
  for (int i = 0; i < kMaxMutexTabela; ++i)
    PoeLe32(slots + 4 * i, static_cast<uint32_t>(g_tabela.requisicoes[i]));
  grava('s', slots, sizeof slots);
}

// Reports a broken mutex rule and ends the process; the table lock is held.
[[noreturn]] void Queda(const char* rotulo, HMTX h, uint32_t valor, int codigo) {
  TID eu = ObtemIdThread();
  if (g_quedaEmCurso.load() == eu) DosExit(g_codigoQueda);  // a fault inside the report
  g_codigoQueda = codigo;
  g_quedaEmCurso.store(eu);
  RegistraQueda(rotulo, h, valor);
  DosExit(codigo);
}

}  // namespace

// ---- Critical section -----------------------------------------------------------------

APIRET DosEnterCritSec() { return static_cast<APIRET>(pthread_mutex_lock(&g_secaoCritica)); }

APIRET DosExitCritSec() { return static_cast<APIRET>(pthread_mutex_unlock(&g_secaoCritica)); }

// ---- Mutex semaphores -----------------------------------------------------------------

APIRET DosCreateMutexSem(const char* nome, HMTX* h, ULONG, ULONG inicial) {
  if (h == nullptr) return kSemHandleInvalido;
  Registro& r = Reg();
  std::shared_ptr<MutexSem> m;
  bool existia = false;
  {
    std::lock_guard<std::mutex> g(r.trava);
    if (nome != nullptr && *nome != '\0') {
      auto it = r.nomeados.find(nome);
      if (it != r.nomeados.end()) {
        m = it->second;
        existia = true;
      }
    }
    if (!m) {
      m = std::make_shared<MutexSem>();
      if (m->ErroCriacao() != 0) return static_cast<APIRET>(m->ErroCriacao());
      if (nome != nullptr && *nome != '\0') r.nomeados[nome] = m;
    }
    *h = r.NovoHandle();
    r.mutexes[*h] = m;
  }
  bool possui = inicial != 0 && !existia && m->Espera(-1) == 0;

  TravaPosix g(g_travaTabela);
  if (g_tabela.usadas < kMaxMutexTabela) {
    g_tabela.handles[g_tabela.usadas] = *h;
    g_tabela.requisicoes[g_tabela.usadas] = possui ? 1 : 0;
    ++g_tabela.usadas;
  }
  return 0;
}

APIRET DosCloseMutexSem(HMTX h) {
  {
    TravaPosix g(g_travaTabela);
    int i = g_tabela.Procura(h);
    if (i >= 0) {
      for (int j = i; j + 1 < g_tabela.usadas; ++j) {
        g_tabela.handles[j] = g_tabela.handles[j + 1];
        g_tabela.requisicoes[j] = g_tabela.requisicoes[j + 1];
      }
      --g_tabela.usadas;
      g_tabela.handles[g_tabela.usadas] = 0;
      g_tabela.requisicoes[g_tabela.usadas] = 0;
    }
  }
  Registro& r = Reg();
  std::lock_guard<std::mutex> g(r.trava);
  auto it = r.mutexes.find(h);
  if (it == r.mutexes.end()) return kSemHandleInvalido;
  std::shared_ptr<MutexSem> m = std::move(it->second);
  r.mutexes.erase(it);
  if (m.use_count() == 2) {  // the name's entry is the last other holder
    for (auto n = r.nomeados.begin(); n != r.nomeados.end(); ++n) {
      if (n->second == m) {
        r.nomeados.erase(n);
        break;
      }
    }
  }
  return 0;
}

APIRET DosRequestMutexSem(HMTX h, long timeoutMs) {
  // The wait runs outside the table lock: a thread blocked here never holds up the
  // bookkeeping of other mutexes.
  std::shared_ptr<MutexSem> m = BuscaMutex(h);
  APIRET rc = m ? m->Espera(timeoutMs) : kSemHandleInvalido;
  if (rc == kSemTempoEsgotado) return rc;

  TravaPosix g(g_travaTabela);
  if (rc != 0) Queda("P1", h, rc, 2);
  int i = g_tabela.Procura(h);
  if (i < 0) Queda("P3", h, static_cast<uint32_t>(g_tabela.usadas), 3);
  if (++g_tabela.requisicoes[i] != 1)
    Queda("P2", h, static_cast<uint32_t>(g_tabela.requisicoes[i]), 3);
  return 0;
}

APIRET DosReleaseMutexSem(HMTX h) {
  {
    TravaPosix g(g_travaTabela);
    int i = g_tabela.Procura(h);
    if (i >= 0 && --g_tabela.requisicoes[i] != 0)
      Queda("V1", h, static_cast<uint32_t>(g_tabela.requisicoes[i]), 4);
  }
  std::shared_ptr<MutexSem> m = BuscaMutex(h);
  APIRET rc = m ? m->Libera() : kSemHandleInvalido;
  if (rc != 0) {
    TravaPosix g(g_travaTabela);
    Queda("V2", h, rc, 5);
  }
  return 0;
}

GuardaMutex::GuardaMutex(HMTX h, long timeoutMs) : h_(h) {
  codigo_ = DosRequestMutexSem(h_, timeoutMs);
  obtido_ = codigo_ == 0;
}

GuardaMutex::~GuardaMutex() { Libera(); }

void GuardaMutex::Libera() {
  if (!obtido_) return;
  obtido_ = false;
  DosReleaseMutexSem(h_);
}

// ---- Crash report ---------------------------------------------------------------------

void DefineGravadorQueda(GravadorQueda gravador) { g_gravador.store(gravador); }

APIRET TentaMutexSemSemRegra(HMTX h, ULONG ms) {
  std::shared_ptr<MutexSem> m = BuscaMutex(h);
  if (!m) return kSemHandleInvalido;
  if (m->DoChamador()) return kSemJaDoChamador;
  // A ULONG always names a bounded wait here, even 0xFFFFFFFF.
  return m->Espera(static_cast<long>(ms == 0xFFFFFFFFu ? 0xFFFFFFFEu : ms));
}

APIRET LiberaMutexSemSemRegra(HMTX h) {
  std::shared_ptr<MutexSem> m = BuscaMutex(h);
  return m ? m->Libera() : kSemHandleInvalido;
}

// ---- Fatal errors ---------------------------------------------------------------------

const char* TextoErroFatal(uint8_t n) {
  // Console code page 850: 0x87 is c-cedilla, 0x84 a-umlaut, 0x94 o-umlaut.
  static const char* const kTextos[] = {
      " ",
      "ERRO: Open do arquivo de log de transa\x87\x94"
      "es",
      "ERRO: Cria\x87\x84o do arquivo de log de transa\x87\x94"
      "es",
      "ERRO: Leitura do arquivo de log de transa\x87\x94"
      "es",
      "ERRO: Grava\x87\x84o do arquivo de log de transa\x87\x94"
      "es",
      "ERRO: Altera\x87\x84o do arquivo de log de transa\x87\x94"
      "es",
      "ERRO: Close do arquivo de log de transa\x87\x94"
      "es",
      "ERRO: Open do arquivo de erros",
      "ERRO: Gravacao do arquivo de erros",
      "ERRO: Criacao do Semaforo",
  };
  return n < std::size(kTextos) ? kTextos[n] : kTextos[0];
}

void ErroFatal(uint8_t n) {
  MostraErro(TextoErroFatal(n));
  DosExit(n);
}

// ---- Event semaphores -----------------------------------------------------------------

APIRET DosCreateEventSem(const char*, HEV* h, ULONG, ULONG) {
  if (h == nullptr) return kSemHandleInvalido;
  Registro& r = Reg();
  std::lock_guard<std::mutex> g(r.trava);
  *h = r.NovoHandle();
  r.eventos[*h] = std::make_shared<EventoSem>();
  return 0;
}

APIRET DosCloseEventSem(HEV h) {
  Registro& r = Reg();
  std::lock_guard<std::mutex> g(r.trava);
  return r.eventos.erase(h) == 1 ? 0 : kSemHandleInvalido;
}

APIRET DosResetEventSem(HEV h, ULONG*) {
  // A pulse never leaves the event signalled, so there is nothing to clear.
  return BuscaEvento(h) ? 0 : kSemHandleInvalido;
}

APIRET DosPostEventSem(HEV h) {
  std::shared_ptr<EventoSem> e = BuscaEvento(h);
  if (!e) return kSemHandleInvalido;
  std::lock_guard<std::mutex> g(e->m);
  if (e->esperando > e->fichas) {
    ++e->fichas;
    e->cv.notify_all();
  }
  return 0;
}

APIRET DosWaitEventSem(HEV h, long timeoutMs) {
  std::shared_ptr<EventoSem> e = BuscaEvento(h);
  if (!e) return kSemHandleInvalido;
  std::unique_lock<std::mutex> g(e->m);
  ++e->esperando;
  auto temFicha = [&] { return e->fichas > 0; };
  bool acordou;
  if (SemLimite(timeoutMs)) {
    e->cv.wait(g, temFicha);
    acordou = true;
  } else {
    acordou = e->cv.wait_for(g, std::chrono::milliseconds(timeoutMs), temFicha);
  }
  --e->esperando;
  if (!acordou) return kSemTempoEsgotado;
  --e->fichas;
  return 0;
}
