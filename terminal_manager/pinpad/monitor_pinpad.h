// The PIN-pad monitor link. Not built yet: what the intake hands to it is not kept.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// Class 1, function code 0xF0 from version 0x300, third field 39, first field 125: a
// copy for the PIN-pad monitor and the terminal's version recorded; the message goes on.
void MensagemPinPad(ContextoRecepcao& ctx, const TravaPedidos& t, std::span<const uint8_t> msg,
                    SessaoPdv& sessao);

// `GuardaMsgPinPad`: a request kept for the PIN-pad monitor: 0 stored, 1 refused. Today
// every request is refused (no monitor is linked).
int GuardaMsgPinPad(std::span<const uint8_t> msg);
