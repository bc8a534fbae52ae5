// The message boxes of the operator programs as Qt message boxes.
#pragma once
#include "qt_comum/dialogos.h"

class QWidget;

class DialogosQt : public Dialogos {
 public:
  // `dono`: the window the boxes are shown over (may be null, and may be set later, once
  // the main form exists).
  explicit DialogosQt(QWidget* dono = nullptr) : dono_(dono) {}
  void DefineDono(QWidget* dono) { dono_ = dono; }
  RespostaDialogo Mensagem(const CaixaMensagem& caixa) override;

 private:
  QWidget* dono_;
};
