// What the dispatch and the local replies ask of the modules: whether each was ever
// linked or is connected now, the network-to-module table, the capability bits each
// announced, and the sends to their request queues. The modules are processes of their
// own: in the service `ModulosPorLinks` (links/despacho.h) answers from the module
// links; tests stand in for the modules. Numbers passed in are 0-249.
#pragma once
#include <cstdint>
#include <vector>

#include "terminal_manager/intake/sessoes.h"

// Capability bit announced by a module: confirmations sent to it are not acknowledged
// locally.
constexpr uint32_t kFlagModuloSemConfirmacaoLocal = 16;

class ContextoRecepcao;

class GanchoModulos {
 public:
  virtual ~GanchoModulos() = default;
  virtual bool ModuloAtivo(int modulo) = 0;      // `ModuloAtivo`: the link was started once
  virtual bool ModuloConectado(int modulo) = 0;  // `ModuloConectado`: connected now
  virtual int TabRedeModulo(int rede) = 0;       // `TabRedeModulo`: the module of a network
  virtual bool TestaFlagModulo(int modulo, uint32_t bits) = 0;  // `TestaFlagModulo`
  // `envia_msg_zelto`: 1 when written to the module's request queue, else 0. The request
  // may be rewritten (routing fields out, trailer fields in). `sessao` may be null.
  [[nodiscard]]
  virtual int EnviaMsgZelto(ContextoRecepcao& ctx, const TravaPedidos& t, int modulo,
                            std::vector<uint8_t>& msg, SessaoPdv* sessao, bool semReconexao) = 0;
  // `EnviaMsgZelto_0x0400`: the same for version-0x400 messages, sent as they are.
  [[nodiscard]]
  virtual int EnviaMsgZelto0400(ContextoRecepcao& ctx, const TravaPedidos& t, int modulo,
                                std::vector<uint8_t>& msg, SessaoPdv& sessao,
                                bool semReconexao) = 0;
};
