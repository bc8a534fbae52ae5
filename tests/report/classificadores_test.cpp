/*
 * Checks which records each report type keeps, how the totals classify purchases and withdrawals,
 * and how the operator's terminal, product and card selection is applied. Monta turns a compact
 * Modelo into a full record, which is then run through all the report types and compared with the
 * set the model lists. The selection tests keep one record fixed and vary what was typed, with a
 * hook supplying the product name.
 */
#include "report/log/classificadores.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/report/registro_util.h"

namespace {

// A transaction reduced to the values the filters look at. The response is written with three
// characters, or empty for none, whatever the network; Monta converts it to the stored form.
struct Modelo {
  const char* nome;
  int rede, funcao, estado;
  const char* resposta;
  const char* processamento;
  int modoEntrada;  // byte 194; -1 keeps "021"
  const char* parcelas;
  std::set<int> tipos;  // report types that keep it
};

// Starts from the standard record and replaces only what the model names. Response and processing
// code are cleared first, so that an empty text in the model really means an empty field.
RegistroLog Monta(const Modelo& m) {
  RegistroLog r = RegistroTeste(m.rede, m.funcao, m.estado);
  for (size_t i = 38; i < 45; ++i) r.Bytes()[i] = 0;
  // Network 125 stores three characters, the others the last two.
  const std::string resposta = m.resposta;
  // "005" is stored as "05" on network 51 but whole on network 125. The test for empty is needed
  // because substr(1) throws on an empty string.
  if (m.rede == 125) Poe(r, 38, resposta);
  else if (!resposta.empty()) Poe(r, 38, resposta.substr(1));
  for (size_t i = 31; i < 38; ++i) r.Bytes()[i] = 0;
  Poe(r, 31, m.processamento);
  // Written as one raw byte, not as digits: in the function 131 rows, 0x21 has high nibble 2 and
  // counts as debit, 0xA1 has nibble A and counts as credit.
  if (m.modoEntrada >= 0) r.DefineByte(kCampoModoEntrada, static_cast<uint8_t>(m.modoEntrada));
  Poe(r, 130, m.parcelas);
  return r;
}

// Types 1 and 9 keep everything; they are left out of the sets.
const Modelo kModelos[] = {
    {"131 debito (nibble 2)", 51, 131, 4, "000", "003000", 0x21, "", {2, 3, 14}},
    {"131 credito (modo 25)", 51, 131, 4, "000", "001000", 25, "", {2, 4, 14}},
    {"131 credito (nibble A)", 51, 131, 4, "000", "001000", 0xA1, "", {2, 4, 14}},
    {"131 pre-aut em 135", 51, 131, 135, "000", "001000", 0x11, "", {2, 14}},
    {"131 com 011: so pre-autorizacao", 4, 131, 4, "011", "001000", 0x21, "", {14}},
    {"debito 011 na rede 4", 4, 32, 4, "011", "002000", -1, "", {2, 3}},
    {"debito 011 noutra rede", 51, 32, 4, "011", "002000", -1, "", {7}},
    {"credito 000", 51, 48, 4, "000", "003000", -1, "", {2, 4}},
    {"credito parcelado", 51, 48, 4, "000", "003000", -1, "03", {2, 4, 16}},
    {"debito parcelado", 51, 32, 4, "000", "002000", -1, "02", {2, 3, 17}},
    {"parcelas que nao sao numero", 51, 48, 4, "000", "003000", -1, "?3", {2, 4}},
    {"rede 50 virtual", 50, 48, 4, "000", "002030", -1, "", {}},
    {"cancelamento rede 50", 50, 54, 4, "000", "002030", -1, "", {}},
    {"cancelamento", 51, 54, 4, "000", "200000", -1, "", {2, 4, 5}},
    {"pendente", 51, 48, 2, "", "003000", -1, "", {6, 8}},
    {"pendente 33 da rede 41", 41, 48, 33, "", "003000", -1, "", {6, 8}},
    {"abertura em 1", 51, 1, 1, "", "", -1, "", {24}},
    {"fechamento em 1", 51, 2, 1, "", "", -1, "", {}},
    {"negada 005", 51, 48, 4, "005", "003000", -1, "", {7}},
    {"0P1 nao e negada", 51, 48, 4, "0P1", "003000", -1, "", {}},
    {"garantia", 51, 121, 4, "000", "", -1, "", {10}},
    {"consulta cheque", 51, 112, 4, "000", "", -1, "", {11}},
    {"consulta AVS", 51, 22, 4, "000", "", -1, "", {2, 12}},
    {"pagamento", 51, 64, 4, "000", "", -1, "", {13}},
    {"cancelamento de pagamento", 51, 65, 4, "000", "", -1, "", {13}},
    {"pre-autorizacao 16 com 011 na rede 4", 4, 16, 135, "011", "", -1, "", {2, 14}},
    {"estorno de pre-autorizacao", 51, 26, 133, "000", "", -1, "", {2, 15}},
    {"efetuada local", 51, 48, 132, "000", "003000", -1, "", {2, 4, 20}},
    {"cancelada local", 51, 48, 134, "000", "003000", -1, "", {6, 21}},
    {"efetuada adm", 51, 48, 148, "000", "003000", -1, "", {2, 4, 22}},
    {"cancelada adm", 51, 48, 150, "000", "003000", -1, "", {6, 23}},
    {"tipo 14 em 135", 51, 131, 135, "000", "003000", 0x11, "", {2, 14}},
};

}  // namespace

// Tries every model against all 24 types, so a type that wrongly keeps a record fails just as one
// that wrongly drops it. Neighbouring rows differ in little: response 011 on a debit is a
// completed sale on network 4 (types 2 and 3) but a refusal on network 51 (type 7).
TEST(Classificadores, OsVinteEQuatroFiltros) {
  for (const Modelo& m : kModelos) {
    const RegistroLog r = Monta(m);
    for (int tipo = 1; tipo <= 24; ++tipo) {
      const bool espera = tipo == 1 || tipo == 9 || m.tipos.count(tipo) > 0;
      EXPECT_EQ(FiltraTipoRelatorio(tipo, r), espera) << m.nome << ", tipo " << tipo;
    }
    // Numbers just outside 1 to 24 keep nothing, unlike types 1 and 9, which keep everything.
    EXPECT_FALSE(FiltraTipoRelatorio(0, r));
    EXPECT_FALSE(FiltraTipoRelatorio(25, r));
  }
}

TEST(Classificadores, ClassesDosTotais) {
  // Models 11 and 12 are the two network 50 rows, picked by position: a row added above them in
  // kModelos shifts these indexes.
  const RegistroLog virtual50 = Monta(kModelos[11]);
  EXPECT_TRUE(EhCompraRede50(virtual50));
  EXPECT_TRUE(EhCompraValida(virtual50)) << "excluded by the types, not by the classifier";
  EXPECT_TRUE(EhCancelamentoRede50(Monta(kModelos[12])));
  // Network 125 asks its extension for the instalments, never the count.
  Modelo m125{"125", 125, 48, 4, "000", "003000", -1, "05", {}};
  // The record says "05" instalments, yet with empty extension data it is not an instalment
  // purchase; a 1 in the second value makes it one.
  EXPECT_FALSE(EhCompraParceladaCredito(Monta(m125), {}));
  EXPECT_TRUE(EhCompraParceladaCredito(Monta(m125), {false, 1}));
  // Withdrawals: network 5's complement, or network 125's extension.
  RegistroLog saque = RegistroTeste(5, 32, 4);
  // This record does not come from Monta, so the old processing code is cleared here before the
  // new one is put in.
  for (size_t i = 31; i < 38; ++i) saque.Bytes()[i] = 0;
  Poe(saque, 31, "090000");
  Poe(saque, 80, "000000002000");
  // No model lists type 18, so its positive cases are here: a network 5 record with an amount at
  // 80, and below, a network 125 purchase whose extension has the first value true.
  EXPECT_TRUE(FiltraTipoRelatorio(18, saque));
  EXPECT_FALSE(FiltraTipoRelatorio(19, saque));
  const RegistroLog compra125 = Monta({"", 125, 48, 4, "000", "003000", -1, "", {}});
  EXPECT_FALSE(FiltraTipoRelatorio(18, compra125));
  EXPECT_TRUE(FiltraTipoRelatorio(18, compra125, {true, 0}));
  EXPECT_TRUE(EhCodigoEstorno(195));
  EXPECT_FALSE(EhCodigoEstorno(48));
}

namespace {

struct CasoSelecao {
  const char* pdv;
  const char* produto;
  const char* cartao;
  bool passa;
};

}  // namespace

// The record: terminal PDV00001, product "Diners Club", card field as the loop left it
// (masked), displayed card the same text.
TEST(Selecao, AsSeteCombinacoes) {
  RegistroLog r = RegistroTeste(51, 48, 4, "606282******0003");
  GanchosExtracao ganchos;
  // Fixes the product name, so the rows depend on the selection rules and not on how a name is
  // worked out from the record.
  ganchos.DeterminaNomeProduto = [](const RegistroLog&, CamposRegistro& c) { c.NomeProduto = "Diners Club"; };
  // Three filters, each on or off, give seven combinations with at least one on, and each has a
  // row here. Terminal and card are matched as prefixes: "PDV0" accepts PDV00001. The card
  // "6062831" fails on its sixth digit, which is visible, while "6062821" differs only under a
  // star.
  const CasoSelecao casos[] = {
      {"TODOS", "TODOS", "", true},
      {"PDV0", "TODOS", "", true},
      {"PDV9", "TODOS", "", false},
      {"PDV00001", "TODOS", "", true},
      {"TODOS", "TODOS", "6062821", true},  // "*" stands for the typed 7th digit
      {"TODOS", "TODOS", "6062831", false},
      {"TODOS", "TODOS", "606282999999000399", false},  // longer than the card: no match
      {"TODOS", "Diners", "", true},
      {"TODOS", "  Diners ", "", true},
      {"TODOS", "Ticket", "", false},
      {"PDV0", "TODOS", "606282", true},
      {"PDV9", "TODOS", "606282", false},
      {"PDV0", "Diners", "", true},
      {"PDV0", "Ticket", "", false},
      {"TODOS", "Diners", "606282", true},
      {"TODOS", "Diners", "6062821", false},  // displayed text compared exactly
      {"PDV0", "Diners", "606282**", true},
      {"PDV0", "Diners", "6062821", false},
      {"PDV9", "Diners", "606282", false},
  };
  for (const CasoSelecao& c : casos) {
    Selecao s;
    s.PdvSelecionado = c.pdv;
    s.ProdutoSelecionado = c.produto;
    s.PrefixoCartao = c.cartao;
    CamposRegistro campos;
    EXPECT_EQ(FiltraSelecao(s, r, campos, ganchos), c.passa) << c.pdv << " / " << c.produto << " / " << c.cartao;
  }
  // A terminal text shorter than the typed one never matches.
  Selecao s;
  // Nine characters against the record's eight: the typed text must fit within the terminal's.
  s.PdvSelecionado = "PDV000011";
  CamposRegistro campos;
  EXPECT_FALSE(FiltraSelecao(s, r, campos));
}

// The chosen name is translated before comparing, which is why "Diners" matches "Diners Club" but
// not a record that says just "Diners". Names without a translation are compared without regard to
// case or surrounding blanks.
TEST(Selecao, ProdutoConfere) {
  EXPECT_TRUE(ProdutoConfere("Diners", "Diners Club"));
  EXPECT_TRUE(ProdutoConfere("24 Horas", "BCO24HORAS"));
  EXPECT_TRUE(ProdutoConfere("Vale Refei\xE7\xE3o", "V.Refei\xE7\xE3o"));
  EXPECT_TRUE(ProdutoConfere(" visa ", "VISA"));
  EXPECT_FALSE(ProdutoConfere("Diners", "Diners"));
  // The brand replaces the record's name for names the table does not translate.
  EXPECT_TRUE(ProdutoConfere("Elo", "Hipercard", "ELO"));
  EXPECT_TRUE(ProdutoConfere("Diners", "Diners Club", "ELO")) << "translated names skip the brand";
}
