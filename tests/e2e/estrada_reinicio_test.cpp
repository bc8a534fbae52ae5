// Mardol ends abruptly while a sale waits for the host and is started again: the record
// it left sent-to-host is undone with the host and marked interrupted at start-up, the
// terminals' requests while it is down are refused at once, the host's late answer for the lost sale changes
// nothing, and sales run again once lanvek's link to the new process is back. And lanvek
// killed and started again while mardol runs: the new lanvek gets the company's card
// ranges and routes the next card sale.
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;

class EstradaReinicio : public estrada::EstradaTeste {};

TEST_F(EstradaReinicio, MardolMortoNoMeioDaVendaEReiniciado) {
  // The host answers the sale of 33,00 only after 4 s: mardol is gone by then.
  cenario_.regrasHost = {"mti=0200 valor=3300 atraso=4000"};
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000021", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));
  const RespostaPdv antes = VendaAprovada(t, "1100");
  t.Confirma(antes.Z());

  // The sale reaches the host; mardol dies before the answer.
  ASSERT_TRUE(t.conexao().EnviaMensagem(estrada::Venda(t.codigo(), t.empresa(), "3300")));
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0200"}, {"valor", "000000003300"}})) << Saidas();
  const std::string nsu = Eventos("rx", {{"mti", "0200"}, {"valor", "000000003300"}})[0].at("nsu");
  const std::string mmdd = estrada::MmddHoje();
  ASSERT_EQ(EsperaEstado(nsu, mmdd, kEstadoEnviadoHost), kEstadoEnviadoHost);
  MataMardol();

  // The lost sale gets no answer; the terminal is not held either.
  const RespostaPdv perdida = t.Recebe(1500);
  EXPECT_EQ(perdida.leitura, Leitura::TempoEsgotado) << perdida.Resumo();

  // While mardol is down, every sale is refused at once by lanvek, on this connection and
  // on another one.
  Terminal outro("00000022", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(outro));
  for (Terminal* term : {&t, &outro, &t}) {
    const auto inicio = std::chrono::steady_clock::now();
    const RespostaPdv r = term->Vende("1200");
    ASSERT_EQ(r.leitura, Leitura::Quadro) << Saidas();
    EXPECT_EQ(r.classe, 255) << r.Resumo();
    EXPECT_EQ(r.D(), "Rede Invalida") << r.Resumo();
    EXPECT_EQ(r.CodigoH(), "S1") << r.Resumo();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
  }
  EXPECT_EQ(Eventos("rx", {{"mti", "0200"}, {"valor", "000000001200"}}).size(), 0u);

  // Started again: the sale reached the host, so it is undone with the host (0420) and
  // in the log (state 6, response "00") before anything else.
  ASSERT_NO_FATAL_FAILURE(IniciaMardol(true));
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0420"}, {"id", "00" + nsu}})) << Saidas();
  const auto reg = Registro(nsu, mmdd);
  ASSERT_TRUE(reg.has_value());
  EXPECT_EQ(reg->Estado(), kEstadoDesfeito);
  EXPECT_EQ(reg->Texto(kCampoCodigoResposta), "00");

  // Sales run again on both connections (the new process signs the company on first).
  const RespostaPdv depois = VendaAprovada(t, "1500");
  t.Confirma(depois.Z());
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", depois.Nsu()}})) << Saidas();
  VendaAprovada(outro, "1600");

  // The host's late answer to the lost sale is taken and dropped: nothing reaches the
  // terminals and the record stays undone.
  ASSERT_TRUE(EsperaEvento("tx", {{"mti", "0210"}, {"nsu", nsu}})) << Saidas();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(Registro(nsu, mmdd)->Estado(), kEstadoDesfeito);
  EXPECT_EQ(t.Recebe(200).leitura, Leitura::TempoEsgotado);
  EXPECT_EQ(Eventos("rx", {{"mti", "0420"}, {"id", "00" + nsu}}).size(), 1u);
  EXPECT_TRUE(mardol_.Vivo());
  EXPECT_TRUE(lanvek_.processo().Vivo());
}

TEST_F(EstradaReinicio, LanvekReiniciadoComMardolVivo) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  {
    Terminal t("00000021", cenario_.empresa);
    ASSERT_NO_FATAL_FAILURE(Conecta(t));
    ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));
    t.Confirma(VendaAprovada(t, "1100").Z());
  }
  ASSERT_TRUE(lanvek_.processo().Sinal(SIGKILL));
  ASSERT_GE(lanvek_.processo().EsperaFim(estrada::kLimiteMs), 0);
  std::string erro;
  ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;

  // The new lanvek loads the company from the module that already has it loaded; the
  // card sale is routed by the ranges it got and approved.
  Terminal t("00000021", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));
  const RespostaPdv venda = VendaAprovada(t, "2500");
  t.Confirma(venda.Z());
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", venda.Nsu()}})) << Saidas();
  EXPECT_TRUE(mardol_.Vivo());
}

}  // namespace
