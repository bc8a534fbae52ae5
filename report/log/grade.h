// The listing grid's rows as the report program numbers them: rows 0 and 1 hold the
// titles, records start at row 2. A row holds a cell for every field's column, also the
// columns beyond the shown ones (fields left out of the layout), so nothing is ever
// written outside the table; the view shows the first ColCount cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class CorLinha { Branca, Amarela, Prateada };

// A row's cells lie back to back in one string, the ends of the cells of every row in one
// array: a string per cell made a listing of 90,000 rows about 1 KB a row, and the
// process's first listing spent most of its time in page faults for that memory.
struct TabelaGrade {
  int ColCount = 0;       // shown columns
  int LarguraLinha = 0;   // cells per row (>= ColCount); rows take it when the table is
                          // emptied (Limpa) or was empty
  std::vector<CorLinha> cores;  // one per row
  std::vector<int> larguras;  // pixels per shown column; -1 hidden
  // The log file each row's record was read from, so that a row's record is looked for in
  // its own file (a listing reads several): per row an index into `arquivos` plus one, 0
  // for a row read from no file. Moved with their row like the colours.
  std::vector<uint32_t> origens;
  std::vector<std::string> arquivos;

  int RowCount() const { return static_cast<int>(textos_.size()); }
  // Empties the grid down to `linhas` blank rows (the two title rows by default).
  void Limpa(int linhas = 2);
  // Keeps the first `linhas` rows as they are (blank rows added up to that number).
  void Redimensiona(int linhas);
  // Room for `linhas` rows in all, grown at least twofold, so that a listing of many files
  // never copies the rows over file after file.
  void Reserva(size_t linhas);
  // Appends a blank row and returns its number.
  int NovaLinha();
  // The file a row's record was read from ("" for none).
  void DefineArquivo(int linha, const std::string& caminho);
  std::string ArquivoDaLinha(int linha) const;
  // Writes a cell; a column outside the row (a field without a column) is ignored.
  void Define(int linha, int coluna, std::string_view texto);
  // A copy of a cell's text (empty outside the table).
  std::string Celula(int linha, int coluna) const { return std::string(Vista(linha, coluna)); }
  // A cell's text in place: valid only until the table is next changed.
  std::string_view Vista(int linha, int coluna) const;
  // Rows primeira + i take the row that was primeira + ordem[i] (ordem a permutation of
  // 0..ordem.size()-1); colours move with their row.
  void Permuta(int primeira, std::span<const size_t> ordem);

  bool operator==(const TabelaGrade&) const = default;

 private:
  int largura_ = 0;                  // cells per row of the rows held
  std::vector<std::string> textos_;  // a row's cells back to back
  std::vector<uint32_t> fins_;       // where each cell ends in its row's text, largura_ a row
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
