#include "report/views/espera_enlace_qt.h"

#include <QEventLoop>
#include <QTimer>

std::chrono::steady_clock::time_point EsperaEnlaceQt::Agora() {
  return std::chrono::steady_clock::now();
}

bool EsperaEnlaceQt::Dorme(std::chrono::milliseconds tempo) {
  QEventLoop laco;
  QTimer relogio;
  relogio.setSingleShot(true);
  relogio.setTimerType(Qt::PreciseTimer);
  bool esgotou = false;
  QObject::connect(&relogio, &QTimer::timeout, &laco, [&] {
    esgotou = true;
    laco.quit();
  });
  relogio.start(tempo);
  // The loop also ends when the application quits; the wait then stops, else every later
  // sleep would return at once and the wait would spin.
  laco.exec();
  return esgotou;
}
