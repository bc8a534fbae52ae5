// The links' start-up: every configured network mapped to its module, each module's link
// started once, then the watcher of their queues (queda_modulo.h).
#pragma once
#include "terminal_manager/config/configuracao.h"

class ContextoModulos;

// Maps every configured network to its module (TabRedeModulo), reads the networks' extra
// settings (LeParametrosRede) into `cfg`, and starts the link of each module once.
// Sets ModuloInterface2 of networks 99, 110, 112, 124, 139, 149 and 161 in `cfg`.
// Returns 1. The service passes its own settings, which the context also reads.
int ConectaModulos(ContextoModulos& ctx, ConfigLanvek& cfg);
