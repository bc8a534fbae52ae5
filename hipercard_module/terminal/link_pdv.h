// The module's side of its link to the terminal manager: the request queue
// "\queues\pdvwr.<module>" that the module creates and reads, and the reply queue
// "\queues\pdvrd.<module>" that the terminal manager creates and the module writes.
// Every reply goes out preceded by a 16-bit little-endian terminal number: the decimal
// value of reply bytes 12-14.
//
// EnviaMsgPdv runs only under the module mutex and LeMsgPdv only on the request thread,
// so the link state needs no lock of its own.
//
// Fatal failures of the queue layer (the request queue cannot be created, a read, block
// allocation or release fails) send their monitor text, an audit text, and end the
// process with kSaidaFalhaFila.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "basico/os2/os2.h"

inline constexpr int kSaidaFalhaFila = 99;
inline constexpr unsigned kPausaAberturaFilaMs = 200;
inline constexpr int kTentativasReabertura = 10;

struct LinkPdv {
  LinkPdv() = default;
  ~LinkPdv();  // FechaQueue without its console line
  LinkPdv(const LinkPdv&) = delete;
  LinkPdv& operator=(const LinkPdv&) = delete;

  uint16_t numeroModulo = 51;
  bool trace = false;
  HQUEUE filaPedidos = 0;    // read end of pdvwr
  bool temFilaPedidos = false;
  HQUEUE filaRespostas = 0;  // write end of pdvrd
  bool temFilaRespostas = false;
  bool reabrir = false;      // the reply queue must be opened again
  int nivel = 0;             // call depth of EnviaMsgPdv

  std::string NomeFilaPedidos() const;    // "\queues\pdvwr.1f"
  std::string NomeFilaRespostas() const;  // "\queues\pdvrd.1f"
};

// Creates the request queue (fatal when it cannot) and opens the reply queue, waiting in
// steps of 200 ms until the terminal manager has created it.
void CriaQueue(LinkPdv& link);

// Waits for the next request and copies at most `buffer.size()` bytes of it into the
// zeroed buffer; its first 30 bytes (or fewer) go to the audit as a type-50 record.
// Returns the length copied; 0 when nothing was read. A read error is fatal.
size_t LeMsgPdv(LinkPdv& link, std::span<uint8_t> buffer);

// Sends one reply with its terminal number in front. A failed write closes the reply
// queue and marks it for reopening (10 attempts, 200 ms apart); the outermost call then
// tries once more. The reply is zero-filled when the outermost call returns, sent or not.
void EnviaMsgPdv(LinkPdv& link, std::span<uint8_t> resposta);

// Terminal number of a reply: the decimal value of bytes 12-14 (0 for fewer bytes).
uint16_t NumeroTerminalResposta(std::span<const uint8_t> resposta);

// Closes both queues and prints "Disconnected".
void FechaQueue(LinkPdv& link);
