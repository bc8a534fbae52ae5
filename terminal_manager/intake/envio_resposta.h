// The send of a final reply to a terminal or a re-entry module, as every reply path ends
// (the intake's own replies, the replies of modules, the terminal-open answer): the
// console dump under trace in simulator mode, the audit record, the envelope of the
// session's reply mode (never for a re-entry module), the 16-bit length word and the
// transport the session is reached by. Under the request mutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "terminal_manager/intake/sessoes.h"

class ContextoRecepcao;

// The longest reply a frame carries: a length word of 0xFFFF marks a continuation piece
// on the module queues, so no reply reaches it.
constexpr size_t kMaxRespostaPdv = 0xFFFE;

// The audit record of a reply: its type ('1' to a terminal, '5' a module's reply to a
// re-entry module), the module that answered and the time it took (0: none).
struct RegistroResposta {
  uint8_t tipo = '1';
  int32_t modulo = 0;
  int32_t milissegundos = 0;
  // Runs after the audit record and before the envelope, with the reply as it was
  // recorded (the module replies' repeated-card count and alternative routing).
  std::function<void(std::span<const uint8_t>)> aposAudit;
};

// `msg` is the reply with its final header; it gets the envelope in place. A reply longer
// than kMaxRespostaPdv is dropped after its audit record. Nothing goes out while the
// session's transport is not there yet.
void EnviaQuadroResposta(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                         SessaoPdv& sessao, const RegistroResposta& registro = {});
