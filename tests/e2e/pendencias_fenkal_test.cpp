// The pending maintenance's requests through the client library Fenkal and the real
// lanvek, mardol and host stand-in: a sale left pending settled (0x86: state 132 and one
// 0202) and another cancelled (0x87: state 134 and one 0420), each acknowledged by lanvek
// with the request's header alone; network 125 routed by the key to its module, whose reply
// comes back, or, when it stays silent, nothing at all until the caller gives up; and no
// server at all.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/pendencias_util.h"

namespace {

using e2e::kLimiteMs;
using pendencias::kCancelaPendente;
using pendencias::kEfetuaPendente;
using pendencias::Pendencia;
using pendencias::ResultadoFenkal;

class PendenciasFenkal : public pendencias::PendenciasTeste {};

TEST_F(PendenciasFenkal, EfetuaUmaECancelaOutraPendente) {
  ASSERT_NO_FATAL_FAILURE(IniciaEstrada());
  const Pendencia efetua = VendaPendente("5100");
  const Pendencia cancela = VendaPendente("5200");
  ASSERT_EQ(efetua.nsu.size(), 6u);
  ASSERT_EQ(cancela.nsu.size(), 6u);
  ASSERT_NE(efetua.nsu, cancela.nsu);
  EXPECT_EQ(efetua.chave.substr(10), "51");
  EXPECT_EQ(efetua.terminal, terminal_.codigo());

  // Settled: lanvek hands it to the module and acknowledges it at once.
  const ResultadoFenkal r1 = Resolve(efetua, kEfetuaPendente, kLimiteMs);
  ASSERT_EQ(r1.conecta, 0);
  ASSERT_EQ(r1.envia, 0);
  EXPECT_TRUE(r1.Reconhecida()) << r1.recebe << " " << Saidas();
  EXPECT_EQ(r1.status, kEfetuaPendente);
  EXPECT_TRUE(r1.itens.empty());
  EXPECT_EQ(EsperaEstado(efetua.nsu, efetua.mmdd, kEstadoEfetuadoAdm), kEstadoEfetuadoAdm)
      << Saidas();
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", efetua.nsu}})) << Saidas();
  fenkal_.Desconecta();

  const ResultadoFenkal r2 = Resolve(cancela, kCancelaPendente, kLimiteMs);
  ASSERT_EQ(r2.conecta, 0);
  ASSERT_EQ(r2.envia, 0);
  EXPECT_TRUE(r2.Reconhecida()) << r2.recebe << " " << Saidas();
  EXPECT_EQ(r2.status, kCancelaPendente);
  EXPECT_EQ(EsperaEstado(cancela.nsu, cancela.mmdd, kEstadoCanceladoAdm), kEstadoCanceladoAdm)
      << Saidas();
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0420"}})) << Saidas();
  fenkal_.Desconecta();

  // One advice each, for its own sale; the settled one stays settled.
  EXPECT_EQ(Mensagens("0202"), 1u);
  EXPECT_EQ(Mensagens("0202", efetua.nsu), 1u);
  const auto desfeitas = Eventos("rx", {{"mti", "0420"}});
  ASSERT_EQ(desfeitas.size(), 1u);
  EXPECT_EQ(desfeitas[0].at("id"), "00" + cancela.nsu);
  EXPECT_EQ(desfeitas[0].at("valor"), "000000005200");
  EXPECT_EQ(Registro(efetua.nsu, efetua.mmdd)->Estado(), kEstadoEfetuadoAdm);
}

// Network 125 is not acknowledged by lanvek: its module's own reply comes back, its 'D'
// item first.
TEST_F(PendenciasFenkal, Rede125RespostaDoModuloVolta) {
  const std::vector<std::string> opcoes = {"aprova"};
  ASSERT_NO_FATAL_FAILURE(IniciaEstrada(&opcoes));
  Pendencia p;
  p.funcao = 48;
  p.empresa = cenario_.empresa;
  p.mmdd = estrada::MmddHoje();
  p.nsu = "004217";
  p.chave = p.mmdd + p.nsu + "AP";

  const ResultadoFenkal r = Resolve(p, kEfetuaPendente, kLimiteMs, pendencias::kTerminal125);
  ASSERT_EQ(r.conecta, 0);
  ASSERT_EQ(r.envia, 0);
  ASSERT_GT(r.recebe, 0) << Saidas();
  EXPECT_EQ(r.TipoPrimeiro(), 'D');
  EXPECT_EQ(r.TextoPrimeiro(), "APROVADA");
  EXPECT_EQ(r.status, 0);

  // The module got the request as sent: class, terminal, company, and the key as data.
  const auto pedidos = PedidosModulo125(kEfetuaPendente, p.chave);
  ASSERT_EQ(pedidos.size(), 1u);
  const std::string& m = pedidos.back();
  ASSERT_GE(m.size(), 42u);
  EXPECT_EQ(static_cast<uint8_t>(m[2]), kEfetuaPendente);
  EXPECT_EQ(m.substr(4, 8), pendencias::kTerminal125);
  EXPECT_EQ(m.substr(20, 8), cenario_.empresa);
  EXPECT_EQ(m.substr(30, 12), p.chave);
}

// A silent module 125: the request reaches it, nothing comes back, every receive says
// "nothing yet" and the caller's own deadline ends the wait.
TEST_F(PendenciasFenkal, Rede125SilenciosaNadaVolta) {
  const std::vector<std::string> opcoes = {"silencio"};
  ASSERT_NO_FATAL_FAILURE(IniciaEstrada(&opcoes));
  Pendencia p;
  p.funcao = 48;
  p.empresa = cenario_.empresa;
  p.mmdd = estrada::MmddHoje();
  p.nsu = "004218";
  p.chave = p.mmdd + p.nsu + "AP";

  ResultadoFenkal r;
  r.conecta = fenkal_.Conecta("127.0.0.1", pendencias::kTerminal125.c_str());
  ASSERT_EQ(r.conecta, 0);
  ASSERT_EQ(fenkal_.Envia(kCancelaPendente, p.funcao, 0, p.chave, p.empresa.c_str()), 0);
  ASSERT_TRUE(
      e2e::Espera([&] { return !PedidosModulo125(kCancelaPendente, p.chave).empty(); }, kLimiteMs))
      << Saidas();
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < limite) {
    EXPECT_EQ(fenkal_.Recebe(r.itens, r.status, r.sequencia), 0);
    ++r.recepcoes;
    usleep(20000);
  }
  EXPECT_GT(r.recepcoes, 1);
  EXPECT_EQ(r.status, ResultadoFenkal::kSemStatus);
  EXPECT_TRUE(r.itens.empty());
}

// Nothing listening where the library is pointed: the connection fails within its bound.
TEST_F(PendenciasFenkal, SemServidorConexaoFalha) {
  ASSERT_TRUE(fenkal_.Carregada()) << fenkal_.erro();
  const std::vector<uint16_t> portas = e2e::PortasLivres(1);
  ASSERT_EQ(portas.size(), 1u);
  setenv("ZELTO_PORTA_LANVEK", std::to_string(portas[0]).c_str(), 1);
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(fenkal_.Conecta("127.0.0.1", "00000001"), kFenkalFalhaConexao);
  EXPECT_LE(std::chrono::steady_clock::now() - antes,
            std::chrono::milliseconds(kFenkalTempoConexaoMs + 5000));
}

}  // namespace
