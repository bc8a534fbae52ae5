// The log engine's feed to the mirror log: every write (operation 0) and rewrite
// (operation 1) of the day files becomes one long mirror record: A = operation, B = 0,
// C = network, identifiers date (YYYYMMDD), company and NSU, data the 214 bytes as stored
// (card field scrambled). The module sets `ContextoLog::espelho` to it at start.
#pragma once
#include "txlog/contexto_log.h"

void EspelhaRegistroLog(const AlimentacaoEspelho& a);
