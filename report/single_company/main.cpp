// Dalbro: the report program of a store with one company, its logs straight in the log
// directory.
#include "report/single_company/edicao_dalbro.h"
#include "report/views/programa_relatorio.h"

int main(int argc, char** argv) { return ExecutaProgramaRelatorio(argc, argv, kEdicaoDalbro); }
