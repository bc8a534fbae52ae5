#include "terminal_manager/lanvek.h"

#include "basico/monitor.h"

int LanvekMain(int, char**) {
  DefineNomePrograma("Lanvek");
  return 0;
}
