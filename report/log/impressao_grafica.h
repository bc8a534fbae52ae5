// "Para Impressora": the report on screen drawn on a graphic printer, page by page. What
// a page holds and when one begins is decided here, over a small printer interface; the
// form gives it a QPrinter (or a PDF file), the tests a recording fake.
//
// A listing wider than 12 layout columns is printed in passes of 12 columns, each pass a
// print job of its own with its own page headers (two stacks of pages for 13 to 24
// columns, three beyond). Every pass prints its own columns: a line is cut at the start
// of columns 13, 25, 37 ... The page count the operator confirms is what the job will
// print, every pass included: it is counted by running the same print on a printer that
// only counts.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "report/log/execucao_listagem.h"
#include "report/log/linhas_relatorio.h"

// The printer the report is drawn on. Texts are CP1252 bytes without line end; line n of
// a page is drawn at x = kXImpressora, y = kAlturaLinhaImpressora x n printer pixels.
// Each call returns false when the printer failed.
class Impressora {
 public:
  virtual ~Impressora() = default;
  virtual bool IniciaTrabalho() = 0;  // a print job begins; its first page is open
  virtual bool NovaPagina() = 0;      // the page is ejected, a new one is open
  virtual bool DesenhaLinha(int linha, std::string_view texto) = 0;
  virtual bool EncerraTrabalho() = 0;  // the job goes to the printer
};

inline constexpr int kXImpressora = 10;
inline constexpr int kTamanhoFonteImpressora = 8;  // "Courier New", in points
inline constexpr int kAlturaLinhaImpressora = kTamanhoFonteImpressora + 80;
inline constexpr int kColunasPorPasse = 12;

// Passes of a listing: its layout columns (the hidden index column included) per 12, a
// remainder adding one; at least one.
int QtdePassesImpressao(const LayoutGrade& layout);

// The slice of `linha` (its CR LF left out) that pass `passe` (1 upwards) prints.
// `inicios` holds the 1-based positions where columns 13, 25, 37 ... start (the blank
// before each): pass 1 prints the characters before the first, pass p those from the
// (p-1)th up to the pth, the last pass the rest of the line. No position: the whole line.
std::string FatiaDaLinha(std::string_view linha, const std::vector<size_t>& inicios, int passe);

// A grid row as printed: per column a blank and `formata_coluna`'s text (which ends with
// a blank); `inicios` gets where columns 13, 25 ... start in it.
std::string LinhaImpressaoGrade(const ExecucaoListagem& ex, int linha, std::vector<size_t>& inicios);

// The column headings of the grid listing (grid rows 0 and 1, as LinhaImpressaoGrade
// builds a row, and the underline); `tamanhoLinha` gets TamanhoLinhaTmp (the line, one
// blank, CR LF).
TitulosColunas monta_cabecalho_impressao(const ExecucaoListagem& ex, size_t& tamanhoLinha);

// The three prints. Each returns false when the printer failed somewhere.
// The grid listing and (after pass 1's rows) the totals panel; a job per pass.
bool imprime_grade(const ExecucaoListagem& ex, const DadosCabecalho& d, Impressora& impressora);
// The sorted listing's display file; a job per pass. Nothing when the file is missing.
bool imprime_arquivo(const ExecucaoListagem& ex, const DadosCabecalho& d, Impressora& impressora);
// The sales summary's lines (cut to 132 characters), a page per company block, in the
// job the caller began. Stops at the first line that failed; true when the last line was
// printed.
bool direciona_resumo_para_impressora(const ExecucaoListagem& ex, const DadosCabecalho& d, Impressora& impressora);

// Whether there is anything to print: the summary's lines (report type 9) or the grid's
// rows.
bool HaDadosParaImpressao(const ExecucaoListagem& ex);
// The report on screen: the summary in one job, or the sorted file (sort keys chosen) or
// the grid. False when the printer failed.
bool ImprimeRelatorio(const ExecucaoListagem& ex, const DadosCabecalho& d, Impressora& impressora);
// The pages ImprimeRelatorio prints, every pass and job together.
int QtdePaginasImpressao(const ExecucaoListagem& ex);
// The pages of the sorted file's print (every pass); 0 when the file is missing.
int calcula_qtd_paginas(const ExecucaoListagem& ex);
// "Total de páginas a imprimir : N . Confirma impressão do relatório?"
std::string TextoConfirmaImpressao(int paginas);
// The page count (QtdePaginasImpressao) asked of the operator, Yes or No, under the
// edition's caption; true on Yes.
bool ConfirmaImpressao(ExecucaoListagem& ex);
// After a summary printed to its last line (the edition's caption).
inline constexpr char kImpressaoConcluida[] = "Impress\xE3o conclu\xED" "da.";
