// Quorvin: the report program of every company's logs.
#include "report/views/programa_relatorio.h"

int main(int argc, char** argv) { return ExecutaProgramaRelatorio(argc, argv, kEdicaoQuorvin); }
