/*
 * Answers message boxes from a queue instead of showing them: Espera adds at the back, Mensagem
 * compares with the front, and the destructor reports what is left. Failures are non-fatal, so the
 * code under test still gets an answer and carries on.
 */
#include "tests/qt_comum/dialogos_falsos.h"

#include <gtest/gtest.h>

std::string DescreveCaixa(const CaixaMensagem& c) {
  // Both tables are indexed by enum value, so their order must follow IconeDialogo and
  // BotoesDialogo.
  static const char* const kIcones[] = {"nenhum", "informacao", "aviso", "erro", "pergunta"};
  static const char* const kBotoes[] = {"Ok", "OkCancela", "SimNao", "SimNaoCancela"};
  return "[" + c.titulo + "] \"" + c.texto + "\" icone " +
         kIcones[static_cast<int>(c.icone)] + ", botoes " +
         kBotoes[static_cast<int>(c.botoes)] + (c.semJanelaDona ? ", sem dona" : "");
}

DialogosFalsos::~DialogosFalsos() {
  for (const Esperada& e : roteiro_) ADD_FAILURE() << "box never shown: " << DescreveCaixa(e.caixa);
}

void DialogosFalsos::Espera(const CaixaMensagem& caixa, RespostaDialogo resposta) {
  roteiro_.push_back({caixa, resposta});
}

void DialogosFalsos::Espera(const std::string& titulo, const std::string& texto,
                            IconeDialogo icone, BotoesDialogo botoes,
                            RespostaDialogo resposta) {
  CaixaMensagem c;
  c.titulo = titulo;
  c.texto = texto;
  c.icone = icone;
  c.botoes = botoes;
  Espera(c, resposta);
}

RespostaDialogo DialogosFalsos::Mensagem(const CaixaMensagem& caixa) {
  // Recorded before any check, so mostradas() also holds unexpected boxes.
  mostradas_.push_back(caixa);
  auto semBotao = [&] {
    switch (caixa.botoes) {
      case BotoesDialogo::OkCancela:
      case BotoesDialogo::SimNaoCancela: return RespostaDialogo::Cancela;
      case BotoesDialogo::SimNao: return RespostaDialogo::Nao;
      case BotoesDialogo::Ok: break;
    }
    return RespostaDialogo::Ok;
  };
  if (roteiro_.empty()) {
    ADD_FAILURE() << "unexpected box: " << DescreveCaixa(caixa);
    return semBotao();
  }
  Esperada e = roteiro_.front();
  // Taken off even when it differs, so the next box is compared with the next scripted one.
  roteiro_.pop_front();
  const CaixaMensagem& x = e.caixa;
  if (x.titulo != caixa.titulo || x.texto != caixa.texto || x.icone != caixa.icone ||
      x.botoes != caixa.botoes || x.semJanelaDona != caixa.semJanelaDona) {
    ADD_FAILURE() << "box shown: " << DescreveCaixa(caixa)
                  << "\nbox expected: " << DescreveCaixa(x);
    return semBotao();
  }
  return e.resposta;
}
