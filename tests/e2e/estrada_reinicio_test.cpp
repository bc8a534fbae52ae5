// Restarts in the middle of sales, with the real lanvek, mardol and host stand-in:
//  - mardol killed after the host answered a sale but before it read the answer: the
//    terminal is refused at once, and the new mardol sends the host the 0420 and undoes
//    the record before it serves anything;
//  - mardol killed while several sales wait for the host: every waiting terminal and the
//    next request get "Rede Invalida" at once; back, the new mardol undoes them all with
//    the host and sales run again;
//  - lanvek killed and started again while mardol runs: the new lanvek gets the company's
//    card ranges and routes the next card sale.
// Times are printed, not asserted: a loaded machine must not fail these tests; every wait
// is bounded well below the host's delayed answers, so a reply in time is the proof.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/estrada_util.h"

namespace {

using estrada::kLimiteMs;
using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;

constexpr int kEsperaRecusaMs = 5000;  // far below the host's delayed answers

class EstradaReinicio : public estrada::EstradaTeste {
 protected:
  // The designed refusal of a request whose module is gone.
  static void EsperaRecusa(const RespostaPdv& r) {
    ASSERT_EQ(r.leitura, Leitura::Quadro) << r.Resumo();
    EXPECT_EQ(r.classe, 255) << r.Resumo();
    EXPECT_EQ(r.D(), "Rede Invalida") << r.Resumo();
    EXPECT_EQ(r.CodigoH(), "S1") << r.Resumo();
  }

  static long MsDesde(std::chrono::steady_clock::time_point inicio) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - inicio)
                                 .count());
  }

  // Host answer frames not yet taken by mardol.
  int QuadrosDoHostPendentes() const {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(raiz_.raiz() + "/tmp", ec))
      if (e.path().filename().string().rfind("R-1f", 0) == 0) ++n;
    return n;
  }

  // The NSU the host saw in the sale of `valor` (12 digits).
  std::string NsuNoHost(const std::string& valor) {
    const auto rx = Eventos("rx", {{"mti", "0200"}, {"valor", valor}});
    return rx.empty() ? std::string() : rx[0].at("nsu");
  }
};

TEST_F(EstradaReinicio, MardolMortoEntreRespostaDoHostESeuProcessamento) {
  cenario_.regrasHost = {"mti=0200 valor=3300 atraso=1500"};
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000021", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));
  t.Confirma(VendaAprovada(t, "1100").Z());

  // The sale reaches the host; mardol is frozen before the host's approval comes back,
  // and killed once the approval's frame is there.
  ASSERT_TRUE(t.conexao().EnviaMensagem(estrada::Venda(t.codigo(), t.empresa(), "3300")));
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0200"}, {"valor", "000000003300"}})) << Saidas();
  const std::string nsu = NsuNoHost("000000003300");
  const std::string mmdd = estrada::MmddHoje();
  ASSERT_TRUE(mardol_.Sinal(SIGSTOP));
  ASSERT_TRUE(mardol_.EsperaParado(kLimiteMs));
  ASSERT_TRUE(EsperaEvento("tx", {{"mti", "0210"}, {"nsu", nsu}})) << Saidas();
  ASSERT_EQ(QuadrosDoHostPendentes(), 1);
  const auto morte = std::chrono::steady_clock::now();
  MataMardol();
  ASSERT_EQ(Registro(nsu, mmdd)->Estado(), kEstadoEnviadoHost);

  // The terminal is not left waiting for the answer that nobody will read.
  const RespostaPdv recusa = t.Recebe(kEsperaRecusaMs);
  std::printf("recusa da venda em espera: %ld ms apos a morte do mardol\n", MsDesde(morte));
  ASSERT_NO_FATAL_FAILURE(EsperaRecusa(recusa));

  // Started again: the 0420 of the sale the host approved, then its record undone.
  ASSERT_NO_FATAL_FAILURE(IniciaMardol(true));
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0420"}, {"id", "00" + nsu}})) << Saidas();
  EXPECT_EQ(EsperaEstado(nsu, mmdd, kEstadoDesfeito), kEstadoDesfeito);
  EXPECT_EQ(Registro(nsu, mmdd)->Texto(kCampoCodigoResposta), "00");

  // The approval left behind is read and dropped: the record stays undone, nothing
  // reaches the terminal, and sales run again.
  ASSERT_TRUE(e2e::Espera([&] { return QuadrosDoHostPendentes() == 0; }, kLimiteMs));
  const RespostaPdv depois = VendaAprovada(t, "1500");
  EXPECT_EQ(Registro(nsu, mmdd)->Estado(), kEstadoDesfeito);
  t.Confirma(depois.Z());
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", depois.Nsu()}})) << Saidas();
  EXPECT_EQ(Eventos("rx", {{"mti", "0420"}, {"id", "00" + nsu}}).size(), 1u);
  EXPECT_TRUE(Eventos("rx", {{"mti", "0420"}, {"id", "00" + depois.Nsu()}}).empty());
  EXPECT_TRUE(mardol_.Vivo());
  EXPECT_TRUE(lanvek_.processo().Vivo());
}

TEST_F(EstradaReinicio, MardolMortoComVendasEmCurso) {
  // The host holds its answers to these sales long after the test has its refusals.
  cenario_.regrasHost = {"mti=0200 valor=3300 atraso=15000"};
  ASSERT_NO_FATAL_FAILURE(Inicia());
  std::vector<std::unique_ptr<Terminal>> terminais;
  for (const char* codigo : {"00000031", "00000032", "00000033"}) {
    terminais.push_back(std::make_unique<Terminal>(codigo, cenario_.empresa));
    ASSERT_NO_FATAL_FAILURE(Conecta(*terminais.back()));
    ASSERT_NO_FATAL_FAILURE(AbreTerminal(*terminais.back()));
  }
  Terminal& primeiro = *terminais.front();
  primeiro.Confirma(VendaAprovada(primeiro, "1100").Z());

  for (auto& t : terminais)
    ASSERT_TRUE(t->conexao().EnviaMensagem(estrada::Venda(t->codigo(), t->empresa(), "3300")));
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0200"}, {"valor", "000000003300"}}, terminais.size()))
      << Saidas();
  std::vector<std::string> nsus;
  for (const auto& e : Eventos("rx", {{"mti", "0200"}, {"valor", "000000003300"}}))
    nsus.push_back(e.at("nsu"));

  const auto morte = std::chrono::steady_clock::now();
  MataMardol();
  for (auto& t : terminais) {
    SCOPED_TRACE(t->codigo());
    const RespostaPdv r = t->Recebe(kEsperaRecusaMs);
    std::printf("recusa de %s: %ld ms apos a morte do mardol\n", t->codigo().c_str(),
                MsDesde(morte));
    ASSERT_NO_FATAL_FAILURE(EsperaRecusa(r));
  }
  // The next request, on a waiting terminal's connection and on a new one.
  Terminal novo("00000034", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(novo));
  for (Terminal* t : {&primeiro, &novo}) {
    const auto inicio = std::chrono::steady_clock::now();
    const RespostaPdv r = t->Vende("1200");
    std::printf("recusa do pedido seguinte: %ld ms\n", MsDesde(inicio));
    ASSERT_NO_FATAL_FAILURE(EsperaRecusa(r));
  }
  EXPECT_TRUE(Eventos("rx", {{"mti", "0200"}, {"valor", "000000001200"}}).empty());

  // Back: every sale the host may approve meanwhile is undone with it, and sales run.
  ASSERT_NO_FATAL_FAILURE(IniciaMardol(true));
  for (const std::string& nsu : nsus) {
    SCOPED_TRACE(nsu);
    EXPECT_TRUE(EsperaEvento("rx", {{"mti", "0420"}, {"id", "00" + nsu}})) << Saidas();
    EXPECT_EQ(EsperaEstado(nsu, estrada::MmddHoje(), kEstadoDesfeito), kEstadoDesfeito);
  }
  VendaAprovada(novo, "1600");
  VendaAprovada(primeiro, "1700");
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
  ASSERT_GE(lanvek_.processo().EsperaFim(kLimiteMs), 0);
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
