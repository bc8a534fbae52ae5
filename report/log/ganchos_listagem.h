// Where the record loop and the listing drivers hand a run to the sorted listing, the
// per-listing tables and the sales summary. Each engine keeps its state in
// `ExecucaoListagem` and fills its own steps, one source file each:
// ganchos_ordenada.cpp (sorted listing), ganchos_resumo.cpp (summary filing),
// ganchos_impressao.cpp (tables and the summary's print-out), ganchos_parcelas.cpp
// (the instalment summary's table).
#pragma once
#include "report/log/execucao_listagem.h"

// ---- Sorted listing (called only while a sort key is checked) ------------------------------
// Before the first file of a file list (PrimeiroArquivo), after it was cleared: the
// temporary listing files, the grid hidden behind the wait panel.
void OrdenadaAntesDoPrimeiroArquivo(ExecucaoListagem& ex);
// After each row PreparaInsercao put in the grid (its last row), before its colour and
// totals: the row into the sort input.
void OrdenadaLinhaInserida(ExecucaoListagem& ex);
// After the listing's last file (BitBtn_ListarClick, once the driver is done: a listing
// of every company or network reads several file lists, all sorted in one pass): sort,
// totals per break, the sorted rows into the grid. Nothing when no sorted listing runs.
void OrdenadaDepoisDoUltimoArquivo(ExecucaoListagem& ex);
// OnClose and before a sorted listing: the temporary listing files go.
void elimina_arqs_txt(ExecucaoListagem& ex);

// ---- Per-listing tables --------------------------------------------------------------------
// Each record the filters kept (every report type), where its terminal joins TabPdv.
void TabelasRegistroMantido(ExecucaoListagem& ex);
// Each record PreparaInsercao lists, beside its authorizer (ListBox4): the company table.
void TabelasRegistroInserido(ExecucaoListagem& ex);
// At the start of every listing (BitBtn_ListarClick): the company/PDV and PDV tables, the
// summary keys and their counters, the summary's figures and its list, all emptied.
void TabelasInicioListagem(ExecucaoListagem& ex);
// After the listing's driver: the summary blocks are freed (their lines stay). Printed
// more than once in a pass (once per file list), they go only once the pass is over.
void ResumoFimListagem(ExecucaoListagem& ex);

// ---- Sales summary (report type 9) -----------------------------------------------------------
// Each record the filters kept whose fields are valid (`valido`), instead of a grid row.
void ResumoRegistroMantido(ExecucaoListagem& ex, bool valido);
// The print-out into ListBox_RESUMO: by the loop after the last file of a one-company
// summary (not ListandoTodas, not the instalment summary), by ExibeTransacoesPendResumo
// after the last company of an all-companies one.
void ImprimeResumo(ExecucaoListagem& ex);

// ---- Instalment summary (every summary pass fills its table) ------------------------------
// The summary's filing hands it each completed credit or debit purchase it files.
GanchoParceladas GanchoTabParceladas(ExecucaoListagem& ex);
// After each log file (every report type): grade_parcelas sorted.
void ParcelasFimArquivo(ExecucaoListagem& ex);
// At the end of each log file, after its summary or totals: where the edition previews
// after every file, the preview (MostraPreviaParcelas) and the export item on.
void ParcelasDepoisDoArquivo(ExecucaoListagem& ex);
// After the listing's driver: whether the form previews the report (PreviaResumoParcelas),
// where the edition previews once a listing.
void ParcelasFimListagem(ExecucaoListagem& ex);
