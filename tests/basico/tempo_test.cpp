/*
 * Checks the replaceable clock behind the date, time and text functions, and the monotonic
 * counter. The fixture's tests share one global second count: SetUp installs a function that
 * returns it, Ajusta sets it from a local date, and the functions under test must then report that
 * moment. TearDown goes back to the system clock, which the plain Relogio tests read.
 */
#include "tests/comum/relogio_util.h"
#include "basico/os2/tempo.h"

#include <gtest/gtest.h>

#include "basico/os2/processo.h"
#include "basico/texto.h"

namespace {

time_t g_agora = 0;
time_t RelogioDeTeste() { return g_agora; }

// Moves the clock to a local date and time; undone at the end of each test.
class RelogioInjetado : public ::testing::Test {
 protected:
  void SetUp() override { DefineRelogioZelto(RelogioDeTeste); }
  // A null source brings back the system clock; without this a later test would read a frozen
  // time.
  void TearDown() override { DefineRelogioZelto(nullptr); }
  static void Ajusta(int ano, int mes, int dia, int h, int m, int s) {
    g_agora = HoraLocalTeste(ano, mes, dia, h, m, s);
  }
};

}  // namespace

TEST_F(RelogioInjetado, DosGetDateTimeSegueORelogio) {
  Ajusta(2024, 2, 29, 5, 59, 58);
  DATETIME dt{};
  ASSERT_EQ(DosGetDateTime(&dt), 0u);
  EXPECT_EQ(dt.hours, 5);
  EXPECT_EQ(dt.minutes, 59);
  EXPECT_EQ(dt.seconds, 58);
  EXPECT_EQ(dt.hundredths, 0);
  EXPECT_EQ(dt.day, 29);
  EXPECT_EQ(dt.month, 2);
  EXPECT_EQ(dt.year, 2024);
  EXPECT_EQ(dt.timezone, 0);
  EXPECT_EQ(dt.weekday, 4);  // Thursday

  Ajusta(2024, 12, 31, 23, 59, 59);
  g_agora += 1;  // the record follows the clock across the year
  ASSERT_EQ(DosGetDateTime(&dt), 0u);
  EXPECT_EQ(dt.year, 2025);
  EXPECT_EQ(dt.month, 1);
  EXPECT_EQ(dt.day, 1);
  EXPECT_EQ(dt.hours, 0);
  EXPECT_EQ(dt.weekday, 3);  // Wednesday
}

TEST_F(RelogioInjetado, DataEHoraEmTexto) {
  Ajusta(2023, 7, 4, 6, 5, 9);
  char mmdd[5], hhmmss[7];
  ObtemDataMMDD(mmdd);
  ObtemHoraHHMMSS(hhmmss);
  EXPECT_STREQ(mmdd, "0704");
  EXPECT_STREQ(hhmmss, "060509");

  std::tm t{};
  ASSERT_TRUE(HoraLocalAgora(t));
  EXPECT_EQ(t.tm_hour, 6);
  EXPECT_EQ(AgoraZelto(), g_agora);
}

TEST(Relogio, SemFonteUsaORelogioDoSistema) {
  DefineRelogioZelto(nullptr);
  // The reading is bracketed by two calls to time, since the second may tick between them.
  time_t antes = time(nullptr);
  time_t agora = AgoraZelto();
  EXPECT_GE(agora, antes);
  EXPECT_LE(agora, time(nullptr));
  DATETIME dt{};
  EXPECT_EQ(DosGetDateTime(&dt), 0u);
  EXPECT_EQ(DosGetDateTime(nullptr), 1u);
}

TEST(Relogio, MonotonicoAvancaComAEspera) {
  int64_t a = RelogioMonotonicoMs();
  DosSleep(30);
  int64_t b = RelogioMonotonicoMs();
  // Only a lower bound is checked: a sleep may last longer than asked on a busy machine.
  EXPECT_GE(b - a, 30);
}
