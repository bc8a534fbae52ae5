// Helper of scripts/consistencia.sh: prints one tab-separated line per record of the
// module's newest day file of every log directory under the product root ("nsu=<NSU>
// estado=<state> funcao=<function code> resposta=<response>"), for the script to set
// against the host's journal. Run from $ZELTO_ROOT/bin, as the module runs. Exit code 0,
// or 3 when the log cannot be defined.
#include <cstdio>
#include <string>

#include "basico/os2/processo.h"
#include "txlog/contexto_log.h"
#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"

int ModuleMain(int, char**) {
  ContextoLog ctx;
  if (DefineEstrLog(ctx, DefinicaoLog{"dat", kTamRegistroLog, kRedeHipercard, 57, 20}) != 0)
    return 3;
  (void)LeTodoLog(ctx, 1, [](RegistroLog& r, std::string_view) {
    if (r.Rede() == kRedeHipercard)
      std::printf("nsu=%s\testado=%d\tfuncao=%d\tresposta=%s\n", r.Texto(kCampoNsu).c_str(),
                  r.Estado(), r.Byte(kCampoCodigoFuncao), r.Texto(kCampoCodigoResposta).c_str());
    return 0;
  });
  return 0;
}
