// Helper process for the mirror-log tests (the product root comes from ZELTO_ROOT):
//   aux_espelho anexa N LETRA      N short records of 100 bytes of LETRA, network 125
//   aux_espelho limite BYTES       one short record while the process may not grow a file
//                                  past BYTES (every write is cut short), audit open
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basico/audit.h"
#include "basico/espelho.h"
#include "basico/monitor.h"

namespace {
void SemPausa(ULONG) {}
}  // namespace

int ModuleMain(int argc, char** argv) {
  if (argc < 3) return 2;
  DefineNomePrograma("Lanvek");
  const std::string modo = argv[1];
  if (modo == "anexa" && argc >= 4) {
    const int n = std::atoi(argv[2]);
    const std::string dados(100, argv[3][0]);
    for (int i = 0; i < n; ++i) GravaEspelhoRede(1, 513, nullptr, dados.data(), dados.size(), 125);
    return 0;
  }
  if (modo == "limite") {
    AbreAudit();
    DefinePausaEspelho(SemPausa);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending us
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = std::strtoul(argv[2], nullptr, 10);
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
    const std::string dados(100, 'Z');
    GravaEspelho(1, 512, nullptr, dados.data(), dados.size());
    return 0;
  }
  return 2;
}
