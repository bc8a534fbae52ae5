// The listing drivers: which log files of which companies and networks one "&Listar"
// reads, each handed to the record loop with its file-list flags; the network combo of
// the day's logs.
#pragma once
#include <string>

#include "report/log/execucao_listagem.h"

// The files of one company matching `mascara`, in name order, each read by the loop;
// `regraVisa`: the network-125 log read after the network-4 one when the network combo
// says VISA.
void LeArquivosEmpresa(ExecucaoListagem& ex, const std::string& empresa, const std::string& mascara,
                       bool regraVisa);
// The day's general and .pol logs (and the chosen network's) of one company or all.
void ExibeTransacoes(ExecucaoListagem& ex);
// One company's logs network by network (the general ones once).
void ListaRedesEmpresa(ExecucaoListagem& ex, const std::string& empresa, bool regraVisa);
// Every network's logs of one company or all.
void ExibeTransacoesPorRede(ExecucaoListagem& ex);
// The pending (8) and summary (9) listings of one company or all, without the network
// combo: nothing listed yet (they come with their reports).
void ExibeTransacoesPendResumo(ExecucaoListagem& ex);
// The networks of the chosen day's logs into cb_redes (pnl_redes shown when known ones).
void Detecta_REDES(ExecucaoListagem& ex);

// The grid back to its titles before a listing; the totals panel and gauge emptied.
void limpa_grade(ExecucaoListagem& ex);
// cb_ident_pdv from the terminals the listing met, "TODOS" shown.
void MontaComboPdv(ExecucaoListagem& ex);
// After each log file of the single-company edition: with "TODAS" and "TODOS" shown, the
// company and PDV combos offer what the listing met so far.
void CombosDepoisDoArquivo(ExecucaoListagem& ex);
bool ExisteEmpresaCombo(const ExecucaoListagem& ex, const std::string& codigo);
void converte_empresa_maiusculas(ExecucaoListagem& ex);
void converte_pdv_maiusculas(ExecucaoListagem& ex);
