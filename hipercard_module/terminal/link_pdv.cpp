/*
 * Carries requests and replies between the module and the terminal manager over two queues, with
 * each message in a shared memory block. CriaQueue must run first; LeMsgPdv then takes requests
 * from one queue and EnviaMsgPdv writes replies to the other. The two queues fail differently:
 * trouble with the request queue or a memory block ends the process through FalhaFila, while a
 * failed reply write sets reabrir, and the next send reopens the queue before writing.
 */
#include "hipercard_module/terminal/link_pdv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "basico/audit.h"
#include "basico/monitor.h"
#include "basico/os2/fila.h"
#include "basico/os2/processo.h"
#include "wire/cabecalho_pdv.h"

namespace {

constexpr BYTE kAuditPedidoPdv = 50;
constexpr BYTE kAuditRespostaPdv = 49;

// The queue layer failed where the link cannot go on: the operator gets the text on
// the monitor and in the audit, and the process ends.
[[noreturn]] void FalhaFila(const char* formato, APIRET rc) {
  char texto[96];
  std::snprintf(texto, sizeof texto, formato, static_cast<unsigned>(rc));
  EnviaMsgMonitor(texto);
  GravaAuditTexto(0, texto);
  DosExit(kSaidaFalhaFila);
}

// On failure the link is left as it was, so callers can simply call again. It does not close a
// handle already held: FechaFilaRespostas has to come first.
bool AbreFilaRespostas(LinkPdv& link) {
  HQUEUE h = 0;
  PID pid = 0;
  APIRET rc = DosOpenQueue(&pid, &h, link.NomeFilaRespostas().c_str());
  if (rc != 0) return false;
  link.filaRespostas = h;
  link.temFilaRespostas = true;
  return true;
}

// The flag, not the handle value, says whether the queue is open, which makes a second call
// harmless.
void FechaFilaRespostas(LinkPdv& link) {
  if (link.temFilaRespostas) DosCloseQueue(link.filaRespostas);
  link.temFilaRespostas = false;
  link.filaRespostas = 0;
}

}  // namespace

LinkPdv::~LinkPdv() {
  FechaFilaRespostas(*this);
  if (temFilaPedidos) DosCloseQueue(filaPedidos);
  temFilaPedidos = false;
}

// The suffix is the module number in base 36: 51 = 1 * 36 + 15 gives "1f".
std::string LinkPdv::NomeFilaPedidos() const {
  return "\\queues\\pdvwr." + NumeroBase36(numeroModulo);
}

std::string LinkPdv::NomeFilaRespostas() const {
  return "\\queues\\pdvrd." + NumeroBase36(numeroModulo);
}

void CriaQueue(LinkPdv& link) {
  const std::string nomePedidos = link.NomeFilaPedidos();
  HQUEUE h = 0;
  APIRET rc = DosCreateQueue(&h, QUE_FIFO, nomePedidos.c_str());
  if (link.trace) std::printf("DosCreateQueue WR (%s) rc %u\n", nomePedidos.c_str(), rc);
  if (rc != 0) FalhaFila("Erro - DosCreateQueue WR %d", rc);
  link.filaPedidos = h;
  link.temFilaPedidos = true;

  const std::string nomeRespostas = link.NomeFilaRespostas();
  if (link.trace) std::printf("Entrando loop DosOpenQueue RD (%s)\n", nomeRespostas.c_str());
  // The terminal manager may start after the module: wait for its queue.
  while (!AbreFilaRespostas(link)) DosSleep(kPausaAberturaFilaMs);
  link.reabrir = false;
  if (link.trace) std::printf("DosOpenQueue RD (%s) rc %d\n", nomeRespostas.c_str(), 0);
}

size_t LeMsgPdv(LinkPdv& link, std::span<uint8_t> buffer) {
  std::fill(buffer.begin(), buffer.end(), 0);
  ULONG tamanho = 0;
  void* bloco = nullptr;
  REQUESTDATA pedido{};
  BYTE prioridade = 0;
  APIRET rc = DosReadQueue(link.filaPedidos, &pedido, &tamanho, &bloco, 0, DCWW_WAIT,
                           &prioridade, 0);
  if (rc != 0) FalhaFila("Erro - DosReadQueue WR %d", rc);

  // A message longer than the buffer is cut to the buffer's size, and the caller sees only the cut
  // length.
  const size_t n = std::min<size_t>(tamanho, buffer.size());
  // The audit reads straight from the queue block, so it has to come before DosFreeMem.
  GravaRegistroAudit(kAuditPedidoPdv, static_cast<USHORT>(std::min<size_t>(n, kTamCabecalhoPdv)),
                     bloco);
  if (n > 0) std::memcpy(buffer.data(), bloco, n);
  rc = DosFreeMem(bloco);  // clears the block before releasing it
  if (rc != 0) FalhaFila("Erro - DosFreeMem %d", rc);
  return n;
}

uint16_t NumeroTerminalResposta(std::span<const uint8_t> resposta) {
  // Bytes 12-14 need at least 15 bytes; a shorter reply goes out with terminal number 0.
  if (resposta.size() < kPosReservado + 3) return 0;
  return static_cast<uint16_t>(ValorDecimalTexto(resposta.subspan(kPosReservado, 3)));
}

void EnviaMsgPdv(LinkPdv& link, std::span<uint8_t> resposta) {
  // The depth separates the first call (1) from its own retry (2), which limits the recursion to
  // one extra send.
  ++link.nivel;
  bool enviar = true;
  if (link.reabrir) {
    enviar = false;
    // Ten failed attempts take about 2 seconds. The reply is then dropped, but reabrir stays set,
    // so the next reply tries the reopening again.
    for (int i = 0; i < kTentativasReabertura; ++i) {
      if (AbreFilaRespostas(link)) {
        enviar = true;
        link.reabrir = false;
        break;
      }
      DosSleep(kPausaAberturaFilaMs);
    }
  }

  if (enviar) {
    const uint16_t terminal = NumeroTerminalResposta(resposta);
    void* bloco = nullptr;
    const ULONG total = static_cast<ULONG>(resposta.size() + 2);
    APIRET rc = DosAllocSharedMem(&bloco, nullptr, total, PAG_COMMIT | PAG_READ | PAG_WRITE);
    if (rc != 0) FalhaFila("Erro - DosAllocSharedMem %d", rc);
    rc = DosGiveSharedMem(bloco, 0, PAG_READ | PAG_WRITE);
    if (rc != 0) FalhaFila("Erro - DosGiveSharedMem %d", rc);

    // The cap keeps the cast from wrapping: 65536 bytes would otherwise be recorded as length 0.
    GravaRegistroAudit(kAuditRespostaPdv, static_cast<USHORT>(std::min<size_t>(resposta.size(), 0xFFFF)),
                       resposta.data());
    auto* b = static_cast<uint8_t*>(bloco);
    // Low byte first: terminal 300 (0x012C) is written as 2C 01.
    b[0] = static_cast<uint8_t>(terminal & 0xFF);
    b[1] = static_cast<uint8_t>(terminal >> 8);
    if (!resposta.empty()) std::memcpy(b + 2, resposta.data(), resposta.size());
    // With no open reply queue, rc becomes 1 and the case is handled like a failed write.
    rc = link.temFilaRespostas ? DosWriteQueue(link.filaRespostas, 0, total, bloco, 0) : 1;
    if (rc != 0) {
      char texto[64];
      std::snprintf(texto, sizeof texto, "Erro - DosWriteQueue %u", rc);
      EnviaMsgMonitor(texto);
      FechaFilaRespostas(link);
      link.reabrir = true;
    }
    rc = DosFreeMem(bloco);
    if (rc != 0) FalhaFila("Erro - DosFreeMem %d", rc);

    // One more try, after the reopen, for the reply that just failed.
    if (link.reabrir && link.nivel == 1) EnviaMsgPdv(link, resposta);
  }

  --link.nivel;
  // The nested retry works on the same bytes, so clearing them is left to the outermost call.
  if (link.nivel == 0) std::fill(resposta.begin(), resposta.end(), 0);
}

void FechaQueue(LinkPdv& link) {
  FechaFilaRespostas(link);
  if (link.temFilaPedidos) DosCloseQueue(link.filaPedidos);
  link.temFilaPedidos = false;
  link.filaPedidos = 0;
  std::printf("Disconnected\n");
}
