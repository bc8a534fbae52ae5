/*
 * Brings up the module links at service start, completing the settings before the first link runs.
 */
#include "terminal_manager/links/conecta_modulos.h"

#include <vector>

#include "terminal_manager/links/links_modulo.h"
#include "terminal_manager/links/queda_modulo.h"

namespace {

// Networks whose modules speak interface 2.00 or later whatever comunic.cnf says.
constexpr int kRedesInterface2[] = {99, 110, 112, 124, 139, 149, 161};

}  // namespace

int ConectaModulos(ContextoModulos& ctx, ConfigLanvek& cfg) {
  const std::vector<int> links = MapeiaRedesModulos(cfg, ctx.TabRedeModulo());
  for (int n = 1; n < kNumRedes; ++n) {
    // Only a network that is its own module goes on; one served by another module gets no settings
    // here.
    if (ctx.ModuloDaRede(n) != n) continue;
    if (n == 23 || n == 58 || n == 28 || n == 29) LeParametrosRede(cfg, n);
    for (int r : kRedesInterface2)
      if (n == r) cfg.ModuloInterface2[static_cast<size_t>(n)] = true;
  }
  for (int m : links) IniciaLinkModulo(ctx, m);
  // With no links there is nothing to watch.
  if (!links.empty()) (void)IniciaVigiaModulos(ctx);
  return 1;
}

