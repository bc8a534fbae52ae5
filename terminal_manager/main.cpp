// Entry of the terminal manager: the library's main calls ModuleMain.
#include "basico/os2/processo.h"
#include "terminal_manager/lanvek.h"

int ModuleMain(int argc, char** argv) { return LanvekMain(argc, argv); }
