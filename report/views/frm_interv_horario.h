// The time-interval form "&Listar" shows when RELZELTO.INI asks for one: the operator
// gives the range of times to list, and the form starts the listing through the main
// form's "&Listar". Its edits keep their times until it is shown again.
#pragma once
#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class Relatorio;

// A time edit of the two time forms ("  :  :  " when empty).
QLineEdit* NovaEdicaoHora(const char* nome);
// Leaving a time edit: an empty one gets `vazia`, a time is written "HH:MM:SS" and
// returned; any other text gives the box `invalida`, is emptied and gets the focus back
// (an empty result).
QString ConfereEdicaoHora(Relatorio& relatorio, QLineEdit* edicao, const char* vazia, const char* invalida);
// The focus leaves an edit for another control of the form (not for another window).
bool SaidaDaEdicao(QEvent* evento);

class Tfrm_interv_horario : public QDialog {
  Q_OBJECT

 public:
  // `listar`: a click on the main form's "&Listar".
  Tfrm_interv_horario(Relatorio& relatorio, std::function<void()> listar, QWidget* pai = nullptr);

  void FormActivate();
  // False when the edit holds no time (the box was shown, the edit emptied).
  bool msk_hora_inicialExit();
  bool msk_hora_finalExit();
  void bt_pesquisarClick();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  Relatorio& rel_;
  std::function<void()> listar_;
  QLineEdit *msk_hora_inicial = nullptr, *msk_hora_final = nullptr;
  QPushButton* bt_pesquisar = nullptr;
};
