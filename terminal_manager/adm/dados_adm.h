// The store's administrative data of a sale that a terminal sends on its own (class 1,
// function code 0x55), exported to the mirror log. Not built yet: the request gets the
// reply of an unserved sub-function.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// Called by the intake under the request mutex with the terminal's session.
void TrataDadosAdm(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                   SessaoPdv& sessao);

// `ExportaDadosAdmResposta`: the transactions of a module reply with the session's Adm
// data, to the mirror log (unless `NaoExportaDadosAdm`). Today: nothing.
void ExportaDadosAdmResposta(std::span<const uint8_t> resposta, SessaoPdv& sessao);

// `ExportaDadosAdmConfirmacao`: a confirmation of version 0x300 with a routing field, to
// the mirror log. Today: nothing.
void ExportaDadosAdmConfirmacao(ContextoRecepcao& ctx, const TravaPedidos& t, SessaoPdv& sessao,
                                std::span<const uint8_t> msg);
