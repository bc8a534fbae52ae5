// Column layout of the listing grid. DALBRO.INI [TELA] lists the visible fields in display
// order (one key per line); titles and widths come from the built-in table. Every field
// has a grid column index: listed keys take their line number, the others the numbers
// after the last line (beyond the visible grid), so a row always has a cell for every
// field.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "basico/os2/caminho.h"
#include "report/log/politica_edicao.h"

// The 28 fields, in the built-in table's order.
enum IndiceColuna {
  COL_HORA, COL_NOMEPROD, COL_EMPRESA, COL_NSUZELTO, COL_NSUHOST, COL_TRANSACAO,
  COL_ESTADO, COL_CODRESP, COL_CARTAO, COL_VALOR, COL_TERMINAL, COL_CODAUTORIZ,
  COL_TITCOMPLTRN, COL_CODPROCES, COL_NUMPARCELAS, COL_DATALANCA, COL_DOCCANCEL,
  COL_VALORSAQUE, COL_TAXASERVICO, COL_TAXAEMBARQUE, COL_TERMLOGICO, COL_PRODUTO,
  COL_BIT22, COL_ESTAB, COL_CPF_CNPJ, COL_AUTORIZ, COL_VALOR_MIRBELA, COL_INDICE,
  kQtdeColunas
};

// The key text of a field ("COL_HORA").
const char* ChaveColuna(int coluna);
// The 28 built-in entries: key padded with blanks to 16, "=_ ", title (the terminal's
// title is the edition's).
std::array<std::string, kQtdeColunas> TabColunas(const PoliticaEdicao& edicao = kEdicaoQuorvin);

// Width unit of a title (column width in pixels = 4 x unit); 0 for an unknown title.
int define_width_grade(const std::string& titulo, const PoliticaEdicao& edicao = kEdicaoQuorvin);

// The grid set-up of one layout.
struct LayoutGrade {
  std::array<int, kQtdeColunas> coluna;  // grid column of each field
  std::vector<std::string> linhasTela;   // [TELA] lines "key=value", in file order
  int ColCount = 0;                      // shown columns: titles + 1
  std::vector<std::string> titulo0, titulo1;  // the two title rows, ColCount each
  std::vector<int> larguras;                  // pixels; -1 hides the index column
  // Columns a row must hold: the shown ones and every field's index.
  int LarguraLinha() const;
};

// Reads the layout, creating `arquivo` (the configuration directory's DALBRO.ini) with
// the built-in layout when no "DALBRO.INI" exists there in any letter case. Then builds
// the titles (monta_titulos_grade) from the edition's built-in entries.
LayoutGrade monta_titulos_grade(const std::string& diretorioConfig, const PoliticaEdicao& edicao = kEdicaoQuorvin);
