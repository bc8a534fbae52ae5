// The server link's sleep in the program: the window's events are served while it sleeps,
// and it lasts its time on the monotonic clock.
#include "report/views/espera_enlace_qt.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

TEST(EsperaEnlaceQt, DormeServindoAJanela) {
  EsperaEnlaceQt espera;
  int servidos = 0;
  QTimer::singleShot(0, [&] { ++servidos; });
  QTimer::singleShot(20, [&] { ++servidos; });
  const auto antes = espera.Agora();
  EXPECT_TRUE(espera.Dorme(std::chrono::milliseconds(200)));
  EXPECT_GE(espera.Agora() - antes, std::chrono::milliseconds(200));
  EXPECT_EQ(servidos, 2);
}

// The program ending during a wait (its last window closed) ends the sleep at once and
// says so: the link must stop waiting, since every later sleep would return at once.
TEST(EsperaEnlaceQt, ProgramaEncerrandoCortaOSono) {
  EsperaEnlaceQt espera;
  bool dormiu = true;
  bool fim = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    dormiu = espera.Dorme(std::chrono::milliseconds(60000));
    fim = true;
  });
  QCoreApplication::exec();
  EXPECT_TRUE(fim);
  EXPECT_FALSE(dormiu);
}
