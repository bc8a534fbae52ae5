#include "terminal_manager/pinpad/monitor_pinpad.h"

void MensagemPinPad(ContextoRecepcao&, const TravaPedidos&, std::span<const uint8_t>, SessaoPdv&) {}

int GuardaMsgPinPad(std::span<const uint8_t>) { return 1; }
