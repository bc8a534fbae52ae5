/*
 * Exercises the fixed-buffer text helpers: money, DDMMYY dates, zero-padded numbers, zero and
 * space trimming, and hours as seconds. Most tests walk a table of inputs and expected texts, and
 * name the failing input in the message. Buffers are often filled with a mark beforehand, so that
 * a missing write, a missing terminator or a write past the end shows up. Refused input must
 * return false and leave an empty text, not the old contents.
 */
#include "basico/texto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Texto, FormataValorMonetario) {
  struct Caso {
    const char* digitos;
    const char* texto;
  } casos[] = {
      {"5", "0,05"},
      {"25", "0,25"},
      {"000", "0,00"},
      {"", "0,00"},
      {"125", "1,25"},
      {"12345", "123,45"},
      {"123456", "1.234,56"},
      {"1234567", "12.345,67"},
      {"12345678", "123.456,78"},
      {"00123456789", "1.234.567,89"},
      {"000000000000000000000000000000000000000000105", "1,05"},  // zeros do not count
      {"12345678901234567890123456789012345",
       "123.456.789.012.345.678.901.234.567.890.123,45"},  // 35 digits, the most accepted
  };
  for (const auto& c : casos) {
    // The last two digits are the cents and the rest is grouped in threes: 123456 gives 1.234,56.
    // The 35-digit case is the longest, 46 characters and a terminator, so the buffer needs at
    // least 47 bytes.
    char saida[kTamValorMonetario];
    EXPECT_TRUE(FormataValorMonetario(c.digitos, saida)) << c.digitos;
    EXPECT_STREQ(saida, c.texto) << c.digitos;
  }
}

TEST(Texto, FormataValorMonetarioNuncaPassaDoLimite) {
  // 36 significant digits: refused, empty text.
  char saida[kTamValorMonetario];
  std::memset(saida, 'x', sizeof saida);
  EXPECT_FALSE(FormataValorMonetario("123456789012345678901234567890123456", saida));
  EXPECT_STREQ(saida, "");

  // A capacity one short of the text: refused, and nothing written past it.
  char curto[9 + 1];  // "1.234,56" needs 9 bytes; the guard byte follows
  std::memset(curto, 'x', sizeof curto);
  // The capacity counts the terminator: 8 characters need 9 bytes, so 8 is refused and 9 is just
  // enough.
  EXPECT_FALSE(FormataValorMonetario("123456", curto, 8));
  EXPECT_STREQ(curto, "");
  EXPECT_EQ(curto[8], 'x');
  EXPECT_TRUE(FormataValorMonetario("123456", curto, 9));
  EXPECT_STREQ(curto, "1.234,56");
  EXPECT_EQ(curto[9], 'x');

  // A field taken from a record, without terminator.
  const char registro[] = "000001234599";
  // The view covers the first ten characters, 0000012345, so the trailing 99 stays out of the
  // value.
  EXPECT_TRUE(FormataValorMonetario(std::string_view(registro, 10), saida));
  EXPECT_STREQ(saida, "123,45");
}

TEST(Texto, SomaDiasData) {
  struct Caso {
    const char* data;
    int dias;
    const char* resultado;
  } casos[] = {
      {"280299", 2, "020399"},   {"280200", 1, "290200"},  // "00" is a leap year
      {"311299", 1, "010100"},   {"310100", 29, "290200"}, {"310100", 30, "010300"},
      {"280296", 1, "290296"},   {"280201", 1, "010301"},  {"300499", 1, "010599"},
      {"311299", 0, "311299"},   {"150699", 365, "140600"},  // crosses 29/02/00
      {"010100", 1461, "010104"}, {"290200", 1461, "290204"},
      {"010199", 1461 * 25, "010199"},  // a hundred years later, same text
      {"310299", 0, "030399"},   // a day beyond the month runs on, as designed
      {"010300", -1, "290200"},  {"010100", -1, "311299"},  {"150300", -45, "300100"},
  };
  for (const auto& c : casos) {
    char saida[7];
    // Two-digit years make every fourth year leap, so 1461 days are four years and 25 such cycles
    // return to the same text. Going back 45 days from 150300 takes 15 to reach 290200, 29 more to
    // 310100 and one to 300100.
    EXPECT_TRUE(SomaDiasData(c.data, c.dias, saida)) << c.data << " + " << c.dias;
    EXPECT_STREQ(saida, c.resultado) << c.data << " + " << c.dias;
  }
}

TEST(Texto, SomaDiasDataGrandeIgualADiaADia) {
  // Large counts take a short cut through whole four-year cycles; walking day by day
  // must give the same dates, forwards and backwards.
  for (int sentido : {1, -1}) {
    // 3000 days exceed two cycles of 1461, so both directions cross leap days and go through the
    // short cut more than once.
    char passo[7] = "270298";
    for (int n = 1; n <= 3000; ++n) {
      char proximo[7], direto[7];
      ASSERT_TRUE(SomaDiasData(passo, sentido, proximo));
      std::memcpy(passo, proximo, sizeof passo);
      ASSERT_TRUE(SomaDiasData("270298", sentido * n, direto));
      ASSERT_STREQ(direto, passo) << sentido * n;
    }
  }
}

TEST(Texto, SomaDiasDataRecusaDataInvalida) {
  for (const char* ruim : {"011399", "010099", "000199", "0a0199", "01019"}) {
    // The bad dates are month 13, month 0, day 0, a letter in the month and a text one character
    // short. The prefilled x's prove that a refusal empties the output.
    char saida[7] = "xxxxxx";
    EXPECT_FALSE(SomaDiasData(ruim, 1, saida)) << ruim;
    EXPECT_STREQ(saida, "") << ruim;
  }
}

TEST(Texto, FormataNumeroZeros) {
  struct Caso {
    USHORT valor;
    BYTE largura;
    const char* campo;
  } casos[] = {
      {42, 5, "00042"}, {0, 5, "00000"}, {65535, 5, "65535"}, {7, 1, "7"},
      {65535, 3, "535"},  // more digits than the width: the last ones
      {1234, 2, "34"},    {0, 0, ""},
  };
  for (const auto& c : casos) {
    char buf[12];
    // The marks show where writing stopped: with width 0 even the first byte must stay untouched.
    std::memset(buf, '#', sizeof buf);
    FormataNumeroZeros(c.valor, buf, c.largura);
    EXPECT_EQ(std::string(buf, c.largura), c.campo) << c.valor;
    EXPECT_EQ(buf[c.largura], '#') << "no terminator, nothing past the width";
  }
}

TEST(Texto, ZerosEEspacos) {
  EXPECT_EQ(ContaZerosEsquerda("000", 2), 2);
  EXPECT_EQ(ContaZerosEsquerda("000", 3), 3);
  EXPECT_EQ(ContaZerosEsquerda("0012", 4), 2);
  EXPECT_EQ(ContaZerosEsquerda("1000", 4), 0);
  EXPECT_EQ(ContaZerosEsquerda("00", 9), 2);  // stops at the terminator
  EXPECT_EQ(ContaZerosEsquerda("000", 0), 0);

  EXPECT_EQ(ContaEspacosDireita("ab  ", 4), 2);
  EXPECT_EQ(ContaEspacosDireita("ab  xx", 4), 2);  // counted from character n
  EXPECT_EQ(ContaEspacosDireita("    ", 4), 4);
  EXPECT_EQ(ContaEspacosDireita("a b", 3), 0);

  struct Caso {
    const char* texto;
    USHORT n;
    const char* saida;
  } casos[] = {
      {"000123", 6, "123"}, {"000123", 5, "12"}, {"0000", 4, ""},
      {"00a0", 4, "a0"},    {"120", 3, "120"},   {"007", 20, "7"},
  };
  for (const auto& c : casos) {
    char saida[24];
    // The count limits the source characters read, not those written: 000123 with 5 reads 00012
    // and gives 12. With 20, reading 007 ends at its terminator.
    CopiaSemZerosEsquerda(c.texto, saida, c.n);
    EXPECT_STREQ(saida, c.saida) << c.texto << "/" << c.n;
  }
}

TEST(Texto, HorasESegundos) {
  struct Caso {
    const char* hora;
    ULONG segundos;
  } casos[] = {
      {"00:00:00", 0},        {"01:02:03", 3723}, {"23:59:59", 86399},
      {"1x:00:05", 3605},     {"ab:cd:ef", 0},    {"12", 43200},
  };
  for (const auto& c : casos) {
    // Starting at 99 proves that a zero result was really written. A field stops at its first
    // non-digit and a missing one counts as zero: 1x:00:05 is 3600 + 5, and 12 alone is 12 * 3600.
    ULONG s = 99;
    SegundosDeHora(&s, c.hora);
    EXPECT_EQ(s, c.segundos) << c.hora;
  }

  char t[16];
  FormataHoraSegundos(3723, t);
  EXPECT_STREQ(t, "01:02:03");
  FormataHoraSegundos(86399, t);
  EXPECT_STREQ(t, "23:59:59");
  FormataHoraSegundos(360000, t);
  EXPECT_STREQ(t, "100:00:00");
  // The text 100:00:00 needs ten bytes with its terminator; nine keep only its first eight
  // characters.
  char curto[9];
  FormataHoraSegundos(360000, curto);  // cut, terminated
  EXPECT_STREQ(curto, "100:00:0");
}
