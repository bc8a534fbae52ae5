// The EMV tables of a company, asked for by a terminal (class 1, function code 0).
// Not built yet: the request gets the reply of an unserved sub-function.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// Called by the intake under the request mutex with a session made for the message (no
// re-entry module).
void RespondeTabelaEmv(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                       SessaoPdv& sessao);

// `IncluiTabelasEmvAbertura`: the EMV tables in the reply to a terminal open that asked
// for them (the session's reply flag 0x02; `empresaPar`: flag 0x20). Today: nothing.
void IncluiTabelasEmvAbertura(std::vector<uint8_t>& resposta, SessaoPdv& sessao, bool empresaPar);
