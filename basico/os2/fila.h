// Module queues: named one-way message queues between the services, with the OS/2 calls
// both services were written against, and the "shared memory" blocks that go with them.
//
// One process creates a queue and is its only reader; any number of threads and
// processes open it by name and write. A queue name is the text the caller gives
// ("\queues\pdvwr.1f"); it lives as a Unix datagram socket
// $ZELTO_ROOT/tmp/mailslot/Zelto_queues_pdvwr.1f (every '\' of "Zelto" + name becomes
// '_'), guarded by a lock file "<socket>.lck" that the reader holds while the queue lives.
//
// Contract:
//  - A message is an opaque byte string of 2 to kTamMaxMensagemQueue bytes. Its first
//    16-bit word must not be 0xFFFF (that marks a continuation piece); the layer does not
//    check it: a short message starting with 0xFFFF is joined with the next one.
//  - Up to kTamUnidadeQueue bytes travel as one transport unit; a longer message travels
//    in units of kTamUnidadeQueue bytes whose first word is 0xFFFF, then a last unit that
//    carries the message's own first word and the rest. Pieced writes to one queue are
//    serialised (threads of a process and other processes), so pieces never interleave.
//  - The reader drains its socket continuously into memory, so writers never wait for a
//    reader that is busy; a reader that is frozen or gone makes writes fail (after a send
//    time-out of a few seconds at most), never hang.
//  - The reader drops transport units of fewer than 2 or more than kTamUnidadeQueue bytes
//    and joined messages longer than kTamMaxMensagemQueue (the whole message is skipped
//    and the read goes on with the next one).
//  - Every call returns 0 for success and 1 for failure and never ends the process. The
//    only console output is the write-failure line of DosWriteQueue (no newline).
//  - Blocks handed out by DosAllocSharedMem and DosReadQueue are plain heap blocks of the
//    calling process; DosFreeMem clears the whole block before releasing it.
#pragma once
#include <cstddef>
#include <string>

#include "basico/os2/os2.h"

// Request record of DosReadQueue; the layer never fills it.
struct REQUESTDATA {
  PID pid;
  ULONG ulData;
};

// Values the callers pass to arguments that the layer ignores.
constexpr ULONG QUE_FIFO = 0;
constexpr ULONG DCWW_WAIT = 0;
constexpr ULONG DCWW_NOWAIT = 1;
constexpr ULONG PAG_READ = 0x0001;
constexpr ULONG PAG_WRITE = 0x0002;
constexpr ULONG PAG_COMMIT = 0x0010;
constexpr ULONG OBJ_GETTABLE = 0x0100;
constexpr ULONG OBJ_GIVEABLE = 0x0200;

constexpr size_t kTamUnidadeQueue = 16384;         // largest transport unit
constexpr size_t kTamMaxMensagemQueue = 1u << 20;  // largest joined message (1 MiB)
constexpr USHORT kMarcaPedacoQueue = 0xFFFF;       // first word of a continuation piece
constexpr size_t kTamMaxNomeQueue = 67;            // "\\.\mailslot\Zelto" + name
constexpr unsigned kTempoEnvioQueueMs = 3000;      // a writer gives up on a frozen reader

// Creates the queue and returns its read end. 1 when a reader of that name is alive (in
// this or another process), when the name is too long or holds '/', or on a system error.
// A socket file left by a reader that died is replaced.
APIRET DosCreateQueue(HQUEUE* fila, ULONG prioridade, const char* nome);

// Opens the write end of an existing queue. 1 while no reader has created it (or after
// its reader has gone); `pid` is not written.
APIRET DosOpenQueue(PID* pid, HQUEUE* fila, const char* nome);

// True while a reader holds the queue `nome` (its process alive and the queue not
// closed); false once the reader has gone or when the queue was never created. Takes
// nothing: a reader that starts meanwhile is never disturbed.
bool FilaTemLeitor(const char* nome);

// Closes either end; always 0. Closing a read end removes the queue and makes a
// DosReadQueue waiting on it return 1.
APIRET DosCloseQueue(HQUEUE fila);

// Waits for the next message of a read end and returns it joined, in a block of at least
// kTamUnidadeQueue + 1 bytes (zeros after the message) that the caller releases with
// DosFreeMem. 1 with *tamanho 0 on failure (*bloco is then not written). `pedido`,
// `elemento`, `espera`, `prioridade` and `evento` are ignored.
APIRET DosReadQueue(HQUEUE fila, REQUESTDATA* pedido, ULONG* tamanho, void** bloco, ULONG elemento,
                    ULONG espera, BYTE* prioridade, HEV evento);

// Writes `tamanho` bytes whole or in pieces; the message may be released on return.
// 1 (after the console line "WriteFile = %u, nEscritos = %u" or its "(Fracionado)" and
// "(Fracionado/Final)" forms) when a unit cannot be sent; 1 without a line for a message
// shorter than 2 or longer than kTamMaxMensagemQueue bytes.
APIRET DosWriteQueue(HQUEUE fila, ULONG pedido, ULONG tamanho, const void* mensagem,
                     ULONG prioridade);

// A heap block of `tamanho` bytes (contents undefined); 1 when memory is exhausted.
APIRET DosAllocSharedMem(void** bloco, const char* nome, ULONG tamanho, ULONG flags);

// Nothing to give between processes here; always 0.
APIRET DosGiveSharedMem(void* bloco, PID pid, ULONG flags);

// Null: 1. Otherwise clears the whole heap block (its allocated size) and releases it.
APIRET DosFreeMem(void* bloco);

// Module number as written in queue names: base 36, digits 0-9a-z, no leading zeros
// (51 -> "1f", 901 -> "p1").
std::string NumeroBase36(unsigned n);

// For tests: called by DosFreeMem with the block already cleared, just before it is
// released. Null removes the hook.
using GanchoDosFreeMem = void (*)(const void* bloco, size_t tamanho);
void DefineGanchoDosFreeMem(GanchoDosFreeMem gancho);
