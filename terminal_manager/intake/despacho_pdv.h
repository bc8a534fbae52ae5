// The dispatch step the intake hands an accepted request to: the module links implement
// it (links/despacho.h), and the start-up sets it in the intake context
// (`ContextoRecepcao::despacho`). The links answer terminals through the intake, so the
// intake reaches them only through this, never by calling into their files.
#pragma once
#include <cstdint>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

class DespachoPdv {
 public:
  virtual ~DespachoPdv() = default;
  // A request of the current header: to its module, or answered here.
  virtual void Despacha(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                        SessaoPdv& sessao, const ConfEmpresa* conf) = 0;
  // A request of version 0x400, for the header's module.
  virtual void Despacha0400(ContextoRecepcao& ctx, const TravaPedidos& t,
                            std::vector<uint8_t>& msg, SessaoPdv& sessao, uint16_t modulo) = 0;
  // The module of a current-header request (at least 30 bytes), for those that come in
  // another way (the pending directory); it may shrink the message.
  virtual int ObtemNumeroModulo(ContextoRecepcao& ctx, const TravaPedidos& t, SessaoPdv& sessao,
                                std::vector<uint8_t>& msg) = 0;
};
