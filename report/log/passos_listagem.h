// The steps of a listing run below the record loop, which the loop, the drivers and the
// listing engines (sorted listing, summary, tables) share: whether a record is kept, the
// grid's titles and the sort keys, the tables the loop fills, the totals and the
// cancellation checks.
#pragma once
#include <cstdint>
#include <string>

#include "report/log/execucao_listagem.h"

// The record just read (BufferRegistro) is kept by the report-type and selection filters,
// or, while a search is active, by the search alone; its terminal, NSU, amount and time
// are extracted on the way.
bool AvaliaRegistroLog(ExecucaoListagem& ex);
// The record's time lies in the time-interval form's interval.
bool DentroDoHorario(const ExecucaoListagem& ex);

// ---- The grid and the sort keys ---------------------------------------------------------
// The grid's titles and widths from DALBRO.INI; the rows go.
void monta_titulos_grade(ExecucaoListagem& ex);
bool ver_se_grade_vazia(const ExecucaoListagem& ex);
// The checked sort keys, each after "-" ("-Autorizador-Pdv"); "" for none.
std::string ver_se_classifica(const ExecucaoListagem& ex);
bool VerificaSeTemColAutorizador(const ExecucaoListagem& ex);
bool VerificaSeTemColEstadoTrn(const ExecucaoListagem& ex);
bool VerificaSeTemColEmpresa(const ExecucaoListagem& ex);

// ---- Tables the loop fills --------------------------------------------------------------------
void CarregaTabAutorizador(ExecucaoListagem& ex);  // ListBox4
void IncluiProdutoCombo(ExecucaoListagem& ex, const std::string& nome);
// The company combo from the companies the listing noted (TabEmpresasPdv), after each
// file of an edition of one company: emptied to "TODAS" while "TODAS" is chosen; with
// "PDV" ticked in "Classifica Por" each company once (an entry's first 8 characters),
// otherwise every whole entry.
void MontaComboEmpresa(ExecucaoListagem& ex);

// ---- Totals and cancellations ------------------------------------------------------------
// Every running total, the cancellation tables and the network-125 amount.
void ZeraTabCancelamentos(ExecucaoListagem& ex);
// Before each company of an all-companies listing: the company's cancellations are
// checked and kept as a sum; its tables start again. Nothing where one log directory
// holds every company.
void ZeraVariaveisCancelamento(ExecucaoListagem& ex);
void AcumulaTotais(ExecucaoListagem& ex);
void ProcuraCancelamento(ExecucaoListagem& ex);
// After a file: matched cancellations are checked (each once, in its own file). Nothing
// when the grid is empty outside the summary. Where the edition says so, no cancellation
// left counted makes their amount "0".
void trata_totais(ExecucaoListagem& ex);
// The same at the end of a break of the sorted listing (whose totals hold one break):
// the break's cancellation count (entries with an amount), for its "Cancelamentos" line.
int64_t trata_totais_quebra(ExecucaoListagem& ex);
// The panel lines of the report type, and the invalid-records line, in ListBox_totais.
void mostra_totais(ExecucaoListagem& ex);
