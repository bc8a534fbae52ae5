// Helper process of the two-writer test of the transaction log. Arguments: company,
// MMDD, writer number (1-9), number of records. Waits for the file tmp/partida under the
// product root so that both writers start together, then appends the records; each
// carries its writer in the terminal code and its sequence in the amount and the card.
// Exit code 0, or 2-5 on a failure (the reason on stderr).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basico/monitor.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/processo.h"
#include "txlog/contexto_log.h"
#include "txlog/escritor_log.h"
#include "txlog/registro_log.h"

int ModuleMain(int argc, char** argv) {
  if (argc != 5) return 2;
  DefineNomePrograma("Mardol");
  const std::string empresa = argv[1], mmdd = argv[2], escritor = argv[3];
  const int quantidade = std::atoi(argv[4]);

  ContextoLog ctx;
  if (DefineEstrLog(ctx, DefinicaoLog{"dat", 214, 51, 57, 20}) != 0) return 3;
  for (int espera = 0; ExisteArquivo("\\zelto\\tmp\\partida") == 0; ++espera) {
    if (espera > 30000) return 4;
    DosSleep(1);
  }
  for (int i = 0; i < quantidade; ++i) {
    RegistroLog r;
    r.DefineTexto(kCampoTerminal, "ESCR000" + escritor);
    r.DefineByte(kCampoEstado, kEstadoEnviadoHost);
    r.DefineTexto(kCampoValor, std::to_string(i));
    char cartao[24];
    std::snprintf(cartao, sizeof cartao, "606282%s%09d", escritor.c_str(), i);
    r.DefineTexto(kCampoCartao, cartao);
    r.DefineByte(kCampoRede, kRedeHipercard);
    const int rc = GravaLog(ctx, empresa, r, mmdd, {{2, r.Campo(kCampoNsu)}});
    if (rc != 0) {
      std::fprintf(stderr, "GravaLog %d\n", rc);
      return 5;
    }
    // A pause now and then lets the other writer in between, so the two really share
    // the file instead of writing it in long turns.
    if (i % 3 == 0) DosSleep(1);
  }
  return 0;
}
