// TF_about: the About form ("Sobre o produto"); any key closes it.
#pragma once
#include <QDialog>

#include <string>

class QLabel;

class TF_about : public QDialog {
 public:
  explicit TF_about(QWidget* dono = nullptr);
  // FormActivate: the titles from the application title.
  void FormActivate(const std::string& titulo_aplicacao);

  QLabel* lbl_titulo;
  QLabel* lbl_sombra;
  QLabel* lbl_titulo2;
  QLabel* lbl_sombra2;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};
