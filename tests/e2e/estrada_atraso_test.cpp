// Replies and host answers that come late, on the whole road (host stand-in, mardol,
// lanvek): a module that stood still past the terminals' time-out answers sales its
// terminals have given up, and those answers must not reach the terminals' next requests;
// host answers waiting while the communication side's counter turns from 9999 to 0000
// are taken oldest first, so none waits behind the newer ones until its sale expires.
#include <signal.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/estrada_util.h"

namespace {

namespace fs = std::filesystem;
using e2e::kLimiteMs;
using estrada::MmddHoje;
using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;

constexpr int kPosSequencia = 15;  // header byte the module copies back: the terminal's sequence

// A card sale whose header carries the terminal's last three digits and `sequencia`, as
// a terminal numbers its requests.
std::vector<uint8_t> VendaNumerada(const Terminal& t, const std::string& valor, uint8_t sequencia) {
  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = estrada::kClasseTransacao;
  m.funcao = estrada::kFuncVendaCartao;
  m.terminal = t.codigo();
  m.empresa = t.empresa();
  m.campoCartao = static_cast<int16_t>(valor.size() + 1);
  m.campos = {valor, estrada::kTrilha2, "1", "0"};
  for (size_t i = 0; i < 3; ++i) m.reservado[i] = static_cast<uint8_t>(t.codigo()[5 + i]);
  m.reservado[3] = sequencia;
  return terminal_pdv::MontaMensagem(m);
}

int Sequencia(const RespostaPdv& r) {
  return r.mensagem.size() > kPosSequencia ? r.mensagem[kPosSequencia] : -1;
}

class EstradaAtraso : public estrada::EstradaTeste {
 protected:
  // SIGSTOP returns once every thread of mardol is stopped (the signal alone takes effect
  // a moment later, when a thread may still take a frame).
  void Sinal(int sinal) {
    ASSERT_EQ(kill(mardol_.pid(), sinal), 0);
    if (sinal != SIGSTOP) return;
    ASSERT_TRUE(e2e::Espera(
        [&] {
          std::error_code ec;
          const std::string tarefas = "/proc/" + std::to_string(mardol_.pid()) + "/task";
          for (const auto& e : fs::directory_iterator(tarefas, ec)) {
            const std::string stat = e2e::LeArquivo(e.path().string() + "/stat");
            const size_t fim = stat.rfind(')');
            if (fim == std::string::npos || fim + 2 >= stat.size() || stat[fim + 2] != 'T')
              return false;
          }
          return !ec;
        },
        kLimiteMs));
  }

  // Lanvek's trace records of the replies it dropped as late.
  int RespostasDescartadas() const {
    int n = 0;
    for (const auto& r : e2e::RegistrosAudit(raiz_.raiz() + "/audit"))
      if (r.tipo == 'G' && e2e::TextoDe(r.dados).find("Resposta fora de hora") != std::string::npos)
        ++n;
    return n;
  }

  // Every sale the host approved is reconciled: those the terminals confirmed reached the
  // host as 0202; the others were undone (0420) or wait in the log, approved (state 2),
  // for the operator to settle or cancel. The count of those others.
  int ConfereConciliacao(const std::set<std::string>& confirmadas) {
    int outras = 0;
    for (auto& tx : Eventos("tx", {{"mti", "0210"}, {"resposta", "00"}})) {
      const std::string nsu = tx["nsu"];
      if (confirmadas.count(nsu)) {
        EXPECT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", nsu}})) << nsu << Saidas();
        continue;
      }
      ++outras;
      const auto r = Registro(nsu, MmddHoje());
      const bool desfeita = !Eventos("rx", {{"mti", "0420"}, {"nsu", nsu}}).empty();
      EXPECT_TRUE(desfeita || (r && r->Estado() == kEstadoAprovado))
          << "NSU " << nsu << " aprovado sem desfecho, estado " << (r ? r->Estado() : -1);
    }
    return outras;
  }
};

// Mardol stands still (SIGSTOP) while four terminals sell; they give up after their
// time-out, two of them on a new connection, and send another sale. When mardol goes on,
// the approvals of the first sales come back: each terminal hears only the answer to the
// sale it is waiting for (its sequence), the late approvals are dropped and named, and
// the module undoes them when they expire unconfirmed.
TEST_F(EstradaAtraso, RespostaAtrasadaNaoRespondeOPedidoSeguinte) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  constexpr int kTerminais = 4;
  std::vector<std::unique_ptr<Terminal>> terminais;
  for (int i = 0; i < kTerminais; ++i) {
    terminais.push_back(
        std::make_unique<Terminal>("000000" + std::to_string(41 + i), cenario_.empresa));
    ASSERT_NO_FATAL_FAILURE(Conecta(*terminais.back()));
    ASSERT_NO_FATAL_FAILURE(AbreTerminal(*terminais.back()));
  }
  // The sign-on is done before mardol stops.
  std::set<std::string> confirmadas;
  {
    const RespostaPdv r = terminais[0]->Pede(VendaNumerada(*terminais[0], "1000", 1));
    ASSERT_EQ(r.CodigoH(), "00") << r.Resumo() << Saidas();
    ASSERT_EQ(Sequencia(r), 1);
    terminais[0]->Confirma(r.Z());
    confirmadas.insert(r.Nsu());
  }

  ASSERT_NO_FATAL_FAILURE(Sinal(SIGSTOP));
  for (int i = 0; i < kTerminais; ++i) {
    Terminal& t = *terminais[static_cast<size_t>(i)];
    const RespostaPdv r = t.Pede(VendaNumerada(t, std::to_string(2000 + i), 2), 1000);
    EXPECT_EQ(r.leitura, Leitura::TempoEsgotado) << r.Resumo();
  }
  // Given up: two terminals come back on a new connection, two stay on theirs.
  for (int i = 0; i < 2; ++i) {
    auto& t = terminais[static_cast<size_t>(i)];
    t = std::make_unique<Terminal>(t->codigo(), t->empresa());
    ASSERT_NO_FATAL_FAILURE(Conecta(*t));
  }
  for (auto& t : terminais) ASSERT_TRUE(t->conexao().EnviaMensagem(VendaNumerada(*t, "3000", 3)));
  ASSERT_NO_FATAL_FAILURE(Sinal(SIGCONT));

  // Each hears one answer, to its sequence 3, never the approval of its sequence 2 (the
  // answer is a refusal while that sale is with the host, or an approval).
  for (auto& t : terminais) {
    const RespostaPdv r = t->Recebe();
    ASSERT_EQ(r.leitura, Leitura::Quadro) << t->codigo() << Saidas();
    EXPECT_EQ(Sequencia(r), 3) << t->codigo() << " " << r.Resumo();
    EXPECT_EQ(r.funcao, estrada::kFuncVendaCartao) << r.Resumo();
    if (r.CodigoH() == "00") {
      t->Confirma(r.Z());
      confirmadas.insert(r.Nsu());
    }
  }
  ASSERT_TRUE(e2e::Espera([&] { return RespostasDescartadas() >= kTerminais; }, kLimiteMs))
      << Saidas();
  EXPECT_EQ(RespostasDescartadas(), kTerminais);
  EXPECT_EQ(MensagensMonitor("Lanvek", "Resposta fora de hora"), kTerminais);
  // Every late reply is accounted for: nothing more is on the way to the terminals.
  for (auto& t : terminais) {
    const RespostaPdv r = t->Recebe(300);
    EXPECT_EQ(r.leitura, Leitura::TempoEsgotado) << t->codigo() << " " << r.Resumo();
  }

  // Each terminal's next sale is approved as the answer to itself.
  for (auto& t : terminais) {
    const RespostaPdv r = t->Pede(VendaNumerada(*t, "4000", 4));
    ASSERT_EQ(r.leitura, Leitura::Quadro) << t->codigo() << Saidas();
    EXPECT_EQ(Sequencia(r), 4) << r.Resumo();
    EXPECT_EQ(r.CodigoH(), "00") << r.Resumo();
    t->Confirma(r.Z());
    confirmadas.insert(r.Nsu());
  }
  // The late approvals, one per terminal, are the only ones the terminals never heard.
  EXPECT_EQ(ConfereConciliacao(confirmadas), kTerminais);
}

// Sixteen sales wait for their host answers, which the communication side numbered
// 9990-9999 and then 0000-0005 (its counter turned over): mardol takes them in that
// order, and every sale is approved in time. The host stand-in writes the answers where
// mardol does not look; the test hands them over at once while mardol stands still.
TEST_F(EstradaAtraso, RespostasDoHostTomadasDaMaisAntigaAtravesDaVolta) {
  cenario_.timeoutSegundos = 60;
  ASSERT_NO_FATAL_FAILURE(Inicia());
  constexpr int kTerminais = 16;
  std::vector<std::unique_ptr<Terminal>> terminais;
  for (int i = 0; i < kTerminais; ++i) {
    terminais.push_back(
        std::make_unique<Terminal>("000001" + std::to_string(10 + i), cenario_.empresa));
    ASSERT_NO_FATAL_FAILURE(Conecta(*terminais.back()));
    ASSERT_NO_FATAL_FAILURE(AbreTerminal(*terminais.back()));
  }
  const RespostaPdv venda = VendaAprovada(*terminais[0], "1000");
  terminais[0]->Confirma(venda.Z());
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", venda.Nsu()}})) << Saidas();

  // The host again, now writing its answers under module 52's names.
  host_.Para();
  std::string erro;
  ASSERT_TRUE(host_.Inicia({Host(), "--diario", diario_.Caminho(), "--intervalo", "20",
                            "--tempo-max", "240000", "--modulo-respostas", "52"},
                           SaidaHost(), erro))
      << erro;
  ASSERT_TRUE(EsperaEvento("inicio", {}, 2)) << Saidas();
  const size_t respostasAntes = Eventos("tx", {{"mti", "0210"}}).size();

  std::vector<RespostaPdv> respostas(kTerminais);
  std::vector<std::thread> lojas;
  for (int i = 0; i < kTerminais; ++i)
    lojas.emplace_back([&, i] {
      respostas[static_cast<size_t>(i)] =
          terminais[static_cast<size_t>(i)]->Vende(std::to_string(2000 + i));
    });
  const bool todas = EsperaEvento("tx", {{"mti", "0210"}}, respostasAntes + kTerminais);
  std::vector<host_e2e::LinhaDiario> escritas = Eventos("tx", {{"mti", "0210"}});
  bool entregou = false;
  if (todas) {
    escritas.erase(escritas.begin(), escritas.begin() + static_cast<std::ptrdiff_t>(respostasAntes));
    // All at once, oldest number 9990, the last ones past the turn.
    Sinal(SIGSTOP);
    const std::string tmp = raiz_.raiz() + "/tmp/";
    std::vector<std::string> esperando;
    for (size_t k = 0; k < escritas.size(); ++k) {
      char nome[16];
      std::snprintf(nome, sizeof nome, "R-1f%04zu", (9990 + k) % 10000);
      fs::rename(tmp + escritas[k]["arquivo"], tmp + nome);
    }
    for (const auto& e : fs::directory_iterator(tmp))
      if (e.path().filename().string().rfind("R-1f", 0) == 0)
        esperando.push_back(e.path().filename().string());
    EXPECT_EQ(esperando.size(), static_cast<size_t>(kTerminais));
    Sinal(SIGCONT);
    entregou = true;
  }
  for (std::thread& l : lojas) l.join();
  ASSERT_TRUE(entregou) << Saidas();

  std::set<std::string> confirmadas = {venda.Nsu()};
  for (int i = 0; i < kTerminais; ++i) {
    const RespostaPdv& r = respostas[static_cast<size_t>(i)];
    EXPECT_EQ(r.CodigoH(), "00") << i << " " << r.Resumo();
    if (r.CodigoH() != "00") continue;
    terminais[static_cast<size_t>(i)]->Confirma(r.Z());
    confirmadas.insert(r.Nsu());
  }
  EXPECT_TRUE(Eventos("rx", {{"mti", "0420"}}).empty()) << Saidas();

  // Mardol's records of the answers it read ('4': frame type, identifier, payload), in
  // the order it read them: the order the host wrote them.
  std::vector<std::string> esperados, lidos;
  std::set<std::string> doLote;
  for (auto& e : escritas) {
    esperados.push_back(e["id"]);
    doLote.insert(e["id"]);
  }
  for (const auto& r : e2e::RegistrosAudit(raiz_.raiz() + "/audit")) {
    if (r.tipo != '4' || r.dados.size() < 13) continue;
    const std::string id = e2e::TextoDe(std::span(r.dados).subspan(1, 8));
    if (e2e::TextoDe(std::span(r.dados).subspan(9, 4)) == "0210" && doLote.count(id)) lidos.push_back(id);
  }
  EXPECT_EQ(lidos, esperados);
  EXPECT_EQ(ConfereConciliacao(confirmadas), 0);
}

}  // namespace
