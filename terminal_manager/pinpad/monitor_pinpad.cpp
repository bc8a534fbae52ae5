/*
 * Passes copies of terminal messages to the PIN-pad monitor and brings its replies back to the
 * terminals. GuardaMsgPinPad appends a copy to a bounded buffer; the TxZltPinPad thread takes
 * entries from its front and writes them to the monitor's queue in shared memory. The RxZltPinPad
 * thread owns the reply queue and hands each message to TrataRespostaMonitor, which finds the
 * session and sends. The critical section guards the buffer, and `mutex_` guards the stop flag,
 * the thread count and the reply queue handle. Para must see both threads ended before the object
 * goes.
 */
#include "terminal_manager/pinpad/monitor_pinpad.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "basico/ini.h"
#include "basico/monitor.h"
#include "basico/os2/fila.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/config/versao.h"
#include "terminal_manager/links/encerramento_links.h"
#include "terminal_manager/links/numeros_modulo.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

constexpr size_t kTamPalavraQueue = 2;
constexpr size_t kTamPalavraEntrada = 2;

bool LeCapturaPinPad() {
  return LeIniInt("Geral", "HabilitaCapturaDadosPinPad", 0, kArqCtrlPinPad) != 0;
}

// Printable form of an 8-byte code from the monitor, for trace records.
std::string TextoCodigo(std::span<const uint8_t> codigo) {
  std::string s;
  for (uint8_t c : codigo) s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
  return s;
}

}  // namespace

// ---- BufferPinPad ------------------------------------------------------------------------

bool BufferPinPad::Acrescenta(std::span<const uint8_t> msg) {
  // An entry is stored whole or not at all. It is a 2-byte length, low byte first, followed by the
  // message: 300 bytes are stored as 0x2C 0x01 and the data, and take 302 bytes. `usado_` never
  // exceeds the buffer size, so the subtraction cannot wrap.
  if (msg.size() + kTamPalavraEntrada > dados_.size() - usado_) return false;
  dados_[usado_] = static_cast<uint8_t>(msg.size() & 0xFF);
  dados_[usado_ + 1] = static_cast<uint8_t>(msg.size() >> 8);
  std::copy(msg.begin(), msg.end(), dados_.begin() + static_cast<std::ptrdiff_t>(usado_ + 2));
  usado_ += msg.size() + kTamPalavraEntrada;
  return true;
}

// Copies the entry and leaves it in place; RetiraPrimeira takes it out once it has been sent.
bool BufferPinPad::Primeira(std::vector<uint8_t>& msg) const {
  if (usado_ < kTamPalavraEntrada) return false;
  const size_t n = static_cast<size_t>(dados_[0]) | static_cast<size_t>(dados_[1]) << 8;
  msg.assign(dados_.begin() + 2, dados_.begin() + 2 + static_cast<std::ptrdiff_t>(n));
  return true;
}

void BufferPinPad::RetiraPrimeira() {
  if (usado_ < kTamPalavraEntrada) return;
  const size_t n = (static_cast<size_t>(dados_[0]) | static_cast<size_t>(dados_[1]) << 8) +
                   kTamPalavraEntrada;
  // The entries behind move to the front and the bytes they leave are zeroed. With messages of 10
  // and 20 bytes `usado_` is 34 and n is 12: 22 bytes move down, bytes 22 to 33 are cleared and
  // `usado_` becomes 22.
  std::copy(dados_.begin() + static_cast<std::ptrdiff_t>(n),
            dados_.begin() + static_cast<std::ptrdiff_t>(usado_), dados_.begin());
  std::fill(dados_.begin() + static_cast<std::ptrdiff_t>(usado_ - n),
            dados_.begin() + static_cast<std::ptrdiff_t>(usado_), 0);
  usado_ -= n;
}

// ---- The link ----------------------------------------------------------------------------

MonitorPinPad::MonitorPinPad(ContextoRecepcao& recepcao, const TextosVersao& versao,
                             EncerramentoLinks& fim)
    : recepcao_(recepcao), versao_(versao), fim_(fim) {}

// The threads use this object's members, so they must have ended before anything is released.
MonitorPinPad::~MonitorPinPad() {
  Para();
  if (mtxControle_ != 0) DosCloseMutexSem(mtxControle_);
}

// Only a failure to make the control mutex gives false. A thread that cannot start is reported to
// the monitor and the result is still true; the receiving thread is tried only after the sending
// one has started.
bool MonitorPinPad::Inicia() {
  captura_ = LeCapturaPinPad();
  capturaLida_ = true;
  leituraCaptura_ = AgoraZelto();
  if (DosCreateMutexSem(nullptr, &mtxControle_, 0, 0) != 0) {
    mtxControle_ = 0;
    return false;
  }
  if (IniciaThreadPinPad(&MonitorPinPad::ThreadTx, "Erro criacao TxZltPinPad"))
    (void)IniciaThreadPinPad(&MonitorPinPad::ThreadRx, "Erro criacao RxZltPinPad");
  return true;
}

// Starts one thread and returns once it has called Sinaliza. The thread is counted before it is
// launched, under the lock, so Para cannot miss it. After Para no thread starts any more, as
// `parando_` is never cleared.
bool MonitorPinPad::IniciaThreadPinPad(RotinaThread rotina, const char* textoErro) {
  std::unique_lock<std::mutex> lk(mutex_);
  if (parando_) return false;
  sinal_ = false;
  ++threadsVivas_;
  if (IniciaThread(rotina, this, kPilhaThreadLanvek) != 0) {
    --threadsVivas_;
    // Released before the message and the other two locks, so `mutex_` is not held while waiting
    // for them.
    lk.unlock();
    EnviaMsgMonitor(textoErro);
    GuardaSecaoCritica secao;
    GuardaMutex controle(mtxControle_);
    // Capture stays off until CapturaPinPadAtiva next reads the setting.
    captura_ = false;
    return false;
  }
  cv_.wait(lk, [&] { return sinal_; });
  return true;
}

void MonitorPinPad::Sinaliza() {
  std::lock_guard<std::mutex> g(mutex_);
  sinal_ = true;
  cv_.notify_all();
}

bool MonitorPinPad::Parando() {
  std::lock_guard<std::mutex> g(mutex_);
  return parando_;
}

// Must be a thread's last use of the object: once the count reaches 0, Para may return and the
// object be destroyed.
void MonitorPinPad::FimThread(HQUEUE filaCriada) {
  std::lock_guard<std::mutex> g(mutex_);
  // Para may already have closed the queue and zeroed the handle; the comparison prevents a second
  // close.
  if (filaCriada != 0 && filaResposta_ == filaCriada) {
    DosCloseQueue(filaCriada);
    filaResposta_ = 0;
  }
  --threadsVivas_;
  cv_.notify_all();
}

// True when the whole time has passed, false once stopping. A stop requested before the call also
// returns false, without waiting.
bool MonitorPinPad::Aguarda(unsigned ms) {
  std::unique_lock<std::mutex> lk(mutex_);
  return !cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return parando_; });
}

void MonitorPinPad::Para() {
  std::unique_lock<std::mutex> lk(mutex_);
  parando_ = true;
  cv_.notify_all();
  // The receiving thread's read returns when its queue is closed.
  if (filaResposta_ != 0) DosCloseQueue(filaResposta_);
  // Zeroed before the wait below releases the lock, so that FimThread finds nothing left to close.
  filaResposta_ = 0;
  cv_.wait(lk, [&] { return threadsVivas_ == 0; });
}

// Here `n` must include the entry's length word. The locks are taken in the same order as in
// IniciaThreadPinPad: critical section, then control mutex.
bool MonitorPinPad::CapturaPinPadAtiva(size_t n) {
  GuardaSecaoCritica secao;
  if (mtxControle_ == 0) return false;  // not started
  bool captura = false;
  {
    GuardaMutex controle(mtxControle_);
    const time_t agora = AgoraZelto();
    // A clock set back counts as time passed: the switch must not stay as it was for ever.
    if (!capturaLida_ || agora - leituraCaptura_ > kIntervaloLeituraCapturaPinPad ||
        agora < leituraCaptura_) {
      captura_ = LeCapturaPinPad();
      capturaLida_ = true;
      leituraCaptura_ = agora;
    }
    captura = captura_;
  }
  // While the sending queue is not open no new copy is accepted; entries already in the buffer
  // stay there.
  return captura && linkEnvio_.load() && buffer_.Usado() + n <= kTamBufferPinPad;
}

int MonitorPinPad::GuardaMsgPinPad(std::span<const uint8_t> msg) {
  // A message the queue cannot carry would stay first in the buffer for ever, and hold up
  // every entry behind it.
  if (msg.size() < kTamPalavraQueue) return 1;
  // Held from the check to the append, so the room found is still there. CapturaPinPadAtiva enters
  // the critical section again on the same thread, so the guard has to nest.
  GuardaSecaoCritica secao;
  if (!CapturaPinPadAtiva(msg.size() + kTamPalavraEntrada)) return 1;
  return buffer_.Acrescenta(msg) ? 0 : 1;
}

// ---- TxZltPinPad -------------------------------------------------------------------------

void MonitorPinPad::ThreadTx(void* monitor) { static_cast<MonitorPinPad*>(monitor)->TxZltPinPad(); }

// The outer loop opens the queue and the inner one sends until a write fails or a stop is
// requested. An entry is copied, sent and only then removed, so a failed send loses nothing.
void MonitorPinPad::TxZltPinPad() {
  Sinaliza();
  const std::string nome = NomeQueueModulo(kPrefixoQueuePedido, kModuloAdm901);
  bool avisado = false;
  std::vector<uint8_t> entrada;
  for (;;) {
    HQUEUE fila = 0;
    PID pid = 0;
    if (DosOpenQueue(&pid, &fila, nome.c_str()) != 0) {
      // The monitor starts later, or restarts: the link must come back by itself, and the
      // operator hears of the outage once, not every few seconds.
      if (!avisado) EnviaMsgMonitor("Erro criacao queue TxZltPinPad");
      avisado = true;
      if (!Aguarda(kPausaReaberturaPinPadMs)) break;
      continue;
    }
    avisado = false;
    // From here CapturaPinPadAtiva can accept copies; the flag is cleared again before the queue
    // is closed.
    linkEnvio_.store(true);
    for (;;) {
      bool temEntrada = false;
      {
        GuardaSecaoCritica secao;
        temEntrada = buffer_.Primeira(entrada);
      }
      if (!temEntrada) {
        if (!Aguarda(kPausaBufferVazioPinPadMs)) break;
        continue;
      }
      // Never under the critical section: the terminals append meanwhile.
      const bool enviada = EnviaMsgZltPinPad(fila, 0, entrada);
      std::fill(entrada.begin(), entrada.end(), 0);
      if (!enviada) break;  // the entry stays for the next link
      GuardaSecaoCritica secao;
      // Still the entry just sent: other threads only append, and this is the one place that
      // removes.
      buffer_.RetiraPrimeira();
    }
    linkEnvio_.store(false);
    DosCloseQueue(fila);
    if (Parando()) break;
  }
  // This thread made no reply queue, so it passes 0 and leaves closing that queue to the receiver.
  FimThread(0);
}

bool MonitorPinPad::EnviaMsgZltPinPad(HQUEUE fila, ULONG slot, std::span<const uint8_t> msg) {
  void* bloco = nullptr;
  if (DosAllocSharedMem(&bloco, nullptr, static_cast<ULONG>(msg.size()),
                        PAG_COMMIT | OBJ_GIVEABLE | PAG_READ | PAG_WRITE) != 0) {
    EnviaMsgMonitor("Erro DosAllocSharedMem EnviaMsgZltPinPad");
    return false;
  }
  if (DosGiveSharedMem(bloco, 0, PAG_READ | PAG_WRITE) != 0) {
    EnviaMsgMonitor("Erro DosGiveSharedMem EnviaMsgZltPinPad");
    (void)DosFreeMem(bloco);
    return false;
  }
  // Filled before the write, since the reader may take the block as soon as it is queued.
  std::memcpy(bloco, msg.data(), msg.size());
  bool escrita = false;
  for (int tentativa = 1; tentativa <= kTentativasEnvioPinPad; ++tentativa) {
    escrita = DosWriteQueue(fila, slot, static_cast<ULONG>(msg.size()), bloco, 0) == 0;
    // The pause falls only between attempts, so three attempts would make two pauses; a stop
    // during a pause ends the retries.
    if (escrita || tentativa == kTentativasEnvioPinPad || !Aguarda(kPausaEnvioPinPadMs)) break;
  }
  // Freed whether or not the write went; a failure here is reported but does not change the
  // result.
  if (DosFreeMem(bloco) != 0) EnviaMsgMonitor("Erro DosFreeMem EnviaMsgZltPinPad");
  return escrita;
}

// ---- RxZltPinPad -------------------------------------------------------------------------

void MonitorPinPad::ThreadRx(void* monitor) { static_cast<MonitorPinPad*>(monitor)->RxZltPinPad(); }

void MonitorPinPad::FalhaQueueResposta(IdMensagem id) {
  if (Parando()) return;  // Para() closed the queue
  const std::string texto = recepcao_.Texto(id);
  EnviaMsgMonitor(texto.c_str());
  constexpr std::string_view rotina = "ConectaZelto RxZltPinPad";
  const CampoAudit campos[] = {{rotina.data(), rotina.size()}, {texto.data(), texto.size()}};
  recepcao_.audit.GravaAuditCampos('G', campos);
  fim_.Encerra(1);
}

void MonitorPinPad::RxZltPinPad() {
  Sinaliza();
  const std::string nome = NomeQueueModulo(kPrefixoQueueResposta, kModuloAdm901);
  HQUEUE fila = 0;
  bool criada = DosCreateQueue(&fila, QUE_FIFO, nome.c_str()) == 0;
  {
    // The stop flag is checked and the handle stored under one lock: either Para finds the queue
    // and closes it, or this thread sees the stop and closes it itself.
    std::lock_guard<std::mutex> g(mutex_);
    if (criada && parando_) {
      DosCloseQueue(fila);
      criada = false;
    } else if (criada) {
      filaResposta_ = fila;
    } else if (!parando_) {
      EnviaMsgMonitor("Erro criacao queue RxZltPinPad");
    }
  }
  int64_t ultimoRetorno = 0;
  std::vector<uint8_t> msg;
  while (criada) {
    // Taken before the blocking read, so it measures the time since the previous read returned,
    // without the wait for the next message. A return at 5000 ms and arrival here at 5012 give 12;
    // the first message gets 0.
    const int64_t espera =
        ultimoRetorno == 0 ? 0 : std::max<int64_t>(0, RelogioMonotonicoMs() - ultimoRetorno);
    REQUESTDATA pedido{};
    ULONG tamanho = 0;
    void* bloco = nullptr;
    BYTE prioridade = 0;
    if (DosReadQueue(fila, &pedido, &tamanho, &bloco, 0, DCWW_WAIT, &prioridade, 0) != 0) {
      FalhaQueueResposta(MsgErroLeituraQueue);
      break;
    }
    // At least 1, because 0 stands for no read so far.
    ultimoRetorno = std::max<int64_t>(1, RelogioMonotonicoMs());
    const auto* p = static_cast<const uint8_t*>(bloco);
    // Copied out first, as the block is gone after DosFreeMem.
    msg.assign(p, p + tamanho);
    if (DosFreeMem(bloco) != 0) {
      FalhaQueueResposta(MsgErroLiberaMemoria);
      break;
    }
    TrataRespostaMonitor(msg, static_cast<int32_t>(std::min<int64_t>(espera, INT32_MAX)));
  }
  FimThread(criada ? fila : 0);
}

void MonitorPinPad::TrataRespostaMonitor(std::vector<uint8_t>& fila, int32_t milissegundos) {
  auto descarta = [&](const std::string& motivo) {
    constexpr std::string_view rotina = "RxZltPinPad";
    const CampoAudit campos[] = {{rotina.data(), rotina.size()}, {motivo.data(), motivo.size()}};
    recepcao_.audit.GravaAuditCampos('G', campos);
  };
  // Nothing of a message shorter than its word and a header is read.
  if (fila.size() < kTamPalavraQueue + kTamCabecalhoPdv) {
    descarta("Mensagem curta do monitor pinpad: " + std::to_string(fila.size()) + " bytes");
    return;
  }
  // The leading 2-byte word of the queue is no part of the message and is dropped; the received
  // copy is then zeroed.
  std::vector<uint8_t> msg(fila.begin() + kTamPalavraQueue, fila.end());
  std::fill(fila.begin(), fila.end(), 0);
  CabecalhoPdv cab;
  CabecalhoPdv::Abre(msg, cab);
  // A length field larger than what arrived is cut down: 80 announced with 50 bytes after the
  // header becomes 50.
  if (cab.tamDados() > msg.size() - kTamCabecalhoPdv)
    cab.defineTamDados(static_cast<uint16_t>(msg.size() - kTamCabecalhoPdv));

  // Held until the reply has been sent, because the index and the session reference below are used
  // under this lock.
  TravaPedidos t(recepcao_.mtxPedidos());
  const int indice = recepcao_.sessoes.ProcuraPrimeira(t, cab.empresa(), cab.terminal());
  if (indice < 0) {
    descarta("Resposta sem sessao do monitor pinpad: " + TextoCodigo(cab.empresa()) + "/" +
             TextoCodigo(cab.terminal()));
    return;
  }
  SessaoPdv& sessao = recepcao_.sessoes.Entrada(t, indice);
  // Without room the reply goes without its 'v'.
  (void)IncluiServicoResposta(msg, kServicoVersao, wire::ComoBytes(versao_.VersaoResposta));
  RegistroResposta registro;
  registro.modulo = kModuloAdm901;
  registro.milissegundos = milissegundos;
  EnviaQuadroResposta(recepcao_, t, msg, sessao, registro);
}

// ---- The intake's and the dispatch's view ----------------------------------------------------

int GuardaMsgPinPad(ContextoRecepcao& ctx, std::span<const uint8_t> msg) {
  // Loaded once, so the null test and the call use the same pointer; without a monitor the answer
  // is 1, not stored.
  MonitorPinPad* m = ctx.pinpad.load();
  return m != nullptr ? m->GuardaMsgPinPad(msg) : 1;
}

bool CapturaPinPadAtiva(ContextoRecepcao& ctx, size_t n) {
  MonitorPinPad* m = ctx.pinpad.load();
  return m != nullptr && m->CapturaPinPadAtiva(n);
}

void MensagemPinPad(ContextoRecepcao& ctx, const TravaPedidos&, std::span<const uint8_t> msg,
                    SessaoPdv&) {
  (void)GuardaMsgPinPad(ctx, msg);  // only a copy: the message goes on whatever the answer
  // The terminal's version record follows the copy.
}
