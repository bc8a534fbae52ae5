/*
 * Runs the text helpers of the report on fixed inputs and compares exact results: text cut out of
 * byte fields, amounts edited with dots and a comma, character checks over a given length, and
 * dates moving between YYYYMMDD keys and DD/MM/YYYY items. Each test stands alone and shares no
 * state with the others.
 */
#include "report/log/textos.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Textos, CampoParaTextoParaNoNulOuNoLimite) {
  uint8_t campo[20];
  std::memset(campo, '7', sizeof campo);
  campo[13] = 0;
  EXPECT_EQ(CampoParaTexto(campo, 14), "7777777777777");
  // The refill removes the zero, so only the size argument can end the text now.
  std::memset(campo, '5', sizeof campo);
  EXPECT_EQ(CampoParaTexto(campo, 14), "5555555555555");
  EXPECT_EQ(CampoParaTexto(campo, 0), "");
  EXPECT_EQ(TextoAte(std::span<const uint8_t>(campo, 3), 10), "555") << "never beyond the field";
}

// Plain digits are cents: 000000012345 loses its zeros and gives 123,45, while 5 is padded to
// 0,05. All zeros give an empty text, and an amount already edited comes back unchanged.
TEST(Textos, EditaValor) {
  struct Caso {
    const char* entrada;
    const char* saida;
  } casos[] = {{"000000012345", "123,45"}, {"1234567", "12.345,67"}, {"5", "0,05"},
               {"100", "1,00"},           {"0000000000000", ""},     {"1.234,56", "1.234,56"},
               {"", ""},                  {"12", "0,12"},            {"123456789", "1.234.567,89"}};
  for (const auto& c : casos) EXPECT_EQ(EditaValor(c.entrada), c.saida) << c.entrada;
}

TEST(Textos, ClassesDeCaracteres) {
  EXPECT_FALSE(SoDigitos("12 3", 4));
  EXPECT_TRUE(SoDigitos("12 3", 2));
  EXPECT_TRUE(SoDigitos("", 5));
  EXPECT_TRUE(SoLetrasDigitos("Ab 9", 4));
  EXPECT_FALSE(SoLetrasDigitos("A_9", 3));
  EXPECT_TRUE(SoCaracteresIdentificador("PDV_01", 6));
  EXPECT_FALSE(SoCaracteresIdentificador("PDV 01", 6));
  EXPECT_TRUE(SoDigitosOuAsterisco("411111******1111", 16));
  EXPECT_FALSE(SoLetrasDigitos("a\xE7", 2)) << "only ASCII letters";
  EXPECT_TRUE(TextoNulo(std::string(9, '\0')));
  EXPECT_FALSE(TextoNulo(std::string(8, '\0')));
  std::string s = " 1 .2,3 ";
  RemoveBrancos(s);
  EXPECT_EQ(s, "1.2,3");
  RemovePontoVirgula(s);
  EXPECT_EQ(s, "123");
  EXPECT_TRUE(ComparaDuasString("  cielo ", "CIELO"));
  // The literal is split because a hex escape takes every hex digit after it, and "a1" would be
  // read as part of \xE7.
  EXPECT_EQ(MaiusculasAscii("loja\xE7" "a1"), "LOJA\xE7" "A1");
}

TEST(Textos, CombosDeDatas) {
  std::vector<std::string> itens;
  PreencheComboDatas(itens, {"20261215", "20261215", "20270102", "20251231"});
  EXPECT_EQ(itens, (std::vector<std::string>{"02/01/2027", "15/12/2026", "31/12/2025"}))
      << "two logs of one day give one date; newest first";
  EXPECT_TRUE(ExisteItemCombo(itens, " 15/12/2026 "));
  EXPECT_FALSE(ExisteItemCombo(itens, ""));
  EXPECT_EQ(DataParaChave("29/02/2024"), "20240229");
  EXPECT_EQ(DataParaChave("29/02/2023"), "");
  EXPECT_TRUE(AnoBissexto(2000));
  EXPECT_FALSE(AnoBissexto(1900));
  EXPECT_EQ(DiasDaData(1, 3, 2024) - DiasDaData(28, 2, 2024), 2);
}
