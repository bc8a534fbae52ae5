// The start-up steps whose pieces have not landed yet (see inicio_passos.h).
#include "terminal_manager/inicio_passos.h"

#include "basico/monitor.h"
#include "basico/os2/processo.h"
#include "terminal_manager/lanvek.h"

void IniciaLeituraPendencias(ProcessoLanvek&) {}
