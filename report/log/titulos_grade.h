// The listing grid's title click: the two title rows of a column name the field the rows
// are sorted by. Titles changed in DALBRO.INI, the index column and the terminal column
// (whose built-in title is spelled "Idendific." while the click expects "Identific.")
// name no field: such a click leaves the grid alone.
#pragma once
#include <string>

#include "report/log/grade.h"
#include "report/log/layout_colunas.h"

// The field (COL_*) a joined title names; -1 for none.
int CampoDoTitulo(const std::string& titulo);

// Sorts the records (row 2 on) by the field titled in grid column `coluna`, by the whole
// cell text in byte order (money and dates therefore sort as text). False when the
// column names no field and nothing moved.
bool OrdenaPeloTitulo(TabelaGrade& grade, const LayoutGrade& layout, int coluna);
