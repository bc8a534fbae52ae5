// The server-address form "&Configura TCP/IP" opens: the operator types the address the
// pending maintenance connects to and confirms; the form writes ParamRel.cfg through the
// engine and stays open until "&Encerra".
#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class Relatorio;

class TfrmConf_Tcpip : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmConf_Tcpip(Relatorio& relatorio, QWidget* pai = nullptr);

  // Each showing: ParamRel.cfg read again into the edit.
  void FormActivate();
  void bt_confirmaClick();
  void bt_encerraClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  Relatorio& rel_;
  QLineEdit* ed_end_tcpip = nullptr;
  QPushButton *bt_confirma = nullptr, *bt_encerra = nullptr;
};
