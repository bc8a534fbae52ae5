/*
 * Checks the card brand tables: ranges read from bandeiras.ini, looked up by the leading digits of
 * a card, and the separate default table kept per module. Type 0 is credit and type 1 debit, each
 * with its own table in process memory, which must be unloaded before it can be loaded again. The
 * load also writes a trace to the error console, which the tests capture and compare. Results
 * share one set of negative codes: -2 already loaded, -3 not loaded, -4 no match, -5 no valid
 * entry, -6 disabled, -7 bad type, -8 no name, -1000 null buffer.
 */
#include "basico/bandeiras.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/comum/raiz_util.h"

namespace {

class Bandeiras : public ::testing::Test {
 protected:
  // The tables outlive the fixture, and a leftover one would make the next test's load return -2.
  // Unloading a table that was never loaded only returns -3, so both can be done without asking.
  void TearDown() override {
    DescarregaTabBandeiras(0);
    DescarregaTabBandeiras(1);
  }
  // Rewrites the whole file with the feature enabled, so `corpo` has to begin with its own section
  // header.
  void Ini(const std::string& corpo) {
    raiz_.Escreve("config/bandeiras.ini", "[Geral]\r\nHabilitaBandeira=1\r\n" + corpo);
  }
  // Loads type `tipo` and returns what it wrote to the error console.
  std::string Carrega(int tipo, int* resultado) {
    ::testing::internal::CaptureStderr();
    *resultado = CarregaTabBandeiras(tipo);
    return ::testing::internal::GetCapturedStderr();
  }

  RaizTemporaria raiz_;
};

// Bounds are filled up to nine digits, the lower with zeros and the upper with nines, and '?'
// becomes 0 or 9 likewise. So 41-42 is 410000000 to 429999999, the same width as 42-43; 425000000
// falls in both and goes to the lower start.
TEST_F(Bandeiras, FaixaMaisEstreitaGanha) {
  Ini("[Credito]\r\n"
      "4-4=00001\r\n"
      "4567-4567=00002\r\n"
      "5067-5069=00003\r\n"
      "42-43=00005\r\n"
      "41-42=00004\r\n"
      "6?1=00006\r\n");
  int n;
  Carrega(0, &n);
  ASSERT_EQ(n, 6);
  struct Caso {
    const char* cartao;
    int bandeira;
  } casos[] = {
      {"4567123456789012", 2},
      {"4111111111111111", 4},  // 41-42 is narrower than 4
      {"4000000000000000", 1},
      {"4250000000000000", 4},  // 41-42 and 42-43 are as wide: the lower start wins
      {"4350000000000000", 5},
      {"5067000000000000", 3},
      {"5069999999999999", 3},
      {"5070000000000000", -4},
      {"6510000000000000", 6},  // 601000000..691999999
      {"6920000000000000", -4},
      {"4567", -4},             // read as 4567: below every range
      {"", -4},
  };
  for (const Caso& c : casos) EXPECT_EQ(ObtemBandeira(0, c.cartao), c.bandeira) << c.cartao;
  EXPECT_EQ(ObtemBandeira(1, "4111111111111111"), -3);  // debit not loaded
  EXPECT_EQ(ObtemBandeira(2, "4111111111111111"), -7);
}

TEST_F(Bandeiras, RastroDaCargaEmOrdemDeLargura) {
  // The wider range comes first in the file and last in the trace: loading sorts by width. P is
  // upper minus lower, 99999 for 4567.
  Ini("[Debito]\r\n4?=00001\r\n4567=00002\r\n");
  int n;
  std::string rastro = Carrega(1, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(rastro,
            "Tipo=1 Quantidade=2\n"
            "456700000-456799999  Bandeira=2 P=99999\n"
            "400000000-499999999  Bandeira=1 P=99999999\n"
            "---\n");
}

TEST_F(Bandeiras, CargaParaNaVigesimaPrimeiraChaveRuim) {
  // Keys whose lower bound is empty or longer than 9 are skipped without counting.
  auto monta = [](int ruins) {
    std::string s = "[Credito]\r\n5=00007\r\n---=00009\r\n1234567890=00009\r\n";
    for (int i = 0; i < ruins; ++i)
      s += std::to_string(100 + i) + (i % 2 ? "=0001\r\n" : "-099=00009\r\n");
    return s + "4=00001\r\n";
  };
  int n;
  Ini(monta(20));
  Carrega(0, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ObtemBandeira(0, "4111111111111111"), 1);
  // Without this the second load would return -2 and the old table would stay in use.
  DescarregaTabBandeiras(0);

  Ini(monta(21));
  Carrega(0, &n);
  EXPECT_EQ(n, 1);  // the 21st bad key ended the load before "4"
  EXPECT_EQ(ObtemBandeira(0, "4111111111111111"), -4);
  EXPECT_EQ(ObtemBandeira(0, "5111111111111111"), 7);
}

TEST_F(Bandeiras, EntradasMalFormadas) {
  Ini("[Credito]\r\n"
      "1=0001\r\n"          // value of 4 characters: bad
      "2=000002\r\n"        // 6 characters: bad
      "3=\r\n"              // empty: bad
      "999-100=00009\r\n"   // upper below lower: bad
      "-7=00007\r\n"        // leading separators are skipped: the key is 7
      "8-1234567890=00008\r\n"  // upper too long: the lower is used for both
      "9=12ab5\r\n");       // five characters: read as far as the digits go
  int n;
  std::string rastro = Carrega(0, &n);
  // Only the keys 7, 8 and 9 survive.
  EXPECT_EQ(n, 3) << rastro;
  EXPECT_EQ(ObtemBandeira(0, "1000000000"), -4);
  // The rejected 999-100 would have matched this card; the wider key 9 answers instead, with 12,
  // the digits of "12ab5" before the first letter.
  EXPECT_EQ(ObtemBandeira(0, "9990000000"), 12);
  EXPECT_EQ(ObtemBandeira(0, "7123456789"), 7);
  EXPECT_EQ(ObtemBandeira(0, "8123456789"), 8);
}

TEST_F(Bandeiras, SemEntradasValidasNadaCarrega) {
  int n;
  Ini("[Credito]\r\n1=1\r\n2=2\r\n");
  std::string rastro = Carrega(0, &n);
  EXPECT_EQ(n, -5);
  // Bad keys still produce the trace's header and end line, but no table stays loaded, as the
  // lookup below shows.
  EXPECT_EQ(rastro, "Tipo=0 Quantidade=0\n---\n");
  EXPECT_EQ(ObtemBandeira(0, "1"), -3);

  Ini("[Credito]\r\n");
  rastro = Carrega(1, &n);
  EXPECT_EQ(n, -5);
  EXPECT_EQ(rastro, "");  // no keys at all: nothing to show
}

TEST_F(Bandeiras, EstadosDaTabela) {
  int n;
  raiz_.Escreve("config/bandeiras.ini", "[Geral]\r\nHabilitaBandeira=0\r\n[Credito]\r\n4=00001\r\n");
  EXPECT_EQ(BandeiraHabilitada(), 0);
  // A disabled feature refuses the load and leaves the table unloaded, so the lookup gives -3 and
  // not -4.
  EXPECT_EQ(CarregaTabBandeiras(0), -6);
  EXPECT_EQ(ObtemBandeira(0, "4111111111111111"), -3);

  Ini("[Credito]\r\n4=00001\r\n");
  EXPECT_EQ(BandeiraHabilitada(), 1);
  EXPECT_EQ(CarregaTabBandeiras(7), -7);
  Carrega(0, &n);
  EXPECT_EQ(n, 1);
  Carrega(0, &n);
  // A second load is refused until the table is unloaded.
  EXPECT_EQ(n, -2);
  EXPECT_EQ(DescarregaTabBandeiras(0), 0);
  EXPECT_EQ(DescarregaTabBandeiras(0), -3);
  EXPECT_EQ(DescarregaTabBandeiras(-1), -7);
  Carrega(0, &n);
  EXPECT_EQ(n, 1);
}

TEST_F(Bandeiras, NomesDasBandeiras) {
  Ini("[Credito]\r\n4=00001\r\n5=00002\r\n"
      "[NomeBandeira]\r\n00001=Visa\r\n00002=\r\n00003=" +
      std::string(120, 'N') + "\r\n");
  int n;
  Carrega(0, &n);
  char nome[kTamNomeBandeira];
  EXPECT_EQ(ObtemNomeBandeira(0, 1, nome), 4);
  EXPECT_STREQ(nome, "Visa");
  EXPECT_EQ(ObtemNomeBandeira(0, 2, nome), -8);
  // Success returns the length of the name. The 120 characters are cut to 98.
  EXPECT_EQ(ObtemNomeBandeira(0, 3, nome), 98);
  // An error code from ObtemBandeira can be passed straight in as the brand: it comes back
  // unchanged, which lets the lookup by card report its own failure.
  EXPECT_EQ(ObtemNomeBandeira(0, -4, nome), -4);
  EXPECT_EQ(ObtemNomeBandeira(0, 1, nullptr), -1000);

  EXPECT_EQ(ObtemNomeBandeiraCartao(0, "4111111111111111", nome), 4);
  EXPECT_STREQ(nome, "Visa");
  EXPECT_EQ(ObtemNomeBandeiraCartao(0, "5111111111111111", nome), -8);
  EXPECT_EQ(ObtemNomeBandeiraCartao(0, "6111111111111111", nome), -4);
  EXPECT_EQ(ObtemNomeBandeiraCartao(1, "4111111111111111", nome), -3);
  EXPECT_EQ(ObtemNomeBandeiraCartao(0, "4111111111111111", nullptr), -1000);
}

TEST(BandeirasTexto, ExtraiTokenECopiaSemCuringa) {
  struct Caso {
    const char* texto;
    const char* token;
    const char* resto;
  } casos[] = {
      {"5067-5069", "5067", "-5069"},
      {"-5069", "5069", ""},
      {"--", "", ""},
      {"4", "4", ""},
  };
  for (const Caso& c : casos) {
    std::string t = c.texto;
    // The call also shortens `t`: leading separators and the token are removed, and the separator
    // that ended it stays in front of the rest. That is why a second call on "-5069" yields the
    // upper bound.
    EXPECT_EQ(ExtraiToken(t, '-'), c.token) << c.texto;
    EXPECT_EQ(t, c.resto) << c.texto;
  }
  std::string longo = std::string(300, 'x') + "-1";
  // The token is capped at 254 characters, yet all 300 are consumed; the excess does not come back
  // as another token.
  EXPECT_EQ(ExtraiToken(longo, '-').size(), 254u);
  EXPECT_EQ(longo, "-1");

  char b[] = "999999999";
  // A '?' leaves the destination's character alone, so the prefilled nines show through: "4?1"
  // gives 491999999, the upper end of a range.
  CopiaSemCuringa(b, "4?1", 3);
  EXPECT_STREQ(b, "491999999");
}

// Keys here are prefixes, cut at the first '?', and the first match in file order wins. Module 51
// has one section for both types, module 125 one for each.
TEST_F(Bandeiras, TabelaPadraoDoModulo) {
  raiz_.Escreve("config/BandPadraoZelto.ini",
                "[00051]\r\n4111?99=7\r\n5=9\r\n"
                "[Credito-00125]\r\n6=1\r\n"
                "[Debito-00125]\r\n6=2\r\n60=3\r\n");
  Ini("");
  EXPECT_EQ(CarregaBandeiraPadrao(51), 1);
  EXPECT_EQ(ObtemBandeiraPadrao(0, "4111222233334444"), 7);  // prefix "4111"
  EXPECT_EQ(ObtemBandeiraPadrao(1, "5000"), 9);              // kind 2 serves both types
  EXPECT_EQ(ObtemBandeiraPadrao(0, "6000"), -4);
  EXPECT_EQ(ObtemBandeiraPadrao(3, "5000"), -7);

  // Loading another module replaces the default table, with no unload in between, unlike the range
  // tables.
  EXPECT_EQ(CarregaBandeiraPadrao(125), 1);
  EXPECT_EQ(ObtemBandeiraPadrao(0, "6011"), 1);
  EXPECT_EQ(ObtemBandeiraPadrao(1, "6011"), 2);  // file order, not the longest prefix
  EXPECT_EQ(ObtemBandeiraPadrao(0, "5000"), -4);

  // A module without a section still loads with success; the lookup is what reveals the empty
  // table.
  EXPECT_EQ(CarregaBandeiraPadrao(99), 1);
  EXPECT_EQ(ObtemBandeiraPadrao(0, "5000"), -3);  // empty table

  raiz_.Escreve("config/bandeiras.ini", "[Geral]\r\nHabilitaBandeira=0\r\n");
  // The result reports the disabled range table only, although the module's default table was
  // loaded by the same call.
  EXPECT_EQ(CarregaBandeiras(0, 51), -6);
  EXPECT_EQ(ObtemBandeiraPadrao(0, "5000"), 9);  // the default table loads anyway

  EXPECT_EQ(GravaBandeiraPadrao(125, 1, "7", 44), 1);
  EXPECT_EQ(GravaBandeiraPadrao(51, 1, "8", 45), 1);  // one section for both types
  // The tables are loaded anew so the lookups test what was written to the file. For 125 the entry
  // is seen by debit alone; for 51 it was written as type 1 and is found as type 0.
  CarregaBandeiraPadrao(125);
  EXPECT_EQ(ObtemBandeiraPadrao(1, "7000"), 44);
  EXPECT_EQ(ObtemBandeiraPadrao(0, "7000"), -4);
  CarregaBandeiraPadrao(51);
  EXPECT_EQ(ObtemBandeiraPadrao(0, "8000"), 45);
}

}  // namespace
