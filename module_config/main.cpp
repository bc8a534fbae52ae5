// tesken: the Hipercard module's configuration program.
#include <QApplication>

#include "basico/os2/caminho.h"
#include "module_config/ligacao_trevalin.h"
#include "module_config/tesken.h"
#include "qt_comum/dialogos_qt.h"
#include "qt_comum/traducoes_qt.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  CarregaTraducoesQt();  // also the buttons of Trevalin.dll's dialog, shown in this program
  DialogosQt dialogos;
  return ExecutaTesken(dialogos, DiretorioDoPrograma(), ResolveCaminho("\\zelto\\config"),
                       [&](QWidget* form) { dialogos.DefineDono(form); });
}
