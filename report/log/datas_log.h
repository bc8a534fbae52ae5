// The log dates of a company and the opening of a day's log file, for one listing run:
// the date combo from the day files' names, the chosen date and network to a file name,
// the product check, the open with its header check and retries.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report/log/execucao_listagem.h"

// The day files a company's directory offers for its dates.
inline constexpr char kMascaraArquivosLog[] = "log_*.dat;log_*.0*;log_*.1*;log_*.pol";

// Names of the files in `diretorio` matching a ';'-separated mask (without letter case),
// in name order, each once.
std::vector<std::string> ListaArquivos(const std::string& diretorio, std::string_view mascara);

// Keeps only log names ("log_MMDD.ext") of a real day of the year of each file's last
// write (dated by `anoDoArquivo`).
std::vector<std::string> Trata_arquivos_da_log(const std::vector<std::string>& nomes,
                                               const std::function<int(const std::string&)>& anoDoArquivo);
// The date, or the same day one year earlier when it lies more than 90 days after today.
std::string AjustaAnoLog(const std::string& data, int ano);

// The date combo of the company shown (`todas`: added to the dates of other companies).
void Carrega_Datas_Log(ExecucaoListagem& ex, bool todas);
// The chosen date and network to ArquivoLogAtual and CaminhoArquivoLog.
bool valida_data_trata_arquivo(ExecucaoListagem& ex, bool mostra);
// A network name to its log extension ("004"), preferring one whose file exists.
std::string det_rede(const ExecucaoListagem& ex, const std::string& nome);
std::string det_redeMP(const ExecucaoListagem& ex, const std::string& nome);
// The product typed is one of the combo's.
bool consistencias(ExecucaoListagem& ex, bool mostra);
// Opens CaminhoArquivoLog (read-only but for the pending listing) and checks its header,
// three attempts 2,000 ms apart.
bool AbreArquivoDeLog(ExecucaoListagem& ex, bool mostra);
// RELZELTO.INI asks for a time interval before each listing.
bool Verifica_Seleciona_horario(const ExecucaoListagem& ex);
// The totals panel erased.
void limpa_totalizacoes(ExecucaoListagem& ex);
