#include "hipercard_module/modulo.h"

#include "basico/monitor.h"

int MardolMain(int, char**) {
  DefineNomePrograma("Mardol");
  return 0;
}
