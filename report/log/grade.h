// The listing grid's rows as the report program numbers them: rows 0 and 1 hold the
// titles, records start at row 2. A row holds a cell for every field's column, also the
// columns beyond the shown ones (fields left out of the layout), so nothing is ever
// written outside the table; the view shows the first ColCount cells.
#pragma once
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
