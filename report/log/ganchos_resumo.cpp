// The sales summary's filing of a record (nothing yet: the summary lists nothing).
#include "report/log/ganchos_listagem.h"

void ResumoRegistroMantido(ExecucaoListagem&, bool) {}
