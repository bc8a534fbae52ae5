// The card-expiry policy of the host message builder, on a fixed clock (June 2025).
#include "hipercard_module/host/validade_cartao.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/hipercard_module/iso_util.h"

namespace {

TEST(ValidaValidadeCartao, AnoEMes) {
  iso_teste::RelogioFixo relogio;
  struct Caso {
    const char* aamm;
    int valido;
  };
  const Caso casos[] = {
      {"2506", 1}, {"2505", 0}, {"2512", 1}, {"2412", 0}, {"2601", 1},
      {"2912", 1},  // 1929 lies more than 50 years back: 2029
      {"7412", 1},  // 1974 -> 2074
      {"7512", 0},  // 1975 is exactly 50 years back: stays
      {"9912", 0}, {"25A6", 0}, {"250", 0}, {"", 0},
  };
  for (const auto& k : casos)
    EXPECT_EQ(ValidaValidadeCartao("6062820000000001", k.aamm), k.valido) << k.aamm;
}

// Cards of the exempt ranges and the switch of the environment pass whatever their expiry.
TEST(ValidaValidadeCartao, IsencoesPorBinEPorChave) {
  iso_teste::RelogioFixo relogio;
  EXPECT_EQ(ValidaValidadeCartao("4237820000000001", "2001"), 1);
  EXPECT_EQ(ValidaValidadeCartao("5237820000000001=2001", "2001"), 1);
  EXPECT_EQ(ValidaValidadeCartao("6062820000000001", "2001"), 0);
  setenv(iso_teste::RelogioFixo::kChave, "ativo", 1);
  EXPECT_EQ(ValidaValidadeCartao("6062820000000001", "2001"), 1);
  setenv(iso_teste::RelogioFixo::kChave, "ATIVO", 1);  // exactly "ativo"
  EXPECT_EQ(ValidaValidadeCartao("6062820000000001", "2001"), 0);
}

}  // namespace
