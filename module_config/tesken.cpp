/*
 * Runs the program from library load to exit code: without the library it shows one box and stops
 * before any form exists.
 */
#include "module_config/tesken.h"

#include <QApplication>

#include "module_config/form_conf.h"
#include "module_config/ligacao_trevalin.h"
#include "module_config/textos_tesken.h"
#include "qt_comum/texto_cp1252.h"

int ExecutaTesken(Dialogos& dialogos, const std::string& dirPrograma, const std::string& dirConfig,
                  const std::function<void(QWidget*)>& aoCriarForm) {
  LigacaoTrevalin trevalin(dialogos);
  if (!trevalin.carrega_trevalin(dirPrograma)) {
    CaixaMensagem c{"FALHA DE SISTEMA", "Trevalin.dll n\xE3o esta dispon\xEDvel.", IconeDialogo::Erro,
                    BotoesDialogo::Ok, true};
    dialogos.Mensagem(c);
    return kSaidaSemTrevalin;
  }
  QApplication::setApplicationName(DeCp1252(kTituloTesken));
  int saida = 0;
  {
    // The form holds a reference to trevalin, so this block destroys it before the unload below.
    TF_CONF form(dialogos, trevalin, dirConfig);
    if (aoCriarForm) aoCriarForm(&form);
    form.show();
    // A form already ended during show() must not enter the event loop.
    if (!form.encerrada()) saida = QApplication::exec();
  }
  trevalin.descarrega_trevalin();
  return saida;
}
