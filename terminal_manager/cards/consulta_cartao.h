// Card query replies (class 1, function code 0x15 below version 0x300). Not built yet:
// the request gets the reply of an unserved sub-function.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// Called by the intake under the request mutex with the terminal's session.
void TrataConsultaCartao(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                         SessaoPdv& sessao);
