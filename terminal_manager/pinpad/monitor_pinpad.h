// The PIN-pad monitor link. The monitor is a program outside the system, reached like a
// module under number 901: requests go to its queue "\queues\pdvwr.p1" (the monitor makes
// it) and its replies come on "\queues\pdvrd.p1" (made here). A terminal's thread never
// writes to the monitor's queue itself: it appends to `BufferPinPad`, and `TxZltPinPad`
// empties the buffer into the queue, so a slow or absent monitor never holds up a
// terminal. `RxZltPinPad` sends each reply to the terminal whose session it names.
//
// While the send link is down nothing is accepted, so a monitor that is not running makes
// every message for 901 fail at once; entries already held stay until they are written,
// however long the monitor is away. `TxZltPinPad` opens the queue again every few
// seconds for as long as it takes, and tells the operator once per outage.
//
// Locks: the buffer is under the library critical section; the capture switch and the
// time it was read are under the PIN-pad control mutex, always taken inside the critical
// section. Callers may hold the request mutex (the dispatch, the open reply): the order is
// request mutex, critical section, control mutex. `RxZltPinPad` holds the request mutex
// from the session search to the end of the send. Entries live in memory only.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <span>
#include <vector>

#include "basico/os2/os2.h"
#include "basico/os2/processo.h"
#include "terminal_manager/intake/recepcao.h"

class EncerramentoLinks;
struct TextosVersao;

constexpr size_t kTamBufferPinPad = 16384;
// The capture switch is read again at most this often.
constexpr time_t kIntervaloLeituraCapturaPinPad = 300;
// Attempts of one write, and the pause after each failed one.
constexpr int kTentativasEnvioPinPad = 5;
constexpr unsigned kPausaEnvioPinPadMs = 500;
// Pause between attempts to open the monitor's queue while it is away.
constexpr unsigned kPausaReaberturaPinPadMs = 2000;
// Pause of the sending thread while the buffer is empty.
constexpr unsigned kPausaBufferVazioPinPadMs = 100;

constexpr const char* kTextoErroSemaforoPinPad = "Erro criacao SemaforoControleTabelas";

// `BufferPinPad`: entries in arrival order, each a 16-bit little-endian length n and the
// n bytes of a message, in kTamBufferPinPad bytes. Not locked itself.
class BufferPinPad {
 public:
  size_t Usado() const { return usado_; }
  // True (and the entry appended) when `msg` and its length word fit.
  bool Acrescenta(std::span<const uint8_t> msg);
  // The first entry's message; false when the buffer is empty.
  bool Primeira(std::vector<uint8_t>& msg) const;
  // Removes the first entry; the bytes freed at the end are cleared (entries may hold
  // card data).
  void RetiraPrimeira();

 private:
  std::array<uint8_t, kTamBufferPinPad> dados_{};
  size_t usado_ = 0;
};

// The link, one per process (tests build their own). `recepcao` gives the session table,
// the request mutex, the audit writer and the transports of the replies; `versao` the 'v'
// item; `fim` the end of the process when the reply queue breaks. All must outlive it.
class MonitorPinPad {
 public:
  MonitorPinPad(ContextoRecepcao& recepcao, const TextosVersao& versao, EncerramentoLinks& fim);
  ~MonitorPinPad();  // Para()
  MonitorPinPad(const MonitorPinPad&) = delete;
  MonitorPinPad& operator=(const MonitorPinPad&) = delete;

  // `IniciaMonitorPinPad`: reads the capture switch, makes the control mutex (false when
  // it cannot be made: the start-up ends), starts `TxZltPinPad` and then `RxZltPinPad`,
  // each once the one before runs. A thread that cannot start is reported to the monitor
  // ("Erro criacao TxZltPinPad" / "Erro criacao RxZltPinPad") and turns capture off; the
  // receiving thread is not started when the sending one failed.
  bool Inicia();

  // `GuardaMsgPinPad`: 0 when `msg` was appended for the monitor, 1 when refused (capture
  // off, send link down, no room, or a message the queue cannot carry).
  int GuardaMsgPinPad(std::span<const uint8_t> msg);

  // `CapturaPinPadAtiva`: the capture switch is on, the send link is up and `n` more bytes
  // fit. The switch is read again first when it is older than
  // kIntervaloLeituraCapturaPinPad seconds by AgoraZelto().
  bool CapturaPinPadAtiva(size_t n);

  // Ends both threads and returns when they have ended; entries still held are lost.
  void Para();

 private:
  static void ThreadTx(void* monitor);
  static void ThreadRx(void* monitor);
  void TxZltPinPad();
  void RxZltPinPad();
  // `EnviaMsgZltPinPad`: true when `msg` was written to `fila`.
  bool EnviaMsgZltPinPad(HQUEUE fila, ULONG slot, std::span<const uint8_t> msg);
  // One message of the reply queue (its leading word included); `milissegundos` passed
  // between the previous read's end and this read's start.
  void TrataRespostaMonitor(std::vector<uint8_t>& fila, int32_t milissegundos);
  // A read or release of the reply queue failed: monitor, trace record, end of process.
  void FalhaQueueResposta(IdMensagem id);

  bool IniciaThreadPinPad(RotinaThread rotina, const char* textoErro);
  void Sinaliza();           // the thread runs
  bool Parando();
  // The thread ends; the reply queue it made (0: none) is closed unless Para() did.
  void FimThread(HQUEUE filaCriada);
  bool Aguarda(unsigned ms);  // false when stopping

  ContextoRecepcao& recepcao_;
  const TextosVersao& versao_;
  EncerramentoLinks& fim_;

  BufferPinPad buffer_;                 // library critical section
  std::atomic<bool> linkEnvio_{false};  // TxZltPinPad has the queue open

  HMTX mtxControle_ = 0;  // the PIN-pad control mutex: the two below
  bool captura_ = false;
  bool capturaLida_ = false;
  time_t leituraCaptura_ = 0;

  std::mutex mutex_;  // the threads' life
  std::condition_variable cv_;
  bool parando_ = false;
  bool sinal_ = false;
  int threadsVivas_ = 0;
  HQUEUE filaResposta_ = 0;  // the read end Para() closes
};

// The intake's and the dispatch's view, on the context's link (none: refused, off).
int GuardaMsgPinPad(ContextoRecepcao& ctx, std::span<const uint8_t> msg);
bool CapturaPinPadAtiva(ContextoRecepcao& ctx, size_t n);

// Class 1, function code 0xF0 from version 0x300, third field 39, first field 125: a
// copy for the PIN-pad monitor (a refusal is no matter), then the terminal's version
// record; the message goes on.
void MensagemPinPad(ContextoRecepcao& ctx, const TravaPedidos& t, std::span<const uint8_t> msg,
                    SessaoPdv& sessao);
