// Where a reply leaves the terminal manager: a terminal's connection (TCP; the file
// interface takes the same place when it exists) or a re-entry module's queue. Both are
// peers outside the process, which tests stand in for. Every call comes under the
// request mutex.
#pragma once
#include <cstdint>
#include <span>

#include "terminal_manager/intake/sessoes.h"

class TransportePdv {
 public:
  virtual ~TransportePdv() = default;
  // `EnviaRespostaPdv`: the frame (16-bit little-endian length, then the message) to the
  // session's terminal or re-entry module.
  virtual void EnviaRespostaPdv(const TravaPedidos& t, SessaoPdv& sessao,
                                std::span<const uint8_t> quadro) = 0;
  // `FechaSocket`: ends a connection (the thread that owns it closes it and releases its
  // sessions); nothing for kSemConexao or where there are no connections.
  virtual void FechaSocket(IdConexao conexao) = 0;
};
