// The sales summary print-out: the summary blocks, the withdrawal and payment rows and
// the per-key counters of a summary pass turned into the lines of ListBox_RESUMO, which
// the screen shows and printing and report files take as they are. By network, each
// entry's products go under their networks (the names of ListBox4, in byte order); by
// product, in the order they were first met. Entries come in byte order of their keys.
//
// Nothing here ends the list early without saying so: a failure while the lines are built
// leaves a last line telling the summary is incomplete, and so do entries the company
// table had to refuse.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/log/resumo_dados.h"
#include "report/log/tabelas_resumo.h"

// What the print-out reads besides the list it fills.
struct FontesResumo {
  const ResumoVendas& resumo;
  const TabelasResumo& tabelas;
  ClassificaResumo classifica;
  const std::array<std::string, 27>& TitulosResumo;  // column labels, 1..26
  int32_t QtdeRegistrosInvalidos = 0;
};

// The last line of a summary whose lines could not all be built.
inline constexpr const char* kResumoIncompleto = "Resumo incompleto: houve erro ao montar as linhas.";
// The last line of a summary that left out companies the table had no room for.
inline constexpr const char* kResumoExcedeuEmpresas = "Excedeu n\xFAmero de empresas";

// One summary line: nine fields, padded to their widths and never cut ("%-9s", "%-17s",
// "%-10s", "%-10s", "%9s", "%15s", "%12s", "%15s", "%15s"), the whole line cut to 255
// characters; field 4 stays empty when field 3 holds "Garantia".
std::string LinhaResumo(const std::array<std::string_view, 9>& campos);

// Adds one line of the nine texts.
void insere_linha_resumo_PorRede(std::vector<std::string>& ListBox_RESUMO, const std::array<std::string_view, 9>& campos);
void insere_linha_resumo_PorProduto(std::vector<std::string>& ListBox_RESUMO, const std::array<std::string_view, 9>& campos);
// Adds a totals line: the title in field 2, the operation in field 4, the counts in
// fields 5 and 7 (empty when 0), the amounts (digit texts, "-" below zero) money-edited in
// fields 6, 8 and 9.
void formata_linha_resumo_PorRede(std::vector<std::string>& ListBox_RESUMO, std::string_view titulo,
                                  std::string_view operacao, int64_t qtde1, int64_t qtde2, const std::string& valor1,
                                  const std::string& valor2, const std::string& valor3);
void formata_linha_resumo_PorProduto(std::vector<std::string>& ListBox_RESUMO, std::string_view titulo,
                                     std::string_view operacao, int64_t qtde1, int64_t qtde2,
                                     const std::string& valor1, const std::string& valor2, const std::string& valor3);

// Replace ListBox_RESUMO with the summary. By network sorts ListBox4 first, as the list
// of network names stays sorted from then on.
void mostra_resumo_de_vendas_PorRede(const FontesResumo& f, std::vector<std::string>& ListBox4,
                                     std::vector<std::string>& ListBox_RESUMO);
void mostra_resumo_de_vendas_PorProduto(const FontesResumo& f, std::vector<std::string>& ListBox_RESUMO);
