// Locks of the library: the process-wide critical section, mutex semaphores with the
// request rule, event semaphores, and the two ways a fault ends the process (the crash
// report of a broken mutex rule, and ErroFatal).
//
// The mutex rule: every mutex made by DosCreateMutexSem is counted in a table of at most
// 10 entries (creation order). A mutex is requested once and released once by the thread
// that owns it; never nested, never released without a request. Any break of the rule, a
// failed wait or a refused release is a program fault: a crash report goes to the monitor
// (and to the audit file, through the hook below) and the process ends at once:
//   "P1" the wait failed (e.g. unknown or closed handle)    value: error code   exit 2
//   "P2" the owner requested again before releasing         value: new count    exit 3
//   "P3" the mutex is not in the table (the eleventh one)   value: entries      exit 3
//   "V1" release without a request                          value: new count    exit 4
//   "V2" the release was refused (not the owner, unknown)   value: error code   exit 5
// Failure codes returned by these calls are errno values, this platform's system error
// codes; 0 is success.
//
// Lock order: the library critical section before any mutex; nothing that holds the
// audit mutex enters the library critical section.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "basico/console.h"
#include "basico/os2/os2.h"

// A finite wait that ran out: not a fault, the caller decides.
constexpr APIRET kSemTempoEsgotado = ETIMEDOUT;
// A handle that no create call returned, or that was closed.
constexpr APIRET kSemHandleInvalido = EINVAL;
// TentaMutexSemSemRegra on a mutex the calling thread already owns.
constexpr APIRET kSemJaDoChamador = EDEADLK;
// Entries of the mutex table; further mutexes work but their first request is "P3".
constexpr int kMaxMutexTabela = 10;

// ---- Library critical section --------------------------------------------------------
// One process-wide lock, re-entrant for its holder. It only excludes other threads that
// enter it; it does not stop them. Ready before main runs.
APIRET DosEnterCritSec();
APIRET DosExitCritSec();  // 0, or EPERM when the caller does not hold it

// ---- Mutex semaphores ----------------------------------------------------------------
// `nome` may be null. A name already made in this process gives a new handle to the same
// mutex (ownership is then not taken). `atributos` is ignored. With `inicial` non-zero
// the caller owns the new mutex and its table entry starts at request count 1, so the
// creator releases it before requesting it. Returns 0 or the system error code (nothing
// registered then). The mutex is re-entrant for its owner at the system level, and a
// mutex whose owner thread ended without releasing it is acquired normally by the next
// waiter.
APIRET DosCreateMutexSem(const char* nome, HMTX* h, ULONG atributos, ULONG inicial);

// Removes the table entry (if any) and closes the handle; 0 or kSemHandleInvalido.
APIRET DosCloseMutexSem(HMTX h);

// Waits for the mutex (-1 without limit; the services always pass -1) and counts the
// request. A finite wait that runs out returns kSemTempoEsgotado and counts nothing, with
// no crash report. Returns 0 otherwise; on a fault it never returns (see above).
APIRET DosRequestMutexSem(HMTX h, long timeoutMs);

// Counts the release and releases; 0. On a fault it never returns.
APIRET DosReleaseMutexSem(HMTX h);

// Holds a mutex for a scope through DosRequestMutexSem / DosReleaseMutexSem. With a finite
// time-out the request may fail: Obtido() tells, Codigo() has the code, and nothing is
// released at the end.
class GuardaMutex {
 public:
  explicit GuardaMutex(HMTX h, long timeoutMs = -1);
  ~GuardaMutex();
  GuardaMutex(const GuardaMutex&) = delete;
  GuardaMutex& operator=(const GuardaMutex&) = delete;

  bool Obtido() const { return obtido_; }
  APIRET Codigo() const { return codigo_; }
  void Libera();  // releases before the end of the scope (once)

 private:
  HMTX h_;
  bool obtido_ = false;
  APIRET codigo_ = 0;
};

// Holds the library critical section for a scope.
class GuardaSecaoCritica {
 public:
  GuardaSecaoCritica() { DosEnterCritSec(); }
  ~GuardaSecaoCritica() { DosExitCritSec(); }
  GuardaSecaoCritica(const GuardaSecaoCritica&) = delete;
  GuardaSecaoCritica& operator=(const GuardaSecaoCritica&) = delete;
};

// ---- Crash report -------------------------------------------------------------------
// The audit writer installs a hook once its own mutex is made; without one the crash
// report is only the two monitor messages ("Ocorreu queda, avisar Corvane", then the
// label). With one, the report hands it these records in this order (integers
// little-endian):
//   'S' the label (its characters, no terminator)
//   'S' 4 bytes: the handle of the failing call
//   'S' 4 bytes: the reported value
//   'S' 256 bytes: the failing call's arguments: label (4 bytes, NUL-padded), handle (4),
//       value (4), then zeros. Never memory of the thread: that could hold card data.
//   's' 4 bytes: number of table entries
//   's' 40 bytes: the 10 handle slots of the table
//   's' 40 bytes: the 10 request-count slots
// The hook runs while the mutex table is locked, so it must not use the ruled mutex
// calls: it takes its lock with TentaMutexSemSemRegra and a short time-out, drops the
// record when that fails (another thread may hold the audit mutex and be waiting for the
// table), and releases with LiberaMutexSemSemRegra. A fault inside the report does not
// start a second report: the process ends with the first fault's exit code.
using GravadorQueda = void (*)(char tipo, const void* dados, size_t n);
void DefineGravadorQueda(GravadorQueda gravador);  // null removes it

// A bounded wait for a mutex that neither counts nor checks the request rule, for the
// crash report's hook only. 0 when taken; kSemTempoEsgotado when `ms` ran out;
// kSemJaDoChamador when the calling thread already owns the mutex (it may be half-way
// through a write under it); kSemHandleInvalido for an unknown handle.
APIRET TentaMutexSemSemRegra(HMTX h, ULONG ms);
APIRET LiberaMutexSemSemRegra(HMTX h);  // 0, EPERM when not the owner, kSemHandleInvalido

// ---- Fatal errors -------------------------------------------------------------------
// MostraErro of the fatal text n, then ends the process with exit code n. Texts 0-9 (9 is
// "ERRO: Criacao do Semaforo"); texts 1-6 are code page 850 bytes. A number past the
// table shows the blank text 0.
[[noreturn]] void ErroFatal(uint8_t n);
const char* TextoErroFatal(uint8_t n);

// ---- Event semaphores ---------------------------------------------------------------
// Unnamed auto-reset events with pulse semantics: a post wakes one thread that is already
// waiting, and a post with no waiter is lost (the event never stays signalled). Name,
// attributes and initial state are ignored. 0 or the system error code.
APIRET DosCreateEventSem(const char* nome, HEV* h, ULONG atributos, ULONG inicial);
APIRET DosCloseEventSem(HEV h);
APIRET DosResetEventSem(HEV h, ULONG* contagem);  // `contagem` is not written
APIRET DosPostEventSem(HEV h);
// Waits for a post (-1 without limit); 0 when woken, kSemTempoEsgotado when the time ran
// out. No service waits on an event; this is here so a pulse can be seen at all.
APIRET DosWaitEventSem(HEV h, long timeoutMs);
