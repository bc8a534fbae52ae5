// The module-signature query (class 1, function code 0xFD). Not built yet: the request
// gets the reply of an unserved sub-function.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// Called by the intake under the request mutex with the terminal's session.
void RespondeAssinaturaModulos(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::vector<uint8_t>& msg, SessaoPdv& sessao);
