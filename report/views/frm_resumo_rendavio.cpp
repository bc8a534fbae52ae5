/*
 * Shows a two-column count table taken from the engine. A showing caused by the program runs
 * FormActivate: AtivaResumoRendavio fills resumo_ from the listing, MostraGrade copies it into the
 * widget, and listagemMudou_ tells the owner. resumo_ stays readable through Resumo between
 * showings.
 */
#include "report/views/frm_resumo_rendavio.h"

#include <algorithm>

#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "qt_comum/texto_cp1252.h"
#include "report/log/relatorio.h"
#include "report/log/resumo_rendavio.h"

TfrmResumoProdRendavio::TfrmResumoProdRendavio(Relatorio& relatorio, std::function<void()> listagemMudou,
                                               QWidget* pai)
    : QDialog(pai, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint),
      rel_(relatorio),
      listagemMudou_(std::move(listagemMudou)),
      resumo_(NovaGradeRendavio()) {
  setObjectName("frmResumoProdRendavio");
  setWindowTitle("Resumo de Produtos (Rendavio)");
  resize(462, 629);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  Grade_Resumo_Produto_Rendavio = new QTableWidget(1, 2);
  Grade_Resumo_Produto_Rendavio->setObjectName("Grade_Resumo_Produto_Rendavio");
  Grade_Resumo_Produto_Rendavio->verticalHeader()->hide();
  Grade_Resumo_Produto_Rendavio->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->addWidget(Grade_Resumo_Produto_Rendavio);
}

void TfrmResumoProdRendavio::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormActivate();
}

void TfrmResumoProdRendavio::FormActivate() {
  AtivaResumoRendavio(rel_.Grade, rel_.Layout, resumo_);
  MostraGrade();
  // The callback is optional: calling an empty std::function would throw.
  if (listagemMudou_) listagemMudou_();
}

void TfrmResumoProdRendavio::MostraGrade() {
  // Row 0 (the titles) is the fixed row: the table's header.
  QTableWidget* g = Grade_Resumo_Produto_Rendavio;
  // clear() drops the header labels along with the cells, so the labels have to be set after it.
  g->clear();
  g->setColumnCount(2);
  g->setHorizontalHeaderLabels({DeCp1252(resumo_.Celula(0, 0)), DeCp1252(resumo_.Celula(0, 1))});
  // Four engine rows give three table rows, and engine row 1 lands in table row 0. max keeps an
  // empty grid from asking for -1 rows.
  g->setRowCount(std::max(resumo_.RowCount() - 1, 0));
  for (int l = 1; l < resumo_.RowCount(); ++l)
    for (int c = 0; c < 2; ++c) g->setItem(l - 1, c, new QTableWidgetItem(DeCp1252(resumo_.Celula(l, c))));
  // There may be fewer than two widths; a column without one keeps its present width.
  for (int c = 0; c < 2 && c < static_cast<int>(resumo_.larguras.size()); ++c)
    g->setColumnWidth(c, resumo_.larguras[static_cast<size_t>(c)]);
}
