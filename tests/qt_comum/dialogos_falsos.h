// A recording fake of the message boxes for form tests. The test scripts the boxes it
// expects, in order, with the answer to give; a box that was not scripted, or that
// differs from the next scripted one, fails the test (and gets the answer of a box closed
// without a button). Boxes scripted but never shown fail the test when the fake goes.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "qt_comum/dialogos.h"

class DialogosFalsos : public Dialogos {
 public:
  ~DialogosFalsos() override;

  // The next box expected: every field must match.
  void Espera(const CaixaMensagem& caixa, RespostaDialogo resposta);
  void Espera(const std::string& titulo, const std::string& texto, IconeDialogo icone,
              BotoesDialogo botoes, RespostaDialogo resposta);

  RespostaDialogo Mensagem(const CaixaMensagem& caixa) override;

  const std::vector<CaixaMensagem>& mostradas() const { return mostradas_; }
  bool TodasMostradas() const { return roteiro_.empty(); }

 private:
  struct Esperada {
    CaixaMensagem caixa;
    RespostaDialogo resposta;
  };
  std::deque<Esperada> roteiro_;
  std::vector<CaixaMensagem> mostradas_;
};

// Readable form of a box for test messages.
std::string DescreveCaixa(const CaixaMensagem& caixa);
