// Entry of the Hipercard module: the library's main calls ModuleMain.
#include "basico/os2/processo.h"
#include "hipercard_module/modulo.h"

int ModuleMain(int argc, char** argv) { return MardolMain(argc, argv); }
