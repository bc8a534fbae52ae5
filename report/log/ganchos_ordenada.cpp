// The sorted listing's steps in the record loop (nothing yet: no key sorts).
#include "report/log/ganchos_listagem.h"

void OrdenadaAntesDoPrimeiroArquivo(ExecucaoListagem&) {}
void OrdenadaLinhaInserida(ExecucaoListagem&) {}
void OrdenadaDepoisDoUltimoArquivo(ExecucaoListagem&) {}
void elimina_arqs_txt(ExecucaoListagem&) {}
