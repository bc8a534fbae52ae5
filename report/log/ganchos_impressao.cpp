// The per-listing tables and the summary's print-out (nothing yet).
#include "report/log/ganchos_listagem.h"

void TabelasRegistroMantido(ExecucaoListagem&) {}
void TabelasRegistroInserido(ExecucaoListagem&) {}
void ImprimeResumo(ExecucaoListagem&) {}
