// Quorvin: the report program of every company's logs. Started by its launcher in
// $ZELTO_ROOT/bin; its directories derive from that working directory.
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

namespace {

// The program's main block: application, title, the main form (the other forms come with
// their reports), the message loop.
int BlocoPrincipal(int argc, char** argv) {
  QApplication app(argc, argv);
  CarregaTraducoesQt();
  QApplication::setApplicationName(DeCp1252("Relat\xF3rios de Transa\xE7\xF5" "es do Zelto Por Empresas"));
  char dir[4096];
  const std::string trabalho = getcwd(dir, sizeof dir) != nullptr ? dir : ".";

  DialogosQt dialogos;
  BombaEventosQt bomba;
  Relatorio relatorio(dialogos, bomba);
  ExecutorProgramasSistema executor;
  Tf_relat f_relat(relatorio, trabalho, executor, ParaCp1252(QCoreApplication::applicationDirPath()));
  dialogos.DefineDono(&f_relat);
  f_relat.FormCreate();
  // Where no window manager maximises it, the form still fits the screen.
  if (const QScreen* tela = f_relat.screen()) f_relat.resize(f_relat.size().boundedTo(tela->availableSize()));
  f_relat.showMaximized();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) { return BlocoPrincipal(argc, argv); }
