// Terminals that misbehave do not disturb another terminal's sale: while one terminal
// opens, sells, confirms and sells again, others at the same time send garbage, drop
// their connection in the middle of a frame, and flood one connection with requests
// whose replies they never read. The good terminal's road runs to the end, every
// program stays up, and a new terminal sells afterwards.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::ConexaoTerminal;
using terminal_pdv::Leitura;

class EstradaIsolamento : public estrada::EstradaTeste {
 protected:
  // Runs `corpo` in a loop on its own thread until the test says stop.
  void Perturba(std::function<void(std::mt19937&)> corpo, unsigned semente) {
    perturbadores_.emplace_back([this, corpo = std::move(corpo), semente] {
      std::mt19937 aleatorio(semente);
      while (!para_.load()) corpo(aleatorio);
    });
  }
  void ParaPerturbadores() {
    para_.store(true);
    for (std::thread& t : perturbadores_) t.join();
    perturbadores_.clear();
  }
  void TearDown() override {
    ParaPerturbadores();
    EstradaTeste::TearDown();
  }

  // A fresh connection to the main port (closed when it goes).
  bool Abre(ConexaoTerminal& c) {
    std::string erro;
    return c.Conecta("127.0.0.1", lanvek_.porta(), 2000, erro) == 0;
  }

  std::atomic<bool> para_{false};
  std::vector<std::thread> perturbadores_;
  std::atomic<int> enviadosInundacao_{0};
};

TEST_F(EstradaIsolamento, TerminaisMalComportadosNaoAtrapalhamAVenda) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  const std::vector<uint8_t> venda = estrada::Venda("00000042", cenario_.empresa, "1000");

  // Garbage: random bytes, a length with a body that is no message, a length larger
  // than anything that follows, a header whose data length runs past the frame.
  Perturba(
      [&](std::mt19937& a) {
        ConexaoTerminal c;
        if (!Abre(c)) return;
        std::vector<uint8_t> b(std::uniform_int_distribution<size_t>(1, 400)(a));
        for (uint8_t& x : b) x = static_cast<uint8_t>(a());
        switch (a() % 4) {
          case 0:
            break;
          case 1:
            b.insert(b.begin(), {static_cast<uint8_t>(b.size()), static_cast<uint8_t>(b.size() >> 8)});
            break;
          case 2:
            b.insert(b.begin(), {0xFF, 0xFF});
            break;
          case 3: {
            std::vector<uint8_t> m = venda;
            m[28] = 0x60;
            m[29] = 0xEA;  // 60,000 bytes of data announced
            b = terminal_pdv::MontaQuadro(terminal_pdv::TipoPorta::Principal, m);
            break;
          }
        }
        c.EnviaBytes(b, 1000);
        std::vector<uint8_t> resto(64);
        c.RecebeBytes(resto, 50);
      },
      1);
  // Cut in the middle of a frame: a length and part of a sale, then the connection goes.
  Perturba(
      [&](std::mt19937& a) {
        ConexaoTerminal c;
        if (!Abre(c)) return;
        const std::vector<uint8_t> q =
            terminal_pdv::MontaQuadro(terminal_pdv::TipoPorta::Principal, venda);
        const size_t corte = std::uniform_int_distribution<size_t>(1, q.size() - 1)(a);
        c.EnviaBytes(std::span(q).first(corte), 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(a() % 20));
      },
      2);
  // Flood: one connection sends requests that lanvek answers itself (a card outside
  // every range) as fast as lanvek takes them and never reads a reply (its receive
  // buffer kept small, so lanvek's sends to it stall early); when lanvek stops taking
  // them, the terminal keeps the connection and keeps pushing.
  Perturba(
      [&](std::mt19937&) {
        ConexaoTerminal c;
        if (!Abre(c)) return;
        const int pequeno = 2048;
        setsockopt(c.socket(), SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
        const std::string valor = "1000";
        const std::vector<uint8_t> quadro = terminal_pdv::MontaQuadro(
            terminal_pdv::TipoPorta::Principal,
            estrada::Mensagem(estrada::kClasseTransacao, estrada::kFuncVendaCartao, "00000043",
                              cenario_.empresa, {valor, ";4111111111111111=2912101000000?", "1", "0"},
                              static_cast<int16_t>(valor.size() + 1)));
        size_t pos = 0;
        while (!para_.load()) {
          pollfd p{c.socket(), POLLOUT, 0};
          if (poll(&p, 1, 100) < 0 || (p.revents & (POLLERR | POLLHUP))) return;
          if (!(p.revents & POLLOUT)) continue;
          const ssize_t n = send(c.socket(), quadro.data() + pos, quadro.size() - pos,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
          if (n <= 0) return;
          pos += static_cast<size_t>(n);
          if (pos == quadro.size()) {
            pos = 0;
            ++enviadosInundacao_;
          }
        }
      },
      3);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // The good terminal's road, meanwhile.
  Terminal t("00000041", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));
  const RespostaPdv r = VendaAprovada(t, "2500");
  const RespostaPdv ack = t.Confirma(r.Z());
  EXPECT_EQ(ack.classe, estrada::kClasseConfirmacaoLocal) << ack.Resumo();
  EXPECT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", r.Nsu()}})) << Saidas();
  const RespostaPdv segunda = VendaAprovada(t, "2600");
  EXPECT_NE(segunda.Nsu(), r.Nsu());

  ParaPerturbadores();
  EXPECT_GT(enviadosInundacao_.load(), 0);
  ASSERT_TRUE(lanvek_.processo().Vivo()) << Saidas();
  ASSERT_TRUE(mardol_.Vivo()) << Saidas();
  ASSERT_TRUE(host_.Vivo());

  // Afterwards a new terminal sells as usual.
  Terminal novo("00000044", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(novo));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(novo));
  VendaAprovada(novo, "2700");
}

}  // namespace
