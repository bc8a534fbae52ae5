/*
 * Checks the conversion between network numbers and two-character codes in both directions,
 * including the refusals. Formata starts from '?' so that a position left unwritten shows up in
 * the comparison.
 */
#include "wire/codigo_rede.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Formata(int numero) {
  char t[3] = {'?', '?', '?'};
  FormataCodigoRede(numero, t);
  return std::string(t, 3);
}

}  // namespace

// Below 100 the code is two decimal digits. From 100 on it is 100 + letter * 36 + second, with A =
// 0 and the second running 0-9 then A-Z: E5 gives 100 + 4 * 36 + 5 = 249.
TEST(CodigoRede, Tabela) {
  struct Caso {
    int numero;
    std::string_view codigo;
  } casos[] = {{0, "00"},   {7, "07"},    {46, "46"},   {99, "99"},  {100, "A0"},
               {105, "A5"}, {109, "A9"},  {110, "AA"},  {135, "AZ"}, {136, "B0"},
               {249, "E5"}, {1035, "ZZ"}};
  for (const auto& c : casos) {
    EXPECT_EQ(Formata(c.numero), std::string(c.codigo) + '\0') << c.numero;
    int lido = -1;
    EXPECT_EQ(LeCodigoRede(c.codigo, lido), 1) << c.codigo;
    EXPECT_EQ(lido, c.numero) << c.codigo;
  }
}

TEST(CodigoRede, IdaEVoltaDeTodosOsNumeros) {
  for (int n = 0; n <= kMaxCodigoRede; ++n) {
    char t[3];
    ASSERT_EQ(FormataCodigoRede(n, t), 1);
    int lido = -1;
    ASSERT_EQ(LeCodigoRede(std::string_view(t, 2), lido), 1) << n;
    EXPECT_EQ(lido, n);
  }
}

// After a leading digit, a letter in second place is dropped: 7A reads as 7, though 7 is written
// as 07.
TEST(CodigoRede, LeituraComDigitoNaFrente) {
  struct Caso {
    std::string_view codigo;
    int numero;
  } casos[] = {{"7A", 7}, {"0Z", 0}, {"9B", 9}, {"07", 7}};
  for (const auto& c : casos) {
    int lido = -1;
    EXPECT_EQ(LeCodigoRede(c.codigo, lido), 1) << c.codigo;
    EXPECT_EQ(lido, c.numero) << c.codigo;
  }
}

TEST(CodigoRede, RecusaCaracteresForaDoAlfabeto) {
  for (std::string_view ruim : {"a0", "0a", " 1", "1 ", "-1", "A", "", "\0\0", "[0"}) {
    // A refused code must leave the output argument as it was.
    int lido = 42;
    EXPECT_EQ(LeCodigoRede(ruim, lido), 0) << ruim;
    EXPECT_EQ(lido, 42) << ruim;
  }
  for (int fora : {-1, -100, 1036, 5000}) EXPECT_EQ(Formata(fora), std::string(3, '\0')) << fora;
}
