// Fenkal: the client library of the report programs. It carries one end-of-transaction
// request of the pending maintenance (settle = class 134, cancel = class 135) to the
// terminal manager's main port as a terminal would, and hands back what comes in reply.
// The report programs load it by name at run time and bind the four exports below.
//
// Link: one at a time per process, guarded by a mutex; connecting again closes the old one.
// The server is a dotted IPv4 address (nothing else is accepted: no names, no short forms);
// the port is 4096 unless the environment setting ZELTO_PORTA_LANVEK names another
// (decimal 1-65535; any other value makes every connection fail). Nothing waits without a
// bound: the connection and the send give up after kFenkalTempoConexaoMs and
// kFenkalTempoEnvioMs, and a receive takes only what is already there (the caller polls).
//
// The request (`MensagemPdv`, as the terminal stand-in builds a confirmation): version
// 0x205, class 134/135, the record's function code, the terminal code given at connection
// (its first 8 characters), header bytes 12-14 = the code's last three characters (the
// module copies them into its reply, and the terminal manager matches the reply by them),
// bytes 15-16 = the sequence (u16 little-endian), no card field, the company code, and as
// data the 12-byte key (MMDD, NSU, network code) without a terminator. The terminal manager
// routes it by the key's network code.
//
// What comes back, and what `_RecebeTrnZelto` makes of it:
//  - For most modules the terminal manager acknowledges the request at once, once it has
//    written it to the module, with the request's own header and no data. Not for module
//    125, nor for those it leaves to answer for themselves (28, 55, 67, 106, 148, 8 while
//    network 8 is configured, and any module that announced so). `_RecebeTrnZelto` takes
//    the acknowledgement off the link and returns 0 (no reply items), with *status = its
//    class (134 or 135) and the sequence advanced. Nothing follows it: the settlement itself
//    is the module's, and its outcome is seen only in the log. A caller that must tell
//    "acknowledged" from "nothing yet" sets *status to 0 before the call.
//  - Module 125 (and those others) is not acknowledged: its own reply comes through, reply
//    items after the header. `_RecebeTrnZelto` copies the items to the buffer and returns
//    their length; *status = the reply's class byte: 0 = the module answered in the
//    ordinary class (taken as accepted), 255 = the standard error reply (the terminal
//    manager's when it could not write the request to the module, or the module's), any
//    other value = the class the module answered in (taken as not accepted).
//  - *sequencia = the reply's header bytes 15-16 plus one: the value to pass with the next
//    request.
//  - A network the terminal manager does not serve, or whose module is not linked, gets
//    nothing back: the caller's deadline ends the wait.
// A reply frame is checked against the bytes received before anything is handed over: a
// frame over 11,000 bytes, a header or a data length that does not match what came, or an
// item (short or long form) that runs past the data is refused; the link is then closed.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Everything else in the object stays inside it.
#define FENKAL_EXPORTA __attribute__((visibility("default")))

// Results (every export returns a signed 32-bit integer; 0 or above is success).
enum {
  kFenkalSemConexao = -1,         // no link open
  kFenkalArgumentoInvalido = -2,  // address not dotted IPv4, empty terminal, bad code, key
                                  // length not 12, company not 1-8 characters...
  kFenkalPortaInvalida = -3,      // ZELTO_PORTA_LANVEK set but not a port
  kFenkalFalhaConexao = -4,       // refused, unreachable or not within the bound
  kFenkalFalhaEnvio = -5,         // not sent within the bound (the link is closed)
  kFenkalConexaoPerdida = -6,     // the server closed the link (it is closed here too)
  kFenkalRespostaInvalida = -7,   // a reply frame refused (the link is closed)
  kFenkalRespostaGrande = -8,     // reply items larger than the caller's buffer (closed)
};

enum {
  kFenkalTempoConexaoMs = 5000,
  kFenkalTempoEnvioMs = 5000,
  kFenkalPortaPadrao = 4096,
  kFenkalTamMaxQuadro = 11000,  // the largest reply frame taken (header + data)
};

// Opens the link to `endereco` (dotted IPv4, zero-terminated) as terminal `terminal`
// (zero-terminated, 1-9 characters; the header carries the first 8). `versao` and `opcao`
// are the values the report programs pass (768 and 1); they are taken and not used. 0 when
// the link is open, a negative result otherwise.
FENKAL_EXPORTA int32_t _ConectaZelto(const char* endereco, const char* terminal, uint16_t versao,
                      uint16_t opcao);

// Sends one end-of-transaction request: `codigo` 134 (settle) or 135 (cancel), the record's
// function code, the sequence (bytes 15-16), the key and its length (12), the company
// (zero-terminated, 1-8 characters). 0 when sent, a negative result otherwise; a failed
// send closes the link.
FENKAL_EXPORTA int32_t _EnviaFimTrnZeltoZ(uint8_t codigo, uint8_t funcao, uint16_t sequencia,
                           const uint8_t* chave, uint16_t tamChave, const char* empresa);

// Takes what has come, without waiting: 0 = no whole reply yet (or the acknowledgement
// described above); above 0 = the length of the reply items now in `buffer`, with *status
// and *sequencia filled; below 0 = an error (the link is then closed).
FENKAL_EXPORTA int32_t _RecebeTrnZelto(uint8_t* buffer, int32_t tamanho, uint16_t* status,
                        uint16_t* sequencia);

// Closes the link (nothing when none is open). Always 0.
FENKAL_EXPORTA int32_t _DisconectaZelto(void);

#ifdef __cplusplus
}
#endif
