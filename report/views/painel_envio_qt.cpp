#include "report/views/painel_envio_qt.h"

#include <QApplication>
#include <QWidget>

void PainelEnvioQt::MostraEnviando() {
  // The override cursor is a stack: the one under it is the cursor the form had.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++cursoresPostos_;
  if (painel_ != nullptr) {
    painel_->show();
    // The upload holds the GUI thread: the panel must be painted before it starts. No
    // input is taken meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

void PainelEnvioQt::EscondeEnviando() {
  if (painel_ != nullptr) painel_->hide();
  if (cursoresPostos_ > 0) {
    QApplication::restoreOverrideCursor();
    --cursoresPostos_;
  }
}
