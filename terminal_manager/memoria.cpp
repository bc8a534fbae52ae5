/*
 * Gives out zeroed heap blocks and wipes them before freeing, one thread at a time once the mutex
 * exists. CriaSemaforoMalloc publishes that mutex; until then the other routines run without this
 * lock, so it belongs before threads start sharing them.
 */
#include "terminal_manager/memoria.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "basico/monitor.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/config/mensagens.h"

namespace {

// Process-wide on purpose: the heap routines are called like malloc, from every part and
// from threads that hold no context, so their mutex is the process's.
std::mutex g_criacao;
std::atomic<HMTX> g_mutexHeap{0};

// Holds the heap mutex when it exists.
class GuardaHeap {
 public:
  // The handle is read once and kept, so a mutex published during this guard's life is not
  // released without having been requested.
  GuardaHeap() : h_(g_mutexHeap.load(std::memory_order_acquire)) {
    if (h_ != 0) DosRequestMutexSem(h_, -1);
  }
  ~GuardaHeap() {
    if (h_ != 0) DosReleaseMutexSem(h_);
  }
  GuardaHeap(const GuardaHeap&) = delete;
  GuardaHeap& operator=(const GuardaHeap&) = delete;

 private:
  HMTX h_;
};

void ZeraELibera(void* bloco) {
  explicit_bzero(bloco, malloc_usable_size(bloco));
  std::free(bloco);
}

}  // namespace

int CriaSemaforoMalloc() {
  std::lock_guard<std::mutex> trava(g_criacao);
  if (g_mutexHeap.load() != 0) return 1;
  HMTX h = 0;
  APIRET rc = DosCreateMutexSem(nullptr, &h, 0, 0);
  if (rc != NO_ERROR) {
    char texto[160];
    std::snprintf(texto, sizeof texto, "%s rc = %i", TextoMsg(MsgErroCriaMalloc),
                  static_cast<int>(rc));
    std::printf("%s\n", texto);
    std::fflush(stdout);
    EnviaMsgMonitor(texto);
    return 0;
  }
  g_mutexHeap.store(h, std::memory_order_release);
  return 1;
}

void* AlocaMemoria(size_t tamanho) {
  GuardaHeap guarda;
  // calloc may return null for size 0; asking for one byte leaves null to mean failure only.
  return std::calloc(1, tamanho == 0 ? 1 : tamanho);
}

void* RealocaMemoria(void* bloco, size_t tamanho) {
  if (tamanho == 0) tamanho = 1;
  GuardaHeap guarda;
  void* novo = std::calloc(1, tamanho);
  // On failure the old block is untouched and still belongs to the caller.
  if (novo == nullptr) return nullptr;
  if (bloco != nullptr) {
    size_t antigo = malloc_usable_size(bloco);
    std::memcpy(novo, bloco, antigo < tamanho ? antigo : tamanho);
    ZeraELibera(bloco);
  }
  return novo;
}

void LiberaMemoria(void* bloco) {
  if (bloco == nullptr) return;
  GuardaHeap guarda;
  ZeraELibera(bloco);
}
