/*
 * Answers the grid view straight from the engine's table on every call and keeps no copy of it.
 * View row r is table row r + 2, so the first record, view row 0, is read from table row 2.
 */
#include "report/views/modelo_grade.h"

#include <QBrush>
#include <QColor>

#include "qt_comum/texto_cp1252.h"

int ModeloGrade::rowCount(const QModelIndex& pai) const {
  return pai.isValid() ? 0 : std::max(0, grade_.RowCount() - 2);
}

int ModeloGrade::columnCount(const QModelIndex& pai) const {
  return pai.isValid() ? 0 : grade_.ColCount;
}

QVariant ModeloGrade::data(const QModelIndex& indice, int papel) const {
  if (!indice.isValid()) return {};
  const int linha = indice.row() + 2;
  if (papel == Qt::DisplayRole) return DeCp1252(grade_.Vista(linha, indice.column()));
  // The row is checked against RowCount() before it indexes `cores`; any other role ends in the
  // empty QVariant below.
  if (papel == Qt::BackgroundRole && linha < grade_.RowCount()) {
    switch (grade_.cores[static_cast<size_t>(linha)]) {
      case CorLinha::Amarela: return QBrush(Qt::yellow);
      case CorLinha::Prateada: return QBrush(QColor(0xC0, 0xC0, 0xC0));
      case CorLinha::Branca: return QBrush(Qt::white);
    }
  }
  return {};
}

QVariant ModeloGrade::headerData(int secao, Qt::Orientation orientacao, int papel) const {
  if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole) return {};
  return DeCp1252(grade_.Vista(0, secao)) + "\n" + DeCp1252(grade_.Vista(1, secao));
}
