// The instalment summary's report (`ResumoParcelas` of the form `TFrmResumo_Parcelas`,
// which is never shown itself): the engine's bands painted with QPainter on a QPrinter at
// 600 dpi, A4 landscape, 10 mm margins, "Courier New"; a page heading on every page.
// Previewed in a QPrintPreviewDialog, from which the operator prints.
#pragma once
#include <QObject>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <memory>
#include <string>
#include <vector>

#include "report/log/grade.h"
#include "report/log/resumo_parcelas.h"

class QPrinter;
class QWidget;

// A printer set as the report wants it: 600 dpi, A4 landscape, margins 10 mm.
void ConfiguraImpressoraParcelas(QPrinter& impressora);

class TFrmResumo_Parcelas : public QObject {
  Q_OBJECT

 public:
  explicit TFrmResumo_Parcelas(QObject* pai = nullptr);
  ~TFrmResumo_Parcelas() override;

  // What the report prints: the table (a copy: the preview paints again later), the log
  // date shown and today's date ("DD/MM/YYYY").
  void Prepara(const TabelaGrade& grade_parcelas, const std::string& dataLog, const std::string& hoje);
  // The preview, window-modal over `pai`; it paints through ResumoParcelasPrint. While
  // an earlier preview is open, that one paints the report again instead.
  QPrintPreviewDialog* ResumoParcelasPreview(QWidget* pai);
  // One run of the report on the printer: every page. The bands of the run are kept.
  void ResumoParcelasPrint(QPrinter* impressora);

  const std::vector<BandaParcelas>& Bandas() const { return bandas_; }
  int Paginas() const { return paginas_; }

 private:
  RelatorioParcelas relatorio_;
  TabelaGrade grade_;
  std::string dataLog_, hoje_;
  std::vector<BandaParcelas> bandas_;
  int paginas_ = 0;
  std::unique_ptr<QPrinter> impressora_;
  QPointer<QPrintPreviewDialog> previa_;
};
