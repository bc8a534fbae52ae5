// BIN decision chains and the modules' table loads: patterns, check-digit predicates,
// the credit and debit chains step by step, the order of the dynamic tables, and loads
// applied and then used by the chains (or refused).
#include "tests/terminal_manager/bin/bin_util.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

namespace bin_teste {
namespace {

// The expected values fix the pattern rules: a range compares as many leading digits as its bounds
// have, so "4000-4999" takes 4999999999999999 but not "40", which is too short. An 'x' in either
// case stands for one character, which need not be a digit ("45a1"), and a card shorter than its
// pattern fails. A pattern with nothing after the '-' matches whatever it is given.
TEST(PadroesBin, ComparaBinEPrefixos) {
  struct Caso {
    const char* padrao;
    const char* cartao;
    bool casa;
  } casos[] = {
      {"4000-4999", "4000123412341234", true},  {"4000-4999", "4999999999999999", true},
      {"4000-4999", "5000123412341234", false}, {"4000-4999", "3999123412341234", false},
      {"4000-4999", "40", false},               {"45x1", "4501000000000000", true},
      {"45x1", "4591000000000000", true},       {"45X1", "45a1", true},
      {"45x1", "4502000000000000", false},      {"45x1", "459", false},
      {"45", "4", false},                       {"", "123", true},
      {"60-", "7", true},                       {"-", "", true},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(ComparaBin(c.cartao, c.padrao), c.casa) << c.padrao << " " << c.cartao;

  // The null entry ends the list, so "55" behind it is never matched. A card that is exactly as
  // long as its prefix still matches, as "1234" does.
  const char* const lista[] = {"919671", "", "907600", "907699", "1234", nullptr, "55"};
  EXPECT_TRUE(PrefixoEmTabela("9196711111", lista));
  EXPECT_TRUE(PrefixoEmTabela("9076991111", lista));
  EXPECT_FALSE(PrefixoEmTabela("9077001111", lista));
  EXPECT_TRUE(PrefixoEmTabela("1234", lista));
  EXPECT_FALSE(PrefixoEmTabela("5500", lista));  // after the null entry
  // This array has no null entry, so the search must also stop at the array's length. The lone
  // bound "10" does not count as a prefix, even for the card "10".
  const char* const parCortado[] = {"", "10"};
  EXPECT_FALSE(PrefixoEmTabela("10", parCortado));
}

// The predicates are not mutually exclusive: 30569309025904 satisfies both EhMastercard and
// EhDiners, so a caller that has to tell the two apart cannot rely on EhMastercard alone. Length
// counts too: the fifteen-digit 378282246310005 passes EhAmex, and the same digits with one more
// appended do not.
TEST(PadroesBin, PredicadosDeDigitoVerificador) {
  struct Caso {
    const char* cartao;
    bool visa, master, diners, amex;
  } casos[] = {
      {"4111111111111111", true, false, false, false},
      {"4341123412341234", false, false, false, false},
      {"4237123412341234", false, false, false, false},
      {"5555555555554444", false, true, false, false},
      {"5555555555554444=2512101", false, true, false, false},
      {"5555555555554445", false, false, false, false},  // bad digit: Diners not tried
      {"555555555555444", false, false, false, false},   // 15 digits
      {"6001000000000000", false, true, false, false},
      {"30569309025904", false, true, true, false},
      {"30569309025905", false, false, false, false},
      {"378282246310005", false, false, false, true},
      {"3782822463100059", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(EhVisa(c.cartao), c.visa) << c.cartao;
    EXPECT_EQ(EhMastercard(c.cartao), c.master) << c.cartao;
    EXPECT_EQ(EhDiners(c.cartao), c.diners) << c.cartao;
    EXPECT_EQ(EhAmex(c.cartao), c.amex) << c.cartao;
  }
  // Luhn doubles every second digit from the right, subtracting 9 from results above 9, and wants
  // a multiple of 10. Here the doubled digits give 8 + 7 * 2 = 22 and the others 8, so the sum is
  // 30.
  EXPECT_TRUE(ConfereLuhn("4111111111111111", 16));
  EXPECT_FALSE(ConfereLuhn("411111111111111", 16));   // shorter than n
  EXPECT_FALSE(ConfereLuhn("41111111111x1111", 16));  // not a digit
  // Counting stops at the '=' of a track, so the expiry behind it is not part of the number's
  // length.
  EXPECT_EQ(TamanhoPan("5555555555554444=2512"), 16u);

  // The Luhn sum of this number is 28 + 32 = 60. Raising the last digit to 8, as in the next line,
  // makes it 61.
  EXPECT_TRUE(CartaoRede115("1000012345678927"));
  EXPECT_FALSE(CartaoRede115("1000012345678928"));  // Luhn
  EXPECT_FALSE(CartaoRede115("1000012345678937"));  // modulus 11
  // Six more digits may follow the sixteen, but their value matters: 000001 is accepted and 000002
  // is not.
  EXPECT_TRUE(CartaoRede115("1000012345678927000001"));
  EXPECT_FALSE(CartaoRede115("1000012345678927000002"));
  // Here 23 digits stand before the '='. The next case has only 22 and is refused, although its
  // first sixteen digits are the same.
  EXPECT_TRUE(CartaoRede115("10000123456789270199999=2512"));
  EXPECT_FALSE(CartaoRede115("1000012345678927019999=2512"));  // '=' at 23
  EXPECT_FALSE(CartaoRede115("2000012345678927"));
  // The thirteenth digit is a check digit: after the same twelve digits 8 passes and 7 fails. A
  // '?' may close the number, but a fourteenth digit makes it a different card.
  EXPECT_TRUE(CartaoRede134("1234567890128"));
  EXPECT_TRUE(CartaoRede134("1234567890128?"));
  EXPECT_FALSE(CartaoRede134("1234567890127"));
  EXPECT_FALSE(CartaoRede134("12345678901280"));
}

// ---- Chains ---------------------------------------------------------------------------------

class DecisaoTest : public BinTest {
 protected:
  void SetUp() override {
    BinTest::SetUp();
    // Each pair is a network and the module that serves it. Most tests keep the two equal; where
    // they differ, the result shows whether the chain translated the network or returned it
    // unchanged.
    modulos_.Liga({{4, 4}, {5, 5}, {125, 125}, {51, 51}, {50, 50}, {91, 91}, {82, 82},
                   {115, 115}, {134, 134}});
    modulos_.redes[28] = 99;  // network 28 served by module 99
    // With 28 active but mapped to 99, the "310" row of the credit chain can tell the two apart:
    // it expects 28, so that step returns the network's own number and not its module.
    modulos_.ativos.insert(28);
    ContextoBins& ctx = Ctx();
    // The prefixes do not overlap, so each card in the tables below can hit only one of these
    // lists.
    ctx.listas[kListaHipercard] = Lista({"606282"});
    ctx.listas[kListaTarvela] = Lista({"4", "6370"});
    ctx.listas[kListaSorvan2] = Lista({"5021"});
    ctx.listas[kListaGetnetCredito] = Lista({"5067"});
    ctx.listas[kListaVr] = Lista({"6277"});
  }

  // The default company EMP00009 is never opened by these tests, so a call without a company runs
  // the chain with the installation's tables alone. Tests of company data must open a company and
  // pass its name.
  int Credito(const std::string& cartao, const char* empresa = "EMP00009",
              const char* terminal = "") {
    return DeterminaRedeCredito(Ctx(), cartao, empresa, terminal);
  }
  int Debito(const std::string& cartao, const char* empresa = "EMP00009") {
    return DeterminaRedeDebito(Ctx(), cartao, empresa, "");
  }
  // Adds one range by copying the published table, changing and sorting the copy, then publishing
  // it whole, so a concurrent search never meets a half-built list. Le() must yield a table here,
  // because the copy dereferences it.
  void Dinamica(TabelaFaixasPublicada& t, int tipo, const char* texto, int16_t rede) {
    auto nova = std::make_shared<TabFaixasBin>(*t.Le());
    IncluiFaixaBin(tipo, *nova, texto, rede);
    OrdenaTabFaixasBin(*nova, false);
    t.Publica(nova);
  }
};

TEST_F(DecisaoTest, CadeiaDeCredito) {
  // EMP00001 holds two nested ranges and a default. 6500123456789012 falls in both and gets 33
  // from the narrower one; 6512123456789012 falls only in "65" and gets 251. That 251 is a
  // decision in itself, so the default 77 is not used.
  auto configurada = Empresas().Abre("EMP00001");
  IncluiFaixaBin(kBinCredito, configurada->configurada, "6500", 33);
  IncluiFaixaBin(kBinCredito, configurada->configurada, "65", 251);
  OrdenaTabFaixasBin(configurada->configurada, false);
  configurada->configurada.listas[kBinCredito].redePadrao = 77;
  // The company's own list replaces the installation's and is not merged with it: for EMP00002 the
  // prefix 5067 no longer leads to 82, while 6280 does.
  auto comGetnet = Empresas().Abre("EMP00002");
  comGetnet->getnet = std::make_shared<const ListaBinsRede>(Lista({"6280"}));
  auto emv = Empresas().Abre("EMP00003");
  emv->emv = true;
  // Opening the company is enough: an entry with no EMV and no tables sends 30569309025904 to 5.
  // The closed EMP00009 and the EMV company EMP00003 both get 9 from the dynamic "3056" range.
  Empresas().Abre("EMP00004");
  Dinamica(Ctx().binsDinamicos, kBinCredito, "3056", 9);
  Dinamica(Ctx().binsDinamicos, kBinCredito, "6011", 9);
  // The 6011 prefix is also in the dynamic table, so the result tells which step answered: 160
  // from this record's code 156, or 9 from the dynamic table when the company has a configured
  // table.
  Ctx().tcred.registros = {RegistroTBins{"", 156, {{"6011", true}}}};

  // Each row gives the module expected for one card, and its name is printed when the row fails.
  // In the track rows the four digits after '=' are the expiry and the next three the service
  // code: with 501 a '4' card goes on to module 4, with 701 it stays with the list's module 50. A
  // row ending in 251 means that no step found a network.
  struct Caso {
    const char* nome;
    std::string cartao;
    const char* empresa;
    int modulo;
  } casos[] = {
      {"lista hipercard", "6062821234567890", "EMP00009", 51},
      {"310: a propria rede 28", "3101234567890123", "EMP00009", 28},
      {"'4' digitado da lista tarvela segue: Visa", "4123456789012345", "EMP00009", 4},
      {"'4' de trilha com servico normal: Visa", "4123456789012345=2512501123", "EMP00009", 4},
      {"'4' de trilha com servico incomum: tarvela", "4123456789012345=2512701123", "EMP00009", 50},
      {"tarvela sem '4'", "6370123456789012", "EMP00009", 50},
      {"sorvan2 com 13", "5021123456789", "EMP00009", 91},
      {"sorvan2 com 16 nao", "5021123456789012", "EMP00009", 251},
      {"sorvan2 com trilha nao", "5021123456789=25", "EMP00009", 251},
      {"rede 115", "1000012345678927", "EMP00009", 115},
      {"rede 134", "1234567890128", "EMP00009", 134},
      {"getnet da instalacao", "5067123456789012", "EMP00009", 82},
      {"getnet da empresa substitui", "5067123456789012", "EMP00002", 251},
      {"getnet da empresa", "6280123456789012", "EMP00002", 82},
      {"tcred 156 -> 160", "6011123456789012", "EMP00009", 160},
      {"tcred nao roda com tabela configurada", "6011123456789012", "EMP00001", 9},
      {"dinamica antes da marca", "3056930902590400", "EMP00009", 9},
      {"Diners pela empresa sem EMV", "30569309025904", "EMP00004", 5},
      {"Diners sem empresa: dinamica", "30569309025904", "EMP00009", 9},
      {"Diners com EMV: dinamica", "30569309025904", "EMP00003", 9},
      {"prefixo da rede 4", "9196711234567890", "EMP00009", 4},
      {"faixa da rede 4", "9076501234567890", "EMP00009", 4},
      {"fora da faixa da rede 4", "9077001234567890", "EMP00009", 251},
      {"Mastercard", "5555555555554444", "EMP00009", 5},
      {"Mastercard com digito ruim", "5555555555554445", "EMP00009", 251},
      {"4341 nao e Visa", "4341123412341234", "EMP00009", 251},
      {"tabela da empresa", "6500123456789012", "EMP00001", 33},
      {"tabela da empresa: 251 decide", "6512123456789012", "EMP00001", 251},
      {"sem faixa: a cadeia segue", "5555555555554444", "EMP00001", 5},
      {"sem nada: o padrao da empresa", "7777777777777777", "EMP00001", 77},
      {"vazio", "", "EMP00009", 251},
  };
  for (const Caso& c : casos) EXPECT_EQ(Credito(c.cartao, c.empresa), c.modulo) << c.nome;

  // With network 48's link, every card the configured tables leave goes to its module.
  modulos_.Liga({{48, 148}});
  // This card went to module 5 in the table above. The answer is 148 and not 48, so the step
  // returns the linked module.
  EXPECT_EQ(Credito("5555555555554444"), 148);
  EXPECT_EQ(Credito("6500123456789012", "EMP00001"), 33);
}

TEST_F(DecisaoTest, TabelaDaInstalacaoEPadroes) {
  // The installation's configured table serves EMP00001 because the company's own has no entries:
  // a default alone does not make a company table count.
  IncluiFaixaBin(kBinCredito, Ctx().tabRotZero, "6500", 44);
  Ctx().tabRotZero.listas[kBinCredito].redePadrao = 66;
  auto e = Empresas().Abre("EMP00001");
  e->configurada.listas[kBinCredito].redePadrao = 77;  // no entries: its default is not used
  EXPECT_EQ(Credito("6500123456789012", "EMP00001"), 44);
  EXPECT_EQ(Credito("7777777777777777", "EMP00001"), 66);
  // A default of 0 counts as no default, so the chain ends in 251 instead of returning network 0.
  Ctx().tabRotZero.listas[kBinCredito].redePadrao = 0;
  EXPECT_EQ(Credito("7777777777777777", "EMP00001"), 251);
}

TEST_F(DecisaoTest, CadeiaDeDebito) {
  // Records: 0 Redecard, 1 Visanet, 2 default (code 3 -> 5), 3 Electron, 4.. in order.
  Ctx().tbins.registros = {
      RegistroTBins{"", 1, {{"5899", true}}},
      RegistroTBins{"", 9, {{"4", true}}},
      RegistroTBins{"", 3, {}},
      RegistroTBins{"Electron", 2, {{"x", true}, {"4917", true}}},
      RegistroTBins{"", 99, {{"6011", true}}},
      RegistroTBins{"", 22, {{"60", true}}},
      RegistroTBins{"", 255, {{"5090", true}}},
  };
  // Modules 103 and 102 differ from networks 3 and 2, so the results show that records 1 and 0 go
  // through the network-to-module lookup.
  modulos_.redes[3] = 103;
  modulos_.redes[2] = 102;
  Dinamica(Ctx().binsDinamicos, kBinDebito, "6550", 12);
  // Without this link the vr row would have no module to go to; the prefix itself is in the list
  // filled by SetUp.
  modulos_.Liga({{39, 39}});

  // Length is checked first: 11 digits give 251, and so do 16 + 1 + 24 = 41 characters, while 40
  // are accepted. For 6011123456789012 record 4 matches, but its code 99 lets the search go on to
  // record 5, whose 22 becomes 26. Code 255 in record 6 stops the search with 251 instead. Both
  // '4' cards fit record 1, but the one whose ninth digit is '0' passes it by and ends in 4.
  struct Caso {
    const char* nome;
    std::string cartao;
    int modulo;
  } casos[] = {
      {"11 digitos", "60111234567", 251},
      {"41 caracteres", "6011123456789012=" + std::string(24, '1'), 251},
      {"40 caracteres", "6011123456789012=" + std::string(23, '1'), 26},
      {"codigo 99 passa; 22 -> 26", "6011123456789012", 26},
      {"codigo 255", "5090123456789012", 251},
      {"registro 1 (Visanet)", "4111111111111111", 103},
      {"Electron: nono '0' segue ate a regra", "4917000001111111", 4},
      {"lista vr", "6277123456789012", 39},
      {"dinamica", "6550123456789012", 12},
      {"padrao do registro 2", "7777777777777777", 5},
      {"Redecard sem a versao: registro 0 nao conta", "5899123456789012", 5},
  };
  for (const Caso& c : casos) EXPECT_EQ(Debito(c.cartao), c.modulo) << c.nome;

  // Record 0 counts only with this setting. The same card gave the default 5 in the table above
  // and now gets 102, the module of network 2.
  cfg_.VersaoRedecard = true;
  EXPECT_EQ(Debito("5899123456789012"), 102);
  modulos_.redes.erase(2);
  EXPECT_EQ(Debito("5899123456789012"), 5);  // TabRedeModulo[2] is 251
  cfg_.VersaoVisanet = true;  // no Visanet record, no Electron rule
  EXPECT_EQ(Debito("4111111111111111"), 5);

  // A configured Debito table decides first, and its default replaces record 2's.
  auto e = Empresas().Abre("EMP00001");
  // The flat records would send this card to 26, so 31 shows that the company's configured table
  // comes first.
  IncluiFaixaBin(kBinDebito, e->configurada, "6011", 31);
  e->configurada.listas[kBinDebito].redePadrao = 32;
  EXPECT_EQ(Debito("6011123456789012", "EMP00001"), 31);
  EXPECT_EQ(Debito("7777777777777777", "EMP00001"), 32);
  // With -1 as the configured default the result is 251 and not the 5 that record 2 would give: a
  // configured table with entries shuts out the flat records even when it finds nothing.
  e->configurada.listas[kBinDebito].redePadrao = -1;
  EXPECT_EQ(Debito("7777777777777777", "EMP00001"), 251);  // the flat files did not run
}

TEST_F(DecisaoTest, TBinsDaEmpresaEPadraoInstalado) {
  // The built-in tbins: "4341" no network only with the Redecard version; "4237" always.
  EXPECT_EQ(Debito("4341123412341234"), 251);
  EXPECT_EQ(Debito("4237123412341234"), 251);
  auto e = Empresas().Abre("EMP00001");
  // The default is read from the third record, so two empty ones must come before it to keep its
  // position. The installed table refuses 4237, so 4 shows that the company's table replaces it
  // completely.
  e->tbins = std::make_shared<const TabTBins>(
      TabTBins{{RegistroTBins{}, RegistroTBins{}, RegistroTBins{"", 2, {}}}});
  EXPECT_EQ(Debito("4237123412341234", "EMP00001"), 4);  // its own file, default 2 -> 4
}

// The same prefix 6555 is in three tables with networks 9, 10 and 11, so the number returned names
// the table that answered. Prefix 6556 is only in company "00000000" and shows whether that table
// is consulted at all.
TEST_F(DecisaoTest, OrdemDasTabelasDinamicas) {
  auto empresa = Empresas().Abre("EMP00001");
  auto zero = Empresas().Abre("00000000");
  Dinamica(Ctx().binsDinamicos, kBinCredito, "6555", 9);
  Dinamica(zero->dinamica, kBinCredito, "6555", 10);
  Dinamica(empresa->dinamica, kBinCredito, "6555", 11);
  Dinamica(zero->dinamica, kBinCredito, "6556", 10);
  const std::string cartao = "6555123456789012", soZero = "6556123456789012";

  // At -1 the installation's table answers before the company's, and company "00000000" is not
  // consulted. ProcuraBinsDinamicos reports a miss as -1, unlike the DeterminaRede functions,
  // which return 251.
  cfg_.ConsultaBinUtilizaEmpresaZeroComoAlternativa = -1;
  EXPECT_EQ(ProcuraBinsDinamicos(Ctx(), kBinCredito, cartao, "EMP00001", ""), 9);
  EXPECT_EQ(ProcuraBinsDinamicos(Ctx(), kBinCredito, soZero, "EMP00001", ""), -1);
  EXPECT_EQ(ProcuraBinsDinamicos(Ctx(), kBinCredito, cartao, "EMP00009", ""), 9);
  // At 0 company "00000000" becomes a fallback, reached here because neither the installation nor
  // EMP00001 has the prefix.
  cfg_.ConsultaBinUtilizaEmpresaZeroComoAlternativa = 0;
  EXPECT_EQ(ProcuraBinsDinamicos(Ctx(), kBinCredito, soZero, "EMP00001", ""), 10);
  // At 1 the company's own table comes before the installation's, so the same card changes from 9
  // to 11. A company that is not open still gets 9, and "00000000" remains the last resort.
  cfg_.ConsultaBinUtilizaEmpresaZeroComoAlternativa = 1;
  EXPECT_EQ(ProcuraBinsDinamicos(Ctx(), kBinCredito, cartao, "EMP00001", ""), 11);
  EXPECT_EQ(ProcuraBinsDinamicos(Ctx(), kBinCredito, cartao, "EMP00009", ""), 9);
  EXPECT_EQ(ProcuraBinsDinamicos(Ctx(), kBinCredito, soZero, "EMP00009", ""), 10);

  // Without company "00000000" open, only the installation's and the company's tables
  // (a table where only the company is open, its entry the same).
  lanvek::TabEmpresasAbertas soEmpresa(Ctx());
  ASSERT_TRUE(soEmpresa.Cria());
  soEmpresa.IncluiEmpresaAberta("EMP00001", {})->bins = empresa;
  // The context holds a plain pointer to a local table, so it is good only until this test body
  // ends.
  Ctx().empresas = &soEmpresa;
  cfg_.ConsultaBinUtilizaEmpresaZeroComoAlternativa = 0;
  // The installation's table would answer 9 first in this mode. Taking it away lets the company's
  // 11 show through.
  Ctx().binsDinamicos.Publica(nullptr);
  EXPECT_EQ(ProcuraBinsDinamicos(Ctx(), kBinCredito, cartao, "EMP00001", ""), 11);
  EXPECT_EQ(ProcuraBinsDinamicos(Ctx(), kBinCredito, soZero, "EMP00001", ""), -1);

  // Both ranges cover 7070123456789012, so 21 or 22 tells which list the last argument selected.
  // Type 6 has no such entry and gives 251, so lists of other types are not searched.
  Dinamica(empresa->dinamica, kBinCombustivel, "7070", 21);
  Dinamica(empresa->dinamica, kBinOito, "70701234", 22);
  EXPECT_EQ(DeterminaRedeTipoBin(Ctx(), "7070123456789012", "EMP00001", "", 7), 21);
  EXPECT_EQ(DeterminaRedeTipoBin(Ctx(), "7070123456789012", "EMP00001", "", 8), 22);
  EXPECT_EQ(DeterminaRedeTipoBin(Ctx(), "7070123456789012", "EMP00001", "", 6), 251);
  EXPECT_EQ(DeterminaRedeTipoBin(Ctx(), "8080123456789012", "EMP00001", "", 7), 251);
}

TEST_F(DecisaoTest, TraceDaProcura) {
  // The search records are written only with this setting on, and the rest of the test reads them
  // back.
  cfg_.DepuracaoConsultaBin = true;
  IncluiFaixaBin(kBinCredito, Ctx().tabRotZero, "6500", 44);
  EXPECT_EQ(Credito("6500123456789012"), 44);
  EXPECT_EQ(Credito("6600123456789012"), 251);
  // Records 48: name, index, key, lower and upper bound, network, each followed by '|'.
  const std::vector<std::string> registros = RegistrosAudit(48);
  ASSERT_GE(registros.size(), 2u);
  const std::string& achou = registros[0];
  // The name with its '|' takes 15 bytes; index, key and both bounds take four bytes and a '|'
  // each; the network takes two bytes and a '|'.
  ASSERT_EQ(achou.size(), 15u + 5 + 5 + 5 + 5 + 3);
  // The key is the card's first nine digits as a little-endian integer: b9 66 be 26 is 0x26be66b9,
  // or 650012345. The explicit lengths 25 and 4 are needed because the literals contain zero
  // bytes, which would otherwise end the strings early.
  EXPECT_TRUE(achou.starts_with(std::string("BinConfigurado|\0\0\0\0|\xb9\x66\xbe\x26|", 25)))
      << "650012345";
  EXPECT_TRUE(achou.ends_with(std::string("|\x2c\x00|", 4)));
  EXPECT_TRUE(registros[1].ends_with("|Nao encontrado|"));
  // The dynamic tables carry their own trace names.
  bool dinamica = false;
  for (const std::string& r : registros) dinamica |= r.starts_with("TabBinsDinamicos|");
  EXPECT_TRUE(dinamica);
}

// ---- Table loads ----------------------------------------------------------------------------

class CargaTest : public DecisaoTest {
 protected:
  // Builds a load message and hands it over as if the given module had sent it. Each item is a
  // type letter and its text; the tests use 'c' for credit, 'd' for debit and 'y' for
  // capabilities.
  ResultadoCargaBins Carga(int modulo, std::string_view empresa, std::string_view terminal,
                           std::initializer_list<std::pair<char, std::string>> itens) {
    return CarregaBinsDinamicos(Ctx(), modulo, CargaModulo(empresa, terminal, itens));
  }
  // Returns lower bound and network in stored order, so comparing the result also checks the
  // sorting. Bounds are filled up to nine digits: "49" appears as 490000000.
  static std::vector<std::pair<uint32_t, int>> Faixas(const TabelaFaixasPublicada& t, int tipo) {
    std::vector<std::pair<uint32_t, int>> v;
    for (const FaixaBin& f : t.Le()->listas[tipo].faixas) v.push_back({f.inferior, f.rede});
    return v;
  }
};

TEST_F(CargaTest, CargaDoModuloUsadaPelaCadeia) {
  modulos_.Liga({{60, 60}});
  auto e = Empresas().Abre("EMP00001");
  // Mardol's loads: "********" with its capability bits, then per company its BINs.
  EXPECT_EQ(Carga(51, "********", "Lanvek01", {{'y', "1;3;"}}), ResultadoCargaBins::Aplicada);
  // The capability list "1;3;" turns on two flags and leaves the third off.
  EXPECT_TRUE(Ctx().flags.Testa(51, kFlagModuloRespondeConsulta));
  EXPECT_TRUE(Ctx().flags.Testa(51, kFlagModuloMantemTrilha));
  EXPECT_FALSE(Ctx().flags.Testa(51, kFlagModuloFormatoPedido));
  EXPECT_TRUE(Ctx().binsHipercardEsvaziados.load());  // module 51 empties the hipercard list
  EXPECT_TRUE(Faixas(Ctx().binsDinamicos, kBinCredito).empty());

  EXPECT_EQ(Carga(60, "EMP00001", std::string(8, '\0'),
                  {{'y', "1;3;"}, {'c', "606282"}, {'c', "384100-384199"}, {'c', "A99"},
                   {'o', "123456789012"}, {'Q', "x"}}),
            ResultadoCargaBins::Aplicada);
  EXPECT_TRUE(Empresas().Carregada("EMP00001"));
  // The order is narrowest range first, not lowest number first: the 'o' item is cut to nine
  // digits and covers one value, 606282 covers a thousand and 384100-384199 a hundred thousand. A
  // specific entry therefore wins over a wider one around it. "A99" is dropped without refusing
  // the load, and the dump below counts the same three.
  EXPECT_EQ(Faixas(e->dinamica, kBinCredito),
            (std::vector<std::pair<uint32_t, int>>{{123456789, 60}, {606282000, 60}, {384100000, 60}}));
  // This works only because the load of module 51 emptied the hipercard list; with that list in
  // force the prefix 606282 leads to 51.
  EXPECT_EQ(Credito("6062821234567890", "EMP00001"), 60);
  EXPECT_EQ(Credito("6062821234567890", "EMP00009"), 251);  // other companies: not theirs
  // The dump of the load, in the company's file, labelled with the terminal (none).
  EXPECT_EQ(raiz_.Le("audit/ranges-EMP00001-20240305.txt").substr(0, 40),
            "--- ********: 13:04:09 Credito (3) ---\r\n");

  // A load for "********" goes to the installation's table, so it reaches EMP00009 although that
  // company is not open.
  EXPECT_EQ(Carga(60, "********", "", {{'c', "5090"}}), ResultadoCargaBins::Aplicada);
  EXPECT_EQ(Credito("5090123456789012", "EMP00009"), 60);
}

TEST_F(CargaTest, CargasRecusadas) {
  Empresas().Abre("EMP00001");
  // Every row sends a valid range and a capability item, so the checks after the loop can show
  // that a refused load leaves nothing behind, neither ranges nor flags.
  struct Caso {
    const char* nome;
    int modulo;
    std::string empresa;
    ResultadoCargaBins resultado;
  } casos[] = {
      {"modulo sem link", 77, "********", ResultadoCargaBins::ModuloNaoConfigurado},
      {"modulo 0", 0, "********", ResultadoCargaBins::ModuloNaoConfigurado},
      {"modulo 250", 250, "********", ResultadoCargaBins::ModuloNaoConfigurado},
      {"empresa com barra", 51, "EMP0000/", ResultadoCargaBins::EmpresaInvalida},
      {"asterisco e outros", 51, "*ABCDEFG", ResultadoCargaBins::EmpresaInvalida},
      {"empresa curta", 51, "EMP0001", ResultadoCargaBins::EmpresaInvalida},
      {"empresa fechada", 51, "EMP00009", ResultadoCargaBins::EmpresaNaoAberta},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(Carga(c.modulo, c.empresa, "", {{'c', "4"}, {'y', "4;"}}), c.resultado) << c.nome;
  EXPECT_TRUE(Faixas(Ctx().binsDinamicos, kBinCredito).empty());
  EXPECT_EQ(Ctx().flags.Valor(51), 0u);
  EXPECT_EQ(Ctx().flags.Valor(77), 0u);
  EXPECT_FALSE(Ctx().binsHipercardEsvaziados.load());

  // Messages that do not hold what their header says.
  std::vector<uint8_t> msg = CargaModulo("********", "", {{'c', "4"}});
  EXPECT_EQ(CarregaBinsDinamicos(Ctx(), 51, std::span(msg).first(29)),
            ResultadoCargaBins::MensagemInvalida);
  EXPECT_EQ(CarregaBinsDinamicos(Ctx(), 51, std::span(msg).first(msg.size() - 1)),
            ResultadoCargaBins::MensagemInvalida);

  // Module 4 for a company with its own EMV tables.
  auto emv = Empresas().Abre("EMP00002");
  emv->emv = true;
  EXPECT_EQ(Carga(4, "EMP00002", "", {{'c', "4"}}), ResultadoCargaBins::EmvModulo4);
  EXPECT_TRUE(Faixas(emv->dinamica, kBinCredito).empty());
  // The refusal needs both conditions: the same EMV company accepts a load from module 5.
  EXPECT_EQ(Carga(5, "EMP00002", "", {{'c', "4"}}), ResultadoCargaBins::Aplicada);
}

TEST_F(CargaTest, SegundaCargaSubstituiAsFaixasDoModulo) {
  EXPECT_EQ(Carga(4, "********", "", {{'c', "45"}, {'d', "46"}, {'8', "47"}, {'f', "48"}}),
            ResultadoCargaBins::Aplicada);
  Carga(5, "********", "", {{'d', "55"}});
  ASSERT_EQ(Faixas(Ctx().binsDinamicos, kBinDebito).size(), 2u);
  // Items without ranges leave the module's ranges alone.
  Carga(4, "********", "", {{'y', "2;"}});
  EXPECT_EQ(Faixas(Ctx().binsDinamicos, kBinOito).size(), 1u);
  // One range item replaces everything module 4 had loaded, in all lists and not just the credit
  // one: 45, 46, 47 and 48 all go and only 49 remains. Module 5's debit range 55 is untouched.
  Carga(4, "********", "", {{'c', "49"}});
  EXPECT_EQ(Faixas(Ctx().binsDinamicos, kBinCredito),
            (std::vector<std::pair<uint32_t, int>>{{490000000, 4}}));
  EXPECT_EQ(Faixas(Ctx().binsDinamicos, kBinDebito),
            (std::vector<std::pair<uint32_t, int>>{{550000000, 5}}));
  EXPECT_TRUE(Faixas(Ctx().binsDinamicos, kBinOito).empty());
  EXPECT_TRUE(Faixas(Ctx().binsDinamicos, kBinCombustivel).empty());

  // A malformed item ends the walk; what came before it stays.
  std::vector<uint8_t> msg = CargaModulo("********", "", {{'c', "41"}, {'c', "42"}});
  // The first item takes four bytes, a length, a type and two digits, so offset 4 is the length
  // byte of the second. The load still counts as applied: 41 replaces the earlier 49, and 42 is
  // lost.
  msg[kPosDados + 4] = 200;  // the second item now runs past the data
  EXPECT_EQ(CarregaBinsDinamicos(Ctx(), 4, msg), ResultadoCargaBins::Aplicada);
  EXPECT_EQ(Faixas(Ctx().binsDinamicos, kBinCredito),
            (std::vector<std::pair<uint32_t, int>>{{410000000, 4}}));
}

TEST_F(CargaTest, TerminalIndependenteEEmpresa) {
  modulos_.Liga({{7, 7}, {9, 9}});
  auto empresa = Empresas().Abre("EMP00001");
  // Opening a terminal of its own makes it independent, with a dynamic table separate from the
  // company's.
  auto terminal = Empresas().Abre("EMP00001", "T0000001");
  Carga(7, "EMP00001", "", {{'c', "70"}});
  // A company-wide load reaches the company's independent terminals too.
  EXPECT_EQ(Faixas(terminal->dinamica, kBinCredito),
            (std::vector<std::pair<uint32_t, int>>{{700000000, 7}}));

  // Terminal-wide: seeded from the company's table, the company's own stays as it was.
  Carga(7, "EMP00001", "", {{'c', "71"}});
  Carga(9, "EMP00001", "T0000001", {{'c', "90"}});
  // 71 comes from the company's table and 90 from the terminal's own load. Ranges of equal width
  // are ordered by lower bound.
  EXPECT_EQ(Faixas(terminal->dinamica, kBinCredito),
            (std::vector<std::pair<uint32_t, int>>{{710000000, 7}, {900000000, 9}}));
  EXPECT_EQ(Faixas(empresa->dinamica, kBinCredito),
            (std::vector<std::pair<uint32_t, int>>{{710000000, 7}}));
  EXPECT_EQ(Credito("9000123456789012", "EMP00001", "T0000001"), 9);
  // T0000002 has no table of its own, so it uses the company's, where 90 was never loaded.
  EXPECT_EQ(Credito("9000123456789012", "EMP00001", "T0000002"), 251);
  EXPECT_NE(raiz_.Le("audit/ranges-EMP00001-20240305.txt").find("--- T0000001: "),
            std::string::npos);

  // A terminal that is not independent loads the company's table.
  Carga(9, "EMP00001", "T0000002", {{'c', "91"}});
  EXPECT_EQ(Faixas(empresa->dinamica, kBinCredito).size(), 2u);

  // Without the company's own entry a terminal-wide load is ignored.
  auto orfao = Empresas().AbreSoTerminal("EMP00005", "T0000005");
  EXPECT_EQ(Carga(9, "EMP00005", "T0000005", {{'c', "95"}}), ResultadoCargaBins::EmpresaNaoAberta);
  EXPECT_TRUE(Faixas(orfao->dinamica, kBinCredito).empty());
}

TEST_F(CargaTest, PadraoDaRede5EDumpDeRecarga) {
  IncluiFaixaPadraoRede5(Ctx());
  EXPECT_EQ(Faixas(Ctx().binsDinamicos, kBinCredito),
            (std::vector<std::pair<uint32_t, int>>{{600300000, 5}}));
  // Even with network 5 moved to another module, a repeated call must leave one range and not add
  // a second.
  modulos_.redes[5] = 7;
  IncluiFaixaPadraoRede5(Ctx());
  EXPECT_EQ(Faixas(Ctx().binsDinamicos, kBinCredito).size(), 1u);

  Empresas().Abre("EMP00001");
  cfg_.HabilitaDumpRanges = 1;
  // Writes one file for the installation and one for the open company. The heading appears even
  // for a list with no ranges, as the count (0) shows.
  DumpTodasFaixasDinamicas(Ctx());
  EXPECT_EQ(raiz_.Le("audit/ranges-********-20240305.txt").substr(0, 40),
            "--- ********: 13:04:09 Credito (1) ---\r\n");
  EXPECT_EQ(raiz_.Le("audit/ranges-EMP00001-20240305.txt").substr(0, 40),
            "--- ********: 13:04:09 Credito (0) ---\r\n");
}

// Decisions on the request path while a module's reader thread keeps loading: every
// search sees either the old table or the new one, never a list being replaced.
TEST_F(CargaTest, DecisoesDuranteCargas) {
  modulos_.Liga({{7, 7}});
  auto e = Empresas().Abre("EMP00001");
  cfg_.HabilitaDumpRanges = 0;
  std::mutex mtxEmpresas;
  std::atomic<bool> fim{false};
  // Both kinds of load contain 6070, so once the first is published the card always gets 7; 251 is
  // possible only before that. The main thread does not take the mutex, so its searches really
  // overlap the loads.
  std::thread leitor([&] {
    for (int i = 0; i < 300; ++i) {
      std::lock_guard<std::mutex> g(mtxEmpresas);
      if (i % 2)
        Carga(7, "EMP00001", "", {{'c', "6070"}});
      else
        Carga(7, "EMP00001", "", {{'c', "6070"}, {'c', "60"}, {'c', "6"}, {'d', "6070"}});
    }
    fim = true;
  });
  int decisoes = 0;
  // The second condition guarantees at least 100 decisions even when the loads finish before the
  // loop gets going.
  while (!fim.load() || decisoes < 100) {
    const int m = Credito("6070123456789012", "EMP00001");
    ASSERT_TRUE(m == 7 || m == 251) << m;
    ++decisoes;
  }
  // The thread uses this test's locals by reference, so it must end before they go. The last load,
  // i = 299, is the single-range one, and its 6070 gives the final 7.
  leitor.join();
  EXPECT_EQ(Credito("6070123456789012", "EMP00001"), 7);
}

}  // namespace
}  // namespace bin_teste
