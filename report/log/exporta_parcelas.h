// The instalment report laid out in pages and lines, as the preview paints it and as the
// single-company edition writes it to a text file ("Para Arquivo - Resumo de Trns
// Parceladas"). The pages are made here once, so that the file holds exactly the pages
// the preview shows: a page heading (title and page number, the log date and today,
// the column titles, a rule), then up to kLinhasPaginaParcelas band lines; a group's
// heading below another group on the same page has an empty line above it (at the top
// of a page it has none).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "report/log/execucao_listagem.h"
#include "report/log/resumo_parcelas.h"

// Band lines below the page heading (an empty line above a group heading counts as one).
inline constexpr int kLinhasPaginaParcelas = 36;
// Lines of the page heading: title, dates, empty line, column titles, rule.
inline constexpr int kLinhasCabecalhoParcelas = 5;
// Characters of a text line; the columns below are its character positions.
inline constexpr int kLarguraParcelas = 100;
inline constexpr int kColEmpresaParcelas = 0, kColInstituicaoParcelas = 18, kColTipoTrnParcelas = 50,
                     kColNumParcParcelas = 60, kColQtdeParcelas = 74, kColTotalParcelas = 60;
// "Valor" and the amounts end at the line's end.

// One line of a page's body: a band, or the empty line above a group heading.
struct LinhaPaginaParcelas {
  const BandaParcelas* banda = nullptr;  // nullptr: the empty line
};
using PaginaParcelas = std::vector<LinhaPaginaParcelas>;

// The run's bands in pages; a report without bands still has its first page.
std::vector<PaginaParcelas> PaginasParcelas(const std::vector<BandaParcelas>& bandas);

// The texts of a page heading's lines: `rotuloData` is the report's "Data do Movimento : "
// label, `hoje` today's date ("DD/MM/YYYY").
std::vector<std::string> CabecalhoPaginaParcelas(int pagina, const std::string& rotuloData, const std::string& hoje);
// A band as one text line (without trailing blanks); "" for the empty line.
std::string TextoLinhaParcelas(const LinhaPaginaParcelas& linha);
// Every page's lines, page after page, as the text file holds them.
std::vector<std::string> LinhasTextoParcelas(const std::vector<BandaParcelas>& bandas,
                                             const std::string& rotuloData, const std::string& hoje);

// DiretorioBase + "lst\" + "Log_" + MM + DD + ".prn" of the date shown ("DD/MM/YYYY"),
// resolved below the base directory (an existing "LOG_MMDD.PRN" is the same file).
std::string CaminhoExportaParcelas(const std::string& diretorioBase, const std::string& dataLog);

// The report of the run's grade_parcelas (the log date shown, today) run once more and
// written to CaminhoExportaParcelas as CP1252 text with CR LF line ends, under a
// temporary name (0600) that takes the file's name only when whole. `caminho` gets the
// path. False when anything failed: no file (an earlier one stays) and no message.
bool ExportaResumoParcelas(const ExecucaoListagem& ex, std::string& caminho);
