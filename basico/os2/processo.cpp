#include "basico/os2/processo.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>

void DosExit(int codigo) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(codigo);
}

APIRET DosExitList(ULONG, void (*)(ULONG)) { return 0; }

namespace {
struct PartidaThread {
  RotinaThread rotina;
  void* arg;
};

void* PartidaThreadC(void* p) {
  PartidaThread partida = *static_cast<PartidaThread*>(p);
  delete static_cast<PartidaThread*>(p);
  partida.rotina(partida.arg);
  return nullptr;
}
}  // namespace

int IniciaThread(RotinaThread rotina, void* arg, size_t pilha) {
  constexpr size_t kPilhaMinima = 1024 * 1024;
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return rc;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, pilha > kPilhaMinima ? pilha : kPilhaMinima);
  auto* partida = new (std::nothrow) PartidaThread{rotina, arg};
  if (partida == nullptr) {
    pthread_attr_destroy(&attr);
    return ENOMEM;
  }
  pthread_t t;
  rc = pthread_create(&t, &attr, PartidaThreadC, partida);
  pthread_attr_destroy(&attr);
  if (rc != 0) delete partida;
  return rc;
}

namespace {
// Every mutex call asks who owns it, several times per terminal message: the id is kept
// per thread instead of a system call each time. A forked child is a new thread with the
// forking thread's memory, so its copy is forgotten there.
thread_local TID idThreadGuardado = 0;
void EsqueceIdThread() { idThreadGuardado = 0; }
const int registroFork = pthread_atfork(nullptr, nullptr, EsqueceIdThread);
}  // namespace

TID ObtemIdThread() {
  (void)registroFork;
  if (idThreadGuardado == 0) idThreadGuardado = static_cast<TID>(syscall(SYS_gettid));
  return idThreadGuardado;
}

APIRET DosSleep(ULONG ms) {
  timespec ate;
  clock_gettime(CLOCK_MONOTONIC, &ate);
  ate.tv_sec += ms / 1000;
  ate.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (ate.tv_nsec >= 1000000000L) {
    ate.tv_sec += 1;
    ate.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ate, nullptr) == EINTR) {
  }
  return 0;
}
