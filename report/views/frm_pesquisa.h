// The search form: finds transactions by host NSU, by amount or by a time range, across
// the report types. It keeps its choice in the engine's search as the operator changes
// it (a listing started from the main form meanwhile sees the same search) and starts
// the listing itself through the main form's "&Listar". The search holds until the form
// closes.
#pragma once
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class Relatorio;

class TfrmPesquisa : public QDialog {
  Q_OBJECT

 public:
  // `listar`: a click on the main form's "&Listar".
  TfrmPesquisa(Relatorio& relatorio, std::function<void()> listar, QWidget* pai = nullptr);

  void FormActivate();
  void FormClose();
  void rb_nsuhostClick();
  void rb_valorClick();
  void rb_horarioClick();
  void msk_valorKeyUp();
  // False when a time edit holds no time (the box was shown, the edit emptied).
  bool msk_hora_inicialExit();
  bool msk_hora_finalExit();
  void BitBtn1Click();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Sincroniza();  // the controls -> the engine's search

  Relatorio& rel_;
  std::function<void()> listar_;
  QRadioButton *rb_nsuhost = nullptr, *rb_valor = nullptr, *rb_horario = nullptr;
  QLineEdit *ed_nsuhost = nullptr, *msk_valor = nullptr, *msk_hora_inicial = nullptr,
            *msk_hora_final = nullptr;
  QLabel *lbl_hora_inicial = nullptr, *lbl_hora_final = nullptr;
  QPushButton* BitBtn1 = nullptr;
};
