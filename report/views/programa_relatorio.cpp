#include "report/views/programa_relatorio.h"

#include <QApplication>
#include <QScreen>
#include <unistd.h>

#include <string>

#include "qt_comum/bomba_eventos_qt.h"
#include "qt_comum/dialogos_qt.h"
#include "qt_comum/executor_programas_sistema.h"
#include "qt_comum/texto_cp1252.h"
#include "qt_comum/traducoes_qt.h"
#include "report/log/relatorio.h"
#include "report/views/tf_relat.h"

// The application, its title, the main form (the other forms come with their reports),
// the message loop. Started by its launcher in $ZELTO_ROOT/bin; the directories derive
// from that working directory.
int ExecutaProgramaRelatorio(int argc, char** argv, const PoliticaEdicao& edicao) {
  QApplication app(argc, argv);
  CarregaTraducoesQt();
  QApplication::setApplicationName(DeCp1252(edicao.tituloAplicacao));
  char dir[4096];
  const std::string trabalho = getcwd(dir, sizeof dir) != nullptr ? dir : ".";

  DialogosQt dialogos;
  BombaEventosQt bomba;
  Relatorio relatorio(dialogos, bomba, edicao);
  ExecutorProgramasSistema executor;
  Tf_relat f_relat(relatorio, trabalho, executor, ParaCp1252(QCoreApplication::applicationDirPath()));
  dialogos.DefineDono(&f_relat);
  f_relat.FormCreate();
  // Where no window manager maximises it, the form still fits the screen.
  if (const QScreen* tela = f_relat.screen()) f_relat.resize(f_relat.size().boundedTo(tela->availableSize()));
  f_relat.showMaximized();
  return app.exec();
}
