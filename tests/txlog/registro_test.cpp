/*
 * Pins the byte layout of a log record, the day-file header and the arithmetic between record
 * number, day and NSU, with no file or clock involved. Offsets and expected values are written as
 * literals because other programs read the same bytes, so changing a field constant has to fail
 * here. The NSU cases run each number both ways, from record and day to text and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "txlog/nsu.h"
#include "txlog/registro_log.h"

TEST(TxlogRegistro, CamposCobremORegistroSemSobreposicao) {
  // Every byte of the 214 belongs to at most one field, in offset order, and the fields
  // the other programs read sit where they expect them.
  const CampoLog campos[] = {
      kCampoTerminal, kCampoSufixoTerminal, kCampoNsu, kCampoNsuHost, kCampoEstado,
      kCampoCodigoFuncao, kCampoCodigoProcessamento, kCampoCodigoResposta,
      kCampoDataTransacao, kCampoHoraTransacao, kCampoCartao, kCampoTaxaServico,
      kCampoValor, kCampoValidade, kCampoParcelas, kCampoCodigoAutorizacao, kCampoRede,
      kCampoDataLancamento, kCampoSequenciaPdv, kCampoDocumentoCancelado,
      kCampoCodigoCampo32, kCampoEstabelecimento, kCampoEmpresa, kCampoModoEntrada};
  unsigned fim = 0;
  for (const CampoLog& c : campos) {
    // Each field must start where the one before it ended, which rules out gaps as well as
    // overlaps. A new field belongs in the list at its offset.
    EXPECT_EQ(c.offset, fim) << "campo em " << c.offset;
    fim = c.offset + c.largura;
  }
  EXPECT_EQ(fim, 197u);  // 197-213: zero bytes and the flag
  EXPECT_EQ(kCampoFlag.offset, 209);
  // The scrambled card is a second view of the card's bytes, so it is checked apart from the list.
  EXPECT_EQ(kCampoCartaoEmbaralhado.offset, kCampoCartao.offset);
  EXPECT_EQ(kCampoCartaoEmbaralhado.largura, 20);
}

TEST(TxlogRegistro, TextosTerminamDentroDaLargura) {
  RegistroLog r;
  r.DefineTexto(kCampoTerminal, "PDV00001XYZ");  // cut to 8 characters and NUL
  EXPECT_EQ(r.Texto(kCampoTerminal), "PDV00001");
  EXPECT_EQ(r.Bytes()[8], 0);
  // Byte 9 belongs to the next field and must not be touched by the text that was cut.
  EXPECT_EQ(r.Bytes()[9], 0);

  r.CopiaTexto(kCampoSufixoTerminal, "0123");  // no terminator, cut to the width
  EXPECT_EQ(r.Bytes()[9], '0');
  EXPECT_EQ(r.Bytes()[11], '2');
  EXPECT_EQ(r.Bytes()[12], 0);

  r.DefineTexto(kCampoValor, "1500");
  r.DefineTexto(kCampoValor, "7");  // a shorter text leaves no tail of the older one
  EXPECT_EQ(r.Texto(kCampoValor), "7");
  EXPECT_EQ(r.Bytes()[113], 0);

  r.DefineByte(kCampoEstado, kEstadoEfetuadoAdm);
  r.DefineByte(kCampoRede, kRedeHipercard);
  EXPECT_EQ(r.Bytes()[29], 132);
  EXPECT_EQ(r.Bytes()[140], 51);
}

TEST(TxlogRegistro, Cabecalho) {
  auto c = MontaCabecalhoLog(2012, 2, 5);
  // The literal is split because "\02" would be read as one octal escape, and the length is given
  // because the text contains NULs.
  std::string esperado("05/02/12\0" "0200\0", 14);
  EXPECT_EQ(std::string(c.begin(), c.begin() + 14), esperado);
  for (size_t i = 14; i < kTamRegistroLog; ++i) ASSERT_EQ(c[i], 0) << i;
  EXPECT_TRUE(CabecalhoLogValido(c));

  c[12] = '1';  // "0201": readers only test "020"
  EXPECT_TRUE(CabecalhoLogValido(c));
  c[10] = '3';
  EXPECT_FALSE(CabecalhoLogValido(c));
  // Eleven bytes end before the last character of "020", at index 11.
  EXPECT_FALSE(CabecalhoLogValido(std::span(c).first(11)));
}

TEST(TxlogNsu, GeraEInverte) {
  struct Caso {
    uint32_t registro;
    int dia;
    const char* nsu;
  };
  // Up to 9999 the prefix is the day. Each further 10000 records adds 31 to it: record 15001 on
  // day 5 gives 5 + 31 = 36 and 5001, so 365001. From 30000 on the NSU is the record plus 910000
  // and the day is lost.
  const Caso casos[] = {
      {1, 5, "050001"},     {9999, 5, "059999"},  {10000, 5, "360000"},
      {10000, 1, "320000"}, {25000, 31, "935000"}, {29999, 31, "939999"},
      {30000, 7, "940000"}, {89999, 1, "999999"}, {15001, 5, "365001"},
  };
  for (const Caso& c : casos) {
    std::string nsu;
    ASSERT_EQ(GeraNsu(c.registro, c.dia, nsu), 0) << c.registro;
    EXPECT_EQ(nsu, c.nsu) << c.registro;
    EXPECT_EQ(NumeroRegistroNsu(nsu), static_cast<int32_t>(c.registro)) << nsu;
    if (c.registro < 30000) {
      EXPECT_EQ(DiaDoNsu(nsu), c.dia) << nsu;
    }
  }
}

TEST(TxlogNsu, SemNsuOuTextoInvalido) {
  std::string nsu = "intacto";
  EXPECT_EQ(GeraNsu(90000, 1, nsu), 1);
  EXPECT_EQ(GeraNsu(123456, 1, nsu), 1);
  EXPECT_EQ(GeraNsu(1, 0, nsu), 1);
  // A refused call leaves the caller's text as it was.
  EXPECT_EQ(nsu, "intacto");

  for (const char* t : {"", "12345", "1234567", "12a456", " 12345"})
    EXPECT_EQ(NumeroRegistroNsu(t), -1) << t;
  // Prefixes above 93 and prefix 0 name no day; the record number still follows.
  EXPECT_EQ(DiaDoNsu("940000"), 0);
  EXPECT_EQ(DiaDoNsu("000001"), 0);
  EXPECT_EQ(NumeroRegistroNsu("000001"), 1);
  // The edge between the two upper ranges: 62 is 31 + 31, and 63 is 1 + 62.
  EXPECT_EQ(DiaDoNsu("620001"), 31);
  EXPECT_EQ(DiaDoNsu("630001"), 1);
}
