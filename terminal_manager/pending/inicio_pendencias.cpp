// Start-up step of the pending-transaction directory.
#include <memory>

#include "terminal_manager/inicio_passos.h"
#include "terminal_manager/lanvek.h"
#include "terminal_manager/pending/pendencias.h"

void IniciaLeituraPendencias(ProcessoLanvek& p) {
  p.pendencias = std::make_unique<LeitorPendencias>(*p.recepcao, *p.modulosPorLinks);
  (void)p.pendencias->Inicia();  // a poller that cannot start is not reported
}
