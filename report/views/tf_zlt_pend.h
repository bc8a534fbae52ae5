// The pending maintenance's choice form "Manutenção de pendências": settle the chosen
// transaction here ("&Efetua local"), cancel it ("&Cancela local"), or give up
// ("&Desiste", also closing the form). Each of the first two asks for a Yes first.
#pragma once
#include <QDialog>

class Dialogos;
class QPushButton;

class TF_zlt_pend : public QDialog {
  Q_OBJECT

 public:
  TF_zlt_pend(Dialogos& dialogos, QWidget* pai = nullptr);

  // Placed at Top 188, Left 152; both choices cleared; the focus on "&Desiste".
  void FormActivate();
  void btoklcClick();
  void btcblcClick();
  void desisteClick();

  bool OpcaoEfetuaLocal = false, OpcaoCancelaLocal = false;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // The Yes/No box; true for Yes.
  bool Confirma(const char* texto);

  Dialogos& dialogos_;
  QPushButton *btoklc = nullptr, *btcblc = nullptr, *desiste = nullptr;
};
