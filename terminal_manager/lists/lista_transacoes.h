// The transaction lists a terminal asks for (class 1, function code 0x0A), read from
// the transaction logs. Not built yet: the request gets the reply of an unserved
// sub-function.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// Called by the intake under the request mutex with a session made for the message.
void RespondeListaTransacoes(ContextoRecepcao& ctx, const TravaPedidos& t,
                             std::vector<uint8_t>& msg, SessaoPdv& sessao);
