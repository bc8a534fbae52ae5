// The road of one card sale through the whole suite: a terminal opens on lanvek, sells
// with a card of the module's range, and reports its outcome; lanvek, mardol and the host
// stand-in run as processes on a fresh product root. Approval with its receipt and the
// confirmation's 0202; the non-completion's 0420; a decline with its 0202; a silent host
// with "Servico indisp." and the 0420; and the cancellation of an approved sale.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;

class EstradaVenda : public estrada::EstradaTeste {};

// Open, sale, confirmation: the terminal gets the approval with its receipt; the host
// gets the 0200 and then the 0202; the record ends confirmed.
TEST_F(EstradaVenda, VendaAprovadaEConfirmada) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000012", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));

  const RespostaPdv abertura = t.Abre();
  ASSERT_EQ(abertura.leitura, Leitura::Quadro) << Saidas();
  EXPECT_EQ(abertura.classe, 0) << abertura.Resumo();
  EXPECT_EQ(abertura.terminal, "00000012");
  EXPECT_EQ(abertura.D(), "Terminal Aberto") << abertura.Resumo();
  // The company block: password from the company file, the time-out at 72.
  const std::string c = abertura.Item('C');
  ASSERT_EQ(c.size(), 81u) << abertura.Resumo();
  EXPECT_EQ(c.substr(0, 8), "SENHA001");
  EXPECT_EQ(static_cast<uint8_t>(c[72]), cenario_.timeoutSegundos);
  EXPECT_TRUE(abertura.Tem('v')) << abertura.Resumo();

  const RespostaPdv r = VendaAprovada(t, "10500");
  ASSERT_EQ(r.leitura, Leitura::Quadro);
  EXPECT_EQ(r.terminal, "00000012");
  EXPECT_EQ(r.empresa, cenario_.empresa);
  EXPECT_EQ(r.funcao, estrada::kFuncVendaCartao);
  const std::string h = r.Item('H');
  ASSERT_EQ(h.size(), 85u) << r.Resumo();
  EXPECT_EQ(h.substr(21, 15), cenario_.estabelecimento);
  EXPECT_EQ(h.substr(61, 16), "HIPERCARD       ");
  const std::string nsu = r.Nsu();
  const std::string mmdd = r.Mmdd();
  EXPECT_EQ(h.substr(77, 6), nsu);
  EXPECT_EQ(r.Z(), estrada::MmddHoje() + nsu + "51");
  EXPECT_TRUE(r.Tem('v')) << r.Resumo();
  // The receipt shows the card masked, never whole.
  EXPECT_FALSE(r.Linhas().empty()) << r.Resumo();
  EXPECT_TRUE(r.TemLinhaCom(estrada::kCartaoMascarado)) << r.Resumo();
  EXPECT_FALSE(r.TemLinhaCom(estrada::kCartao)) << r.Resumo();

  // The host signed the establishment on before it saw the sale.
  const auto rx0200 = Eventos("rx", {{"mti", "0200"}, {"nsu", nsu}});
  ASSERT_EQ(rx0200.size(), 1u) << Saidas();
  EXPECT_EQ(rx0200[0].at("valor"), "000000010500");
  EXPECT_EQ(rx0200[0].at("cartao"), estrada::kCartaoMascarado);
  EXPECT_EQ(rx0200[0].at("estab"), cenario_.estabelecimento);
  EXPECT_FALSE(Eventos("rx", {{"mti", "0800"}}).empty());
  // The stand-in journals its answer just after the answer's file appears.
  ASSERT_TRUE(EsperaEvento("tx", {{"mti", "0210"}, {"nsu", nsu}})) << Saidas();
  const auto tx0210 = Eventos("tx", {{"mti", "0210"}, {"nsu", nsu}});
  ASSERT_EQ(tx0210.size(), 1u);
  EXPECT_EQ(h.substr(36, 6), tx0210[0].at("autorizacao"));

  // Approved, waiting for the terminal: the per-company log file holds it.
  EXPECT_TRUE(std::filesystem::exists(ArquivoLogEmpresa(mmdd))) << ArquivoLogEmpresa(mmdd);
  auto reg = Registro(nsu, mmdd);
  ASSERT_TRUE(reg.has_value());
  EXPECT_EQ(reg->Estado(), kEstadoAprovado);
  EXPECT_EQ(reg->Texto(kCampoValor), "10500");
  EXPECT_EQ(reg->Texto(kCampoCodigoAutorizacao), tx0210[0].at("autorizacao"));
  EXPECT_TRUE(Eventos("rx", {{"mti", "0202"}}).empty());

  // The confirmation: acknowledged by lanvek at once, a 0202 to the host, state 4.
  const RespostaPdv ack = t.Confirma(r.Z());
  ASSERT_EQ(ack.leitura, Leitura::Quadro) << Saidas();
  EXPECT_EQ(ack.classe, estrada::kClasseConfirmacaoLocal);
  EXPECT_EQ(ack.tamDados, 0);
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", nsu}})) << Saidas();
  EXPECT_EQ(Eventos("rx", {{"mti", "0202"}, {"nsu", nsu}})[0].at("id"), "00" + nsu);
  EXPECT_EQ(EsperaEstado(nsu, mmdd, kEstadoFinalizado), kEstadoFinalizado);
  EXPECT_TRUE(Eventos("rx", {{"mti", "0420"}}).empty());

  // A second confirmation of the finished sale sends nothing more.
  t.Confirma(r.Z());
  VendaAprovada(t, "2000");  // the road still runs
  EXPECT_EQ(Eventos("rx", {{"mti", "0202"}, {"nsu", nsu}}).size(), 1u);
  EXPECT_TRUE(mardol_.Vivo());
  EXPECT_TRUE(lanvek_.processo().Vivo());
}

// The terminal reports that the approved sale was not completed: the host gets the 0420
// and the record is undone.
TEST_F(EstradaVenda, VendaNaoConfirmadaEDesfeita) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000013", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));
  const RespostaPdv r = VendaAprovada(t, "4400");
  const std::string nsu = r.Nsu();
  ASSERT_FALSE(nsu.empty());

  const RespostaPdv ack = t.NaoConfirma(r.Z());
  ASSERT_EQ(ack.leitura, Leitura::Quadro) << Saidas();
  EXPECT_EQ(ack.classe, estrada::kClasseNaoConfirmacaoLocal);
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0420"}})) << Saidas();
  const auto rx0420 = Eventos("rx", {{"mti", "0420"}});
  ASSERT_EQ(rx0420.size(), 1u);
  EXPECT_EQ(rx0420[0].at("id"), "00" + nsu);
  EXPECT_EQ(rx0420[0].at("valor"), "000000004400");
  EXPECT_EQ(EsperaEstado(nsu, r.Mmdd(), kEstadoDesfeito), kEstadoDesfeito);
  EXPECT_TRUE(Eventos("rx", {{"mti", "0202"}}).empty());
}

// A host decline reaches the terminal with its text and code, and the module confirms the
// decline to the host by itself.
TEST_F(EstradaVenda, HostRecusa) {
  cenario_.regrasHost = {"mti=0200 valor=5100 acao=recusa codigo=51"};
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000014", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));

  const RespostaPdv r = t.Vende("5100");
  ASSERT_EQ(r.leitura, Leitura::Quadro) << Saidas();
  EXPECT_EQ(r.classe, 51) << r.Resumo();
  EXPECT_EQ(r.D(), "Excede Limite 51") << r.Resumo();
  EXPECT_EQ(r.CodigoH(), "51");
  EXPECT_TRUE(r.Linhas().empty()) << r.Resumo();
  const std::string nsu = r.Item('H').substr(77, 6);

  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}})) << Saidas();
  const auto rx0202 = Eventos("rx", {{"mti", "0202"}});
  EXPECT_EQ(rx0202[0].at("nsu"), nsu);
  EXPECT_EQ(rx0202[0].at("resposta"), "51");
  EXPECT_EQ(EsperaEstado(nsu, estrada::MmddHoje(), kEstadoFinalizado), kEstadoFinalizado);
  EXPECT_TRUE(Eventos("rx", {{"mti", "0420"}}).empty());
}

// A host that never answers: at the company's time-out the terminal gets "Servico
// indisp." / "S0" and the sale is undone with an 0420.
TEST_F(EstradaVenda, HostMudo) {
  cenario_.regrasHost = {"mti=0200 valor=7700 acao=silencio"};
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000015", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));

  const RespostaPdv r = t.Vende("7700");
  ASSERT_EQ(r.leitura, Leitura::Quadro) << Saidas();
  EXPECT_EQ(r.classe, 131) << r.Resumo();
  EXPECT_EQ(r.D(), "Servico indisp.") << r.Resumo();
  EXPECT_EQ(r.CodigoH(), "S0");
  const auto rx0200 = Eventos("rx", {{"mti", "0200"}, {"valor", "000000007700"}});
  ASSERT_EQ(rx0200.size(), 1u) << Saidas();
  const std::string nsu = rx0200[0].at("nsu");
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0420"}})) << Saidas();
  EXPECT_EQ(Eventos("rx", {{"mti", "0420"}})[0].at("id"), "00" + nsu);
  EXPECT_EQ(EsperaEstado(nsu, estrada::MmddHoje(), kEstadoTimeoutHost), kEstadoTimeoutHost);

  // The terminal goes on selling.
  VendaAprovada(t, "1200");
}

// The approved and confirmed sale is cancelled by its date and NSU: the host gets the
// 0400 naming the sale, the terminal gets the cancellation's approval with its receipt,
// the cancellation is finished at once and the sale is marked cancelled; the terminal's
// confirmation of the cancellation sends nothing more.
TEST_F(EstradaVenda, CancelamentoDaVendaAprovada) {
  Terminal t("00000016", cenario_.empresa);
  RespostaPdv venda;
  ASSERT_NO_FATAL_FAILURE(VendeEConfirma(t, "3300", venda));
  const std::string nsuVenda = venda.Nsu();
  ASSERT_TRUE(EsperaEvento("tx", {{"mti", "0210"}, {"nsu", nsuVenda}})) << Saidas();
  const std::string referencia =
      Eventos("tx", {{"mti", "0210"}, {"nsu", nsuVenda}}).at(0).at("referencia");

  const RespostaPdv c = t.Cancela(venda.Mmdd(), nsuVenda);
  ASSERT_EQ(c.leitura, Leitura::Quadro) << Saidas();
  EXPECT_EQ(c.classe, 0) << c.Resumo();
  EXPECT_EQ(c.CodigoH(), "00") << c.Resumo();
  EXPECT_FALSE(c.Linhas().empty()) << c.Resumo();
  const std::string nsuCanc = c.Nsu();
  ASSERT_EQ(nsuCanc.size(), 6u) << c.Resumo();
  EXPECT_NE(nsuCanc, nsuVenda);

  const auto rx0400 = Eventos("rx", {{"mti", "0400"}});
  ASSERT_EQ(rx0400.size(), 1u) << Saidas();
  EXPECT_EQ(rx0400[0].at("nsu"), nsuCanc);
  EXPECT_EQ(rx0400[0].at("valor"), "000000003300");
  EXPECT_NE(rx0400[0].at("original").find(nsuVenda), std::string::npos) << rx0400[0].at("original");
  const auto reg = Registro(nsuCanc, c.Mmdd());
  ASSERT_TRUE(reg.has_value());
  EXPECT_EQ(reg->Texto(kCampoDocumentoCancelado), referencia);
  EXPECT_EQ(EsperaEstado(nsuVenda, venda.Mmdd(), kEstadoVendaCancelada), kEstadoVendaCancelada);
  EXPECT_EQ(EsperaEstado(nsuCanc, c.Mmdd(), kEstadoFinalizado), kEstadoFinalizado);

  // The module handles a terminal's requests in order: once the next sale is approved,
  // the confirmation sent before it has been handled.
  t.Confirma(c.Z());
  VendaAprovada(t, "3400");
  EXPECT_TRUE(Eventos("rx", {{"mti", "0202"}, {"nsu", nsuCanc}}).empty());
  EXPECT_EQ(Registro(nsuCanc, c.Mmdd())->Estado(), kEstadoFinalizado);
}

}  // namespace
