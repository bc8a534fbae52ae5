// Mardol killed (SIGKILL) at random moments of a load of sales and started again each
// time: afterwards the day file holds whole records only, no NSU was given twice, and
// every sale the host approved is confirmed, undone, or left in a state the operator
// sees (never lost). The seed of the kill moments is printed with any failure.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;

class EstradaQueda : public estrada::EstradaTeste {};

TEST_F(EstradaQueda, MardolMortoEmPontosAleatoriosDaCarga) {
  const unsigned semente = std::random_device{}();
  SCOPED_TRACE("semente " + std::to_string(semente));
  std::mt19937 sorteio(semente);

  ASSERT_NO_FATAL_FAILURE(Inicia());
  constexpr int kTerminais = 4;
  std::vector<std::unique_ptr<Terminal>> terminais;
  for (int i = 0; i < kTerminais; ++i) {
    terminais.push_back(std::make_unique<Terminal>("000000" + std::to_string(31 + i),
                                                   cenario_.empresa));
    ASSERT_NO_FATAL_FAILURE(Conecta(*terminais.back()));
    ASSERT_NO_FATAL_FAILURE(AbreTerminal(*terminais.back()));
  }

  // Each terminal sells and confirms what is approved, on and on; a sale lost with the
  // process gets no answer and the terminal goes on with the next one.
  std::atomic<bool> parar{false};
  std::mutex mtx;
  std::set<std::string> aprovadasAoTerminal;
  std::vector<std::thread> lojas;
  for (int i = 0; i < kTerminais; ++i)
    lojas.emplace_back([&, i] {
      Terminal& t = *terminais[static_cast<size_t>(i)];
      for (int n = 0; !parar.load(); ++n) {
        const RespostaPdv r =
            t.Pede(estrada::Venda(t.codigo(), t.empresa(), std::to_string(1000 + i * 100 + n % 50)),
                   3000);
        if (r.leitura == Leitura::Quadro && r.classe == 0 && r.CodigoH() == "00") {
          {
            std::lock_guard<std::mutex> g(mtx);
            aprovadasAoTerminal.insert(r.Nsu());
          }
          (void)t.conexao().EnviaMensagem(
              estrada::Desfecho(0x80, t.codigo(), t.empresa(), r.Z()));
        } else if (r.leitura != Leitura::Quadro) {
          t.Recebe(100);  // a late reply of the lost sale, if any
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));  // refused while down
        }
      }
    });

  // Killed while the terminals sell: their next requests fail to reach it, which is
  // what brings lanvek's link back to the new process.
  std::uniform_int_distribution<int> momento(50, 700);
  bool reiniciado = true;
  for (int queda = 0; queda < 4 && reiniciado; ++queda) {
    std::this_thread::sleep_for(std::chrono::milliseconds(momento(sorteio)));
    MataMardol();
    IniciaMardol(true);
    reiniciado = !HasFatalFailure();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(momento(sorteio)));
  parar = true;
  for (std::thread& l : lojas) l.join();
  ASSERT_TRUE(reiniciado);
  // The last confirmations reach the host.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  const std::string mmdd = estrada::MmddHoje();
  std::error_code ec;
  const auto tamanho = std::filesystem::file_size(ArquivoLogEmpresa(mmdd), ec);
  ASSERT_FALSE(ec) << ArquivoLogEmpresa(mmdd);
  EXPECT_EQ(tamanho % kTamRegistroLog, 0u) << "a record was left half-written";

  // Every request reached the host under an NSU of its own.
  std::map<std::string, int> nsus;
  for (const auto& e : Eventos("rx", {{"mti", "0200"}})) ++nsus[e.at("nsu")];
  ASSERT_FALSE(nsus.empty()) << Saidas();
  for (const auto& [nsu, vezes] : nsus) EXPECT_EQ(vezes, 1) << "NSU repeated: " << nsu;

  // Every sale the host approved has its record, in a settled or visible state.
  int aprovadasHost = 0;
  for (const auto& e : Eventos("tx", {{"mti", "0210"}, {"resposta", "00"}})) {
    const std::string nsu = e.at("nsu");
    ++aprovadasHost;
    const auto reg = Registro(nsu, mmdd);
    ASSERT_TRUE(reg.has_value()) << "approved sale without record: " << nsu;
    const int estado = reg->Estado();
    EXPECT_TRUE(estado == kEstadoFinalizado || estado == kEstadoDesfeito ||
                estado == kEstadoAprovado || estado == kEstadoTimeoutHost)
        << "NSU " << nsu << " state " << estado;
    // What the terminal was told approved and then confirmed is not undone by mistake.
    if (estado == kEstadoDesfeito && aprovadasAoTerminal.count(nsu) > 0 &&
        !Eventos("rx", {{"mti", "0202"}, {"nsu", nsu}}).empty())
      ADD_FAILURE() << "confirmed sale undone: " << nsu;
  }
  EXPECT_GT(aprovadasHost, 0) << Saidas();
  EXPECT_TRUE(lanvek_.processo().Vivo());
}

}  // namespace
