// Special cases of the intake and the dispatch: the module-signature query (class 1,
// function code 0xFD) and the re-routing of peripheral requests. Not built yet: the query
// gets the reply of an unserved sub-function, requests stay with the module chosen.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// Called by the intake under the request mutex with the terminal's session.
void RespondeAssinaturaModulos(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::vector<uint8_t>& msg, SessaoPdv& sessao);

// `ReencaminhaPeriferico`: module 55 or 170 chosen for function code 0xF0; returns the
// module to use (the request may be rewritten). Today: the module chosen.
int ReencaminhaPeriferico(ContextoRecepcao& ctx, const TravaPedidos& t, int modulo,
                          std::vector<uint8_t>& msg);
