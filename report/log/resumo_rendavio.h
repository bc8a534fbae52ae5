// The loyalty-product summary: how many rows of a listing carry each product of the
// Rendavio loyalty programme (the listing's "Produto"/"Rendavio" column). The summary is
// rebuilt from the listing every time its window is activated: the listing is sorted by
// the product, equal products are counted run by run, and the listing goes back to
// NSU order.
#pragma once
#include <cstdint>

#include "report/log/grade.h"
#include "report/log/layout_colunas.h"

// The loyalty programme's network.
inline constexpr uint8_t kRedeRendavio = 163;

// True when a shown column of the listing has "Produto" over "Rendavio" in its title
// rows (each without the blanks around it).
bool VerificaSeTemColProdutoRendavio(const TabelaGrade& listagem);

// The summary grid: 2 columns, row 0 the titles, one product a row from row 1.
TabelaGrade NovaGradeRendavio();
// Every cell emptied, two rows left.
void LimpaGradeRendavio(TabelaGrade& resumo);
// Column widths 195 and 250; titles "Qtde Produto", "Produto".
void MontaTituloGradeResRendavio(TabelaGrade& resumo);
// The runs of equal product texts of the listing's column `colProduto` (rows 2 on, as
// they lie; empty cells skipped, texts compared exactly) appended to the summary: count,
// product. The summary then ends with one empty row.
void MostraResumoRendavio(const TabelaGrade& listagem, int colProduto, TabelaGrade& resumo);
// The window's activation: the summary emptied and titled, the listing sorted by its
// product column, counted, and sorted back by its NSU column.
void AtivaResumoRendavio(TabelaGrade& listagem, const LayoutGrade& layout, TabelaGrade& resumo);
