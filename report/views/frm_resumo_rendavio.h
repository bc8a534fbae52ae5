// "Resumo de Produtos (Rendavio)": how many rows of the listing carry each loyalty
// product, rebuilt from the listing at every showing (the engine sorts the listing by
// product to count and back by NSU; the main form is told to show its grid again).
#pragma once
#include <QDialog>
#include <functional>

#include "report/log/grade.h"

class QShowEvent;
class QTableWidget;
class Relatorio;

class TfrmResumoProdRendavio : public QDialog {
  Q_OBJECT

 public:
  // `listagemMudou`: the listing's rows moved (the main form shows its grid again).
  TfrmResumoProdRendavio(Relatorio& relatorio, std::function<void()> listagemMudou, QWidget* pai = nullptr);

  void FormActivate();
  const TabelaGrade& Resumo() const { return resumo_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void MostraGrade();

  Relatorio& rel_;
  std::function<void()> listagemMudou_;
  TabelaGrade resumo_;
  QTableWidget* Grade_Resumo_Produto_Rendavio = nullptr;
};
