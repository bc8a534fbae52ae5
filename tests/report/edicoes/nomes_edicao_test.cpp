// Both editions on the same records: the names their tables give, the fee and instalment
// columns, the wording of the first purchases of network 181, the card names offered.
#include <gtest/gtest.h>

#include <algorithm>

#include "report/log/campos_registro.h"
#include "report/log/nomes_produto.h"
#include "report/log/textos.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/report/registro_util.h"
#include "tests/report/relatorio_util.h"

namespace {

// Runs each edition's name tables, product list, field extraction, cancelled-document search and
// card combo on the same input and compares the results with a pair of expected values. The tests
// loop over both editions and pick the Quorvin or the Dalbro value by comparing the policy's
// address. The edition reaches the code under test as an argument, through the extraction hooks,
// or through the screen object built for it. Tables, fields and lists are made afresh for each
// run, so nothing one edition fills can satisfy the other.
struct CasoEdicao {
  const char* caso;
  std::string quorvin, dalbro;
};

const PoliticaEdicao* const kEdicoes[] = {&kEdicaoQuorvin, &kEdicaoDalbro};

// Pads with blanks and never cuts, since the larger of the two lengths wins: "CIELO" completed to
// 18 gains 13 blanks, and a longer text stays whole.
std::string Completa(std::string s, size_t n) {
  s.resize(std::max(s.size(), n), ' ');
  return s;
}

TEST(NomesEdicao, NomesDasRedesEAutorizadores) {
  // An empty name means that the edition has no entry for that network, as with 39 in Quorvin or
  // 20 in Dalbro.
  const struct {
    int rede;
    std::string quorvin, dalbro;
  } redes[] = {
      {4, "CIELO", "VISANET"},    {23, "CLUBE CARD", "CLUB CARD"}, {33, "CITIBANK", "Citibank"},
      {39, "", "VALE_REFEICAO"},  {70, "SYSDATA", "SYSDATA"},      {71, "", "SYSDATA"},
      {125, "CIELO", "CIELO"},    {199, "SmartN", "SMARTN"},       {203, "Peela", "PEELA"},
      {208, "Elavon", "ELAVON"},  {20, "CREDICESTA", ""},          {50, "TARVELA", ""},
      {82, "GETNET", ""},         {94, "CABAL", ""},               {170, "CSU DOLMAV", ""},
  };
  // The case text is also the network number, turned back by stoi. Dalbro's names are padded to 11
  // characters; Quorvin's are not, except for the OUTROS given to an unknown network. Dalbro has
  // no name for 170, so it reads like 255.
  const CasoEdicao autorizadores[] = {
      {"33", "Citibank", "Citibank   "},
      {"45", "CooperCred", "CooperCred "},
      {"170", "CSU Dolmav", "OUTROS     "},
      {"255", "OUTROS     ", "OUTROS     "},
  };
  for (const PoliticaEdicao* ed : kEdicoes) {
    const bool dalbro = ed == &kEdicaoDalbro;
    std::array<std::string, 1000> tab;
    InicializaTabProdutos(tab, *ed);
    for (const auto& c : redes) {
      const std::string& nome = dalbro ? c.dalbro : c.quorvin;
      // Every name is padded to 18; a network without a name has an empty entry.
      EXPECT_EQ(tab[static_cast<size_t>(c.rede)], nome.empty() ? "" : Completa(nome, 18))
          << "network " << c.rede << (dalbro ? " Dalbro" : " Quorvin");
    }
    for (const CasoEdicao& c : autorizadores)
      EXPECT_EQ(NomeAutorizadorPorRede(std::stoi(c.caso), *ed), dalbro ? c.dalbro : c.quorvin)
          << "authorizer " << c.caso;
  }
}

TEST(NomesEdicao, ListaDeProdutos) {
  // Several names differ only in case, such as "Icards" and "iCards", so the match must be exact.
  // Five names on this side against four on the other agree with the totals of 135 and 134.
  const char* const soQuorvin[] = {"Redecard", "Icards", "Banco Ge", "CSU Dolmav", "Fortcard"};
  const char* const soDalbro[] = {"iCards", "Tivit", "Banco GE", "FortCard"};
  for (const PoliticaEdicao* ed : kEdicoes) {
    const bool dalbro = ed == &kEdicaoDalbro;
    std::vector<std::string> itens;
    Carrega_produtos(itens, *ed);
    EXPECT_EQ(itens.size(), dalbro ? 134u : 135u);
    auto tem = [&](const char* n) { return std::find(itens.begin(), itens.end(), n) != itens.end(); };
    for (const char* n : soQuorvin) EXPECT_EQ(tem(n), !dalbro) << n;
    for (const char* n : soDalbro) EXPECT_EQ(tem(n), dalbro) << n;
    EXPECT_TRUE(tem("RedeCard") && tem("TODOS") && tem("Elavon"));
  }
}

// The columns the extraction fills: fee, boarding fee, instalments, mnemonic and
// description, for the record of each case.
TEST(NomesEdicao, TaxasParcelasEDescricoes) {
  struct Caso {
    const char* caso;
    RegistroLog registro;
    // A pointer to member lets each case name the one column it checks.
    std::string CamposRegistro::*texto;
    std::string quorvin, dalbro;
  };
  // The fixed amount 1500 carries two implied decimals and comes out as "15,00" in whichever fee
  // column the edition fills.
  auto registro = [](int rede, int funcao, const char* proc, const char* parcelas = "") {
    RegistroLog r = RegistroTeste(rede, funcao);
    Poe(r, 31, proc);
    Poe(r, 93, "1500");
    Poe(r, 130, parcelas);
    return r;
  };
  // Paired cases use the same record to show where a value goes: function 54 on network 5 fills
  // the service fee in Quorvin and the boarding fee in Dalbro, and the other column stays empty.
  // Quorvin keeps instalments "00" but blanks "0"; Dalbro blanks both. Quorvin's cancellation
  // description stops at 32 characters, hence "Dig". With processing code 003001 the
  // first-purchase wording does not apply in either edition.
  const Caso casos[] = {
      {"54 na rede 5: taxa de embarque", registro(5, 54, "200000"), &CamposRegistro::TaxaEmbarque, "", "15,00"},
      {"54 na rede 5: taxa de servico", registro(5, 54, "200000"), &CamposRegistro::TextoTaxaServico, "15,00", ""},
      {"55 na rede 125", registro(125, 55, "200000"), &CamposRegistro::TaxaEmbarque, "", "15,00"},
      {"49 em ambas", registro(5, 49, "003000"), &CamposRegistro::TaxaEmbarque, "15,00", "15,00"},
      {"48: taxa de servico", registro(5, 48, "003000"), &CamposRegistro::TextoTaxaServico, "15,00", "15,00"},
      {"parcelas 00", registro(51, 48, "003000", "00"), &CamposRegistro::TextoParcelas, "00", ""},
      {"parcelas 0", registro(51, 48, "003000", "0"), &CamposRegistro::TextoParcelas, "", ""},
      {"parcelas 03", registro(51, 48, "003000", "03"), &CamposRegistro::TextoParcelas, "03", "03"},
      {"48 na 181: codigo", registro(181, 48, "003000"), &CamposRegistro::TextoCodigoTransacao, "PRIMCOMP",
       "CMPCTCRM"},
      {"48 na 181: descricao", registro(181, 48, "003000"), &CamposRegistro::TextoDescricao,
       "Compra Credito MAG", "Primeira Compra"},
      {"55 na 181: codigo", registro(181, 55, "200000"), &CamposRegistro::TextoCodigoTransacao, "CANCPCMD",
       "CANCPCMD"},
      {"55 na 181: descricao", registro(181, 55, "200000"), &CamposRegistro::TextoDescricao,
       "Cancelamento Primeira Compra Dig", "Cancelamento Primeira Compra Digitado"},
      {"48 na 181, outro processamento", registro(181, 48, "003001"), &CamposRegistro::TextoDescricao,
       "Compra Credito MAG", "Compra Credito MAG"},
  };
  for (const PoliticaEdicao* ed : kEdicoes) {
    const bool dalbro = ed == &kEdicaoDalbro;
    GanchosExtracao ganchos;
    ganchos.Edicao = ed;
    for (const Caso& c : casos) {
      // New fields for each case, so a column left empty is not hidden by the previous record's
      // value.
      CamposRegistro campos;
      int32_t invalidos = 0;
      const RegistroAvaliado avaliado(c.registro);
      ExtraiCamposRegistro(avaliado, campos, invalidos, ganchos);
      EXPECT_EQ(campos.*c.texto, dalbro ? c.dalbro : c.quorvin) << c.caso << (dalbro ? " (Dalbro)" : " (Quorvin)");
    }
  }
}

TEST(NomesEdicao, DocumentosCanceladosProcurados) {
  RegistroLog r = RegistroTeste(51, 54);
  Poe(r, kCampoDocumentoCancelado.offset, "777777");
  CamposRegistro c;
  // The filler matches nothing, so the result depends only on how many entries the edition's limit
  // lets the search visit. Index 499 lies beyond Quorvin's limit and within Dalbro's.
  std::vector<std::string> docs(1000, "nada");
  docs[499] = "777777";  // met only at the 500th entry
  EXPECT_FALSE(EhDocumentoCancelado(r, c, docs, kEdicaoQuorvin.documentosCancelados));
  EXPECT_TRUE(EhDocumentoCancelado(r, c, docs, kEdicaoDalbro.documentosCancelados));
}

// RELZELTO.INI's card types offered in the product combo: 20 names cut to 20 for Quorvin,
// 30 names of up to 30 characters for Dalbro.
class CartoesEdicao : public RelatorioTeste {};

TEST_F(CartoesEdicao, NomesDeCartaoNoCombo) {
  std::string ini = "[7]\r\n";
  // Thirty-five cards exceed both editions' limits, so the counts of 20 and 30 below come from the
  // limits and not from the file running out.
  for (int i = 1; i <= 35; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "%03d", i);
    ini += std::string("Tipo_") + k + "=C\r\nNome_" + k + "=Cartao " + k + " de nome comprido\r\nBins_" + k +
           "=" + std::to_string(600 + i) + "\r\n";
  }
  raiz_.Escreve("config/RELZELTO.INI", ini);
  for (const PoliticaEdicao* ed : kEdicoes) {
    const bool dalbro = ed == &kEdicaoDalbro;
    Relatorio& r = Novo(*ed);
    // The cards must be read from the INI before the combo is built from them.
    r.LeCodRedeIni();
    r.MontaComboNomeCartao();
    std::vector<std::string> cartoes;
    // The combo also holds other products; only items that begin with "Cartao" are counted.
    for (const std::string& i : r.cb_produto.itens)
      if (i.rfind("Cartao", 0) == 0) cartoes.push_back(i);
    // Stops the test on a wrong count, so front() is not reached with an empty list.
    ASSERT_EQ(cartoes.size(), dalbro ? 30u : 20u);
    // The full name has 27 characters: it fits whole in Dalbro's 30, while Quorvin's 20 end at the
    // "c" of "comprido".
    EXPECT_EQ(Apara(cartoes.front()), dalbro ? "Cartao 001 de nome comprido" : "Cartao 001 de nome c");
  }
}

}  // namespace
