// A module's link found dead, and what the terminals waiting for it then hear.
//
// Every class-1 request written into a module's queue for a session is noted with the
// module, until the module's reply for that terminal comes back. The link is dead as soon
// as the module's request queue has no reader any more: its lock is released (the module
// ended, however it ended), which the watcher `VigiaModulos` sees within a tenth of a
// second, or a write into it failed (envio_modulo.h). Then, at once and under the request
// mutex (`DesligaModulo`): the module is marked disconnected, so the dispatch refuses its
// new requests ("Rede Invalida", S1) without trying to write; its write ends are closed;
// every session still waiting for it gets that same refusal; and the reconnection
// (`SolicitaCarga`) starts, which opens the module's queue again as soon as a new module
// process has made it and asks it for the open companies' tables.
//
// A session is refused only on the connection its request came from: a terminal that
// has since come back on another connection is not sent a reply to an old request.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "terminal_manager/intake/sessoes.h"
#include "terminal_manager/links/espera_modulos.h"

class ContextoModulos;

// The module's request queue still has its reader.
bool FilaModuloViva(int modulo);

// The link of `modulo` is dead (see above). Does nothing when the module is already
// marked disconnected. Request mutex held.
void DesligaModulo(ContextoModulos& ctx, const TravaPedidos& t, int modulo);

// Starts the watcher of the connected modules' queues (one thread for all modules, ended
// by ContextoModulos::Para). False when it cannot start (the links still find a dead
// module at its next failed write).
bool IniciaVigiaModulos(ContextoModulos& ctx);
