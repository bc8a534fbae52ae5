// Message boxes of the operator programs. Every box the programs show goes through this
// interface, so that a test can read its caption, text, icon and buttons and answer it.
// Texts are CP1252 bytes, as the programs keep them; the implementation converts them at
// the widget edge.
#pragma once
#include <string>

enum class IconeDialogo { Nenhum, Informacao, Aviso, Erro, Pergunta };
enum class BotoesDialogo { Ok, OkCancela, SimNao, SimNaoCancela };
enum class RespostaDialogo { Ok, Cancela, Sim, Nao };

// One modal box. `semJanelaDona`: shown on its own, not over the program's main window
// (the library failures at start-up, before or without the main window).
struct CaixaMensagem {
  std::string titulo;  // caption, CP1252
  std::string texto;   // CP1252; "\n" breaks lines
  IconeDialogo icone = IconeDialogo::Nenhum;
  BotoesDialogo botoes = BotoesDialogo::Ok;
  bool semJanelaDona = false;
};

class Dialogos {
 public:
  virtual ~Dialogos() = default;
  // Shows the box modally and returns the button answered. Closing the box without a
  // button gives Cancela when there is one, else Nao for Yes/No boxes, else Ok.
  virtual RespostaDialogo Mensagem(const CaixaMensagem& caixa) = 0;
};
