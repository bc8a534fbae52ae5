// The page-layout form every printing opens first: portrait or landscape. The choice
// outlives the form: the next printing shows both buttons unchecked again, and closing it
// without a click keeps the last choice (or the printer's own orientation when there was
// never one).
#pragma once
#include <QDialog>
#include <QPageLayout>
#include <optional>

class QRadioButton;

class TfrmFormaImpressao : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmFormaImpressao(QWidget* pai = nullptr);

  void FormCreate();
  void FormActivate();
  void RB_RetratoClick();
  void RB_PaisagemClick();

  // Shows the form modally and tells which orientation the printer takes: the last choice
  // ever made, none when the operator never chose.
  std::optional<QPageLayout::Orientation> Escolhe();

  // The last choice; both false until the first click.
  bool Retrato() const { return retrato_; }
  bool Paisagem() const { return paisagem_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool retrato_ = false, paisagem_ = false;
  QRadioButton *RB_Retrato = nullptr, *RB_Paisagem = nullptr;
};
