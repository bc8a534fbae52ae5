// Helper process for the audit tests: opens the audit file as a service would, writes one
// record, then breaks the mutex rule (a second request by the owner), so the mutex layer's
// crash report goes through the audit writer's hook and the process ends with code 3.
#include <cstdlib>

#include "basico/audit.h"
#include "basico/monitor.h"
#include "basico/os2/semaforo.h"

int ModuleMain(int argc, char** argv) {
  DefineNomePrograma("Mardol");
  if (argc > 1) DefineInstanciaAudit(std::atoi(argv[1]));
  AbreAudit();
  GravaAuditTexto('0', "antes da queda");
  HMTX h = 0;
  if (DosCreateMutexSem(nullptr, &h, 0, 0) != 0) return 10;
  DosRequestMutexSem(h, -1);
  DosRequestMutexSem(h, -1);  // "P2": never returns
  return 11;
}
