// The listing grid's row table shown in a QTableView: rows 0 and 1 of the table are the
// two-line column header, the records (row 2 on) the view's rows; only the first
// ColCount cells of a row are shown. Texts are CP1252 in the table.
#pragma once
#include <QAbstractTableModel>

#include "report/log/grade.h"

class ModeloGrade : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ModeloGrade(const TabelaGrade& grade, QObject* pai = nullptr)
      : QAbstractTableModel(pai), grade_(grade) {}

  // The table changed as a whole (new layout or a listing).
  void Recarrega() {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& pai = {}) const override;
  int columnCount(const QModelIndex& pai = {}) const override;
  QVariant data(const QModelIndex& indice, int papel) const override;
  QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

 private:
  const TabelaGrade& grade_;
};
