// The record loop of a listing run: one log file from its header to its end, each record
// unmasked, extracted, filtered and listed (a grid row and its totals), then the file's
// totals. It hands the run to the sorted listing, the tables and the summary at their
// steps (ganchos_listagem.h); the filter, grid, table and totals steps it shares with them
// are in passos_listagem.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "report/log/execucao_listagem.h"

// Percent of a log file that one record is (the gauge's step); 0 for a size of 0 or
// below (unknown).
double PassoProgresso(int64_t tamanhoArquivo);

// ---- The loop ----------------------------------------------------------------------------
void Le_Arquivo_de_log(ExecucaoListagem& ex, bool mostra);
void PreparaInsercao(ExecucaoListagem& ex, bool valido);
void insere_registro_na_grade(ExecucaoListagem& ex);
// Pending listing of a past day: state 1 becomes 6 in the file, guarded.
void AtualizaEstadoCancPdv(ExecucaoListagem& ex);
void ReservaLinhas(ExecucaoListagem& ex);  // the grid's room for the rows of the open file

// ---- Card switches -------------------------------------------------------------------------
void LeChavesCartao(ExecucaoListagem& ex);  // the three VerifMascara switches
bool VerifMascaraNumCartaoCentralCard(const ExecucaoListagem& ex);
bool VerifMascaraNumCartaoSysdata(const ExecucaoListagem& ex);
int VerifMascaraNumCartaoHipercard(const ExecucaoListagem& ex);
int LeBlocoFinal(const ExecucaoListagem& ex);  // ZeltoLiberacao.ini; a value that is no integer: 0
bool ComparaPrefixo(std::string_view a, std::string_view b, size_t n);

