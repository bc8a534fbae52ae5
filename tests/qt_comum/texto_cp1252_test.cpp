/*
 * Checks the conversion between CP1252 bytes and QString in both directions, over all 256 byte
 * values and over chosen texts.
 */
#include "qt_comum/texto_cp1252.h"

#include <gtest/gtest.h>

TEST(TextoCp1252, CadaByteIdaEVolta) {
  std::string todos;
  for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
  const QString u = DeCp1252(todos);
  // One UTF-16 unit per byte, including the five that CP1252 leaves undefined.
  ASSERT_EQ(u.size(), 256);
  EXPECT_EQ(ParaCp1252(u), todos);
}

TEST(TextoCp1252, Tabela) {
  struct Caso {
    const char* bytes;
    const char16_t* unicode;
  } casos[] = {
      {"Configura\xE7\xE3o", u"Configuração"},
      {"Relat\xF3rios", u"Relatórios"},
      {"\x80 \x93x\x94 \x85 \x9F", u"€ “x” … Ÿ"},
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(DeCp1252(c.bytes), QString::fromUtf16(c.unicode)) << c.bytes;
    EXPECT_EQ(ParaCp1252(QString::fromUtf16(c.unicode)), c.bytes);
  }
  EXPECT_EQ(ParaCp1252(QString::fromUtf16(u"a\u4E2Db\u0100")), "a?b?")
      << "characters CP1252 cannot hold";
  // The explicit length keeps the NUL; a plain literal would end at "a".
  EXPECT_EQ(DeCp1252(std::string_view("a\0b", 3)).size(), 3);
}
