// The listing grid's rows as the report program numbers them: rows 0 and 1 hold the
// titles, records start at row 2. A row holds a cell for every field's column, also the
// columns beyond the shown ones (fields left out of the layout), so nothing is ever
// written outside the table; the view shows the first ColCount cells.
#pragma once
#include <span>
#include <string>
#include <vector>

enum class CorLinha { Branca, Amarela, Prateada };

struct TabelaGrade {
  int ColCount = 0;       // shown columns
  int LarguraLinha = 0;   // cells per row (>= ColCount)
  std::vector<std::vector<std::string>> linhas;  // linhas[0], linhas[1]: titles
  std::vector<CorLinha> cores;
  std::vector<int> larguras;  // pixels per shown column; -1 hidden

  int RowCount() const { return static_cast<int>(linhas.size()); }
  // Empties the grid down to its two title rows (blank).
  void Limpa() {
    linhas.assign(2, std::vector<std::string>(static_cast<size_t>(LarguraLinha)));
    cores.assign(2, CorLinha::Branca);
  }
  // Appends a blank row and returns its number.
  int NovaLinha() {
    linhas.emplace_back(static_cast<size_t>(LarguraLinha));
    cores.push_back(CorLinha::Branca);
    return RowCount() - 1;
  }
  // Writes a cell; a column outside the row (a field without a column) is ignored.
  void Define(int linha, int coluna, std::string texto) {
    if (linha < 0 || linha >= RowCount() || coluna < 0 || coluna >= LarguraLinha) return;
    linhas[static_cast<size_t>(linha)][static_cast<size_t>(coluna)] = std::move(texto);
  }
  const std::string& Celula(int linha, int coluna) const {
    static const std::string vazio;
    if (linha < 0 || linha >= RowCount() || coluna < 0 || coluna >= LarguraLinha) return vazio;
    return linhas[static_cast<size_t>(linha)][static_cast<size_t>(coluna)];
  }
};

// Rows counted from row 0 up to the first row whose first cell is empty.
int ContaLinhasGrade(const TabelaGrade& grade);
// Every cell emptied, two (title) rows left.
void LimpaStringGrid(TabelaGrade& grade);
// Every cell emptied, one row left (grids without title rows).
void LimpaAlignGrid(TabelaGrade& grade);
// The sort key of a row: the texts of the listed columns, each without leading and
// trailing blanks, joined in list order; columns at or past ColCount are left out. At
// most 255 bytes (a longer key is cut).
std::string ChaveLinhaGrade(const TabelaGrade& grade, std::span<const int> colunas, int linha);
// Rows primeira..ultima (both included, cut to the table) in ascending byte order of
// their keys, whatever the locale; equal keys keep their order. Cells and colours move
// with their row.
void OrdenaGrade(TabelaGrade& grade, std::span<const int> colunas, int primeira, int ultima);
// Rows primeira..last by the whole text of one cell, in byte order (the title click).
void OrdenaColunaGrade(TabelaGrade& grade, int coluna, int primeira);
