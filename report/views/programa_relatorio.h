// The report program's main block, shared by both editions: each edition's `main` hands
// over its policy.
#pragma once
#include "report/log/politica_edicao.h"

int ExecutaProgramaRelatorio(int argc, char** argv, const PoliticaEdicao& edicao);
