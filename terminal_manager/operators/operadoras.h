// The operator tables of the authorising networks and the query of them (class 1,
// function code 0xF1, query 17). Not built yet: the query gets the reply of an unserved
// sub-function.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// Called by the intake under the request mutex with the terminal's session.
void RespondeOperadoras(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                        SessaoPdv& sessao);
