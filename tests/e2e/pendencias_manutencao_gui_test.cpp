// The pending maintenance as the operator works it, end to end: the report program's main
// form lists the day's pending sales of the real mardol, a double-click opens the choice
// form, and the request goes through the real Fenkal.dll and lanvek: settled (state 132,
// one 0202), cancelled (state 134, one 0420), given up (nothing sent); no server; network
// 125 answered by its module, or silent.

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/e2e/manutencao_util.h"

namespace {

using manutencao::ManutencaoTeste;
using pendencias::Pendencia;

class PendenciasManutencao : public ManutencaoTeste {
 protected:
  // A copy of the record of `p` appended to its day file as a pending sale of network 125
  // under NSU `nsu` (mardol serves no network 125: the record is written as its module
  // would have left it).
  void PendenteRede125(const Pendencia& p, const std::string& nsu) {
    const std::string arquivo = ArquivoLogEmpresa(p.mmdd);
    std::string bytes;
    {
      std::ifstream f(arquivo, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ASSERT_GE(bytes.size(), 2 * kTamRegistroLog);
    std::string r = bytes.substr(bytes.size() - kTamRegistroLog);
    ASSERT_EQ(r.compare(kCampoNsu.offset, 6, p.nsu), 0);
    r.replace(kCampoNsu.offset, 6, nsu);
    r[kCampoRede.offset] = static_cast<char>(125);
    r[kCampoEstado.offset] = static_cast<char>(kEstadoAprovado);
    std::ofstream(arquivo, std::ios::binary | std::ios::app).write(r.data(), static_cast<std::streamsize>(r.size()));
  }
  std::string Titulo() const { return rel_->TituloPrograma; }
};

}  // namespace

// Two sales left pending: "&Efetua local" settles one, "&Cancela local" cancels the other,
// "&Desiste" and a No send nothing; each new listing shows what is still pending.
TEST_F(PendenciasManutencao, EfetuaCancelaEDesiste) {
  ASSERT_NO_FATAL_FAILURE(IniciaEstrada());
  const Pendencia efetua = VendaPendente("5100");
  const Pendencia cancela = VendaPendente("5200");
  ASSERT_NE(efetua.nsu, cancela.nsu);
  AbreRelatorio();
  ListaPendencias();
  ASSERT_EQ(EstadoNaGrade(efetua.nsu), "PENDENTE");
  ASSERT_EQ(EstadoNaGrade(cancela.nsu), "PENDENTE");

  // Given up, or not confirmed: nothing goes out, the listing stays.
  for (const char* botao : {"desiste", "btoklc"}) {
    TF_zlt_pend* f = Escolhe(LinhaDoNsu(efetua.nsu));
    ASSERT_NE(f, nullptr) << botao;
    Clica(f, botao, RespostaDialogo::Nao);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(EstadoNaGrade(efetua.nsu), "PENDENTE") << botao;
  }
  EXPECT_TRUE(espera_.dormidas.empty());

  // Settled: the one receive after the module has done it; the new listing leaves it out.
  espera_.antes = [&] { return Registro(efetua.nsu, efetua.mmdd)->Estado() == kEstadoEfetuadoAdm; };
  TF_zlt_pend* f = Escolhe(LinhaDoNsu(efetua.nsu));
  ASSERT_NE(f, nullptr);
  Clica(f, "btoklc");
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_EQ(espera_.dormidas.size(), 1u);
  EXPECT_EQ(Registro(efetua.nsu, efetua.mmdd)->Estado(), kEstadoEfetuadoAdm);
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", efetua.nsu}})) << Saidas();
  EXPECT_EQ(LinhaDoNsu(efetua.nsu), 0);
  EXPECT_EQ(EstadoNaGrade(cancela.nsu), "PENDENTE");

  espera_.dormidas.clear();
  espera_.antes = [&] { return Registro(cancela.nsu, cancela.mmdd)->Estado() == kEstadoCanceladoAdm; };
  f = Escolhe(LinhaDoNsu(cancela.nsu));
  ASSERT_NE(f, nullptr);
  Clica(f, "btcblc");
  EXPECT_EQ(espera_.dormidas.size(), 1u);
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0420"}})) << Saidas();
  EXPECT_EQ(LinhaDoNsu(cancela.nsu), 0);
  EXPECT_TRUE(dialogos_.TodasMostradas());

  // One advice each, for its own sale; the whole day shows what became of them.
  EXPECT_EQ(Mensagens("0202"), 1u);
  EXPECT_EQ(Mensagens("0202", efetua.nsu), 1u);
  const auto desfeitas = Eventos("rx", {{"mti", "0420"}});
  ASSERT_EQ(desfeitas.size(), 1u);
  EXPECT_EQ(desfeitas[0].at("id"), "00" + cancela.nsu);
  ListaTodas();
  EXPECT_EQ(EstadoNaGrade(efetua.nsu), "EFET.LOC");
  EXPECT_EQ(EstadoNaGrade(cancela.nsu), "CANC.LOC");
}

// Nothing listening at the address of ParamRel.cfg (none: 127.0.0.1): the box names it and
// nothing more happens.
TEST_F(PendenciasManutencao, SemServidor) {
  ASSERT_NO_FATAL_FAILURE(IniciaEstrada());
  const Pendencia p = VendaPendente("5100");
  const std::vector<uint16_t> portas = e2e::PortasLivres(1);
  ASSERT_EQ(portas.size(), 1u);
  setenv("ZELTO_PORTA_LANVEK", std::to_string(portas[0]).c_str(), 1);
  AbreRelatorio();
  ListaPendencias();
  TF_zlt_pend* f = Escolhe(LinhaDoNsu(p.nsu));
  ASSERT_NE(f, nullptr);
  Clica(f, "btoklc", RespostaDialogo::Sim, {{Titulo(), "N\xE3o conseguiu conex\xE3o com o Zelto. IP:127.0.0.1"}});
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_TRUE(espera_.dormidas.empty());
  EXPECT_EQ(Registro(p.nsu, p.mmdd)->Estado(), kEstadoAprovado);
  EXPECT_EQ(EstadoNaGrade(p.nsu), "PENDENTE");
}

// Network 125 through lanvek: its module's 'D' text in "Mensagem", then the new listing.
TEST_F(PendenciasManutencao, Rede125Responde) {
  const std::vector<std::string> opcoes = {"aprova"};
  ASSERT_NO_FATAL_FAILURE(IniciaEstrada(&opcoes));
  const Pendencia p = VendaPendente("5100");
  ASSERT_NO_FATAL_FAILURE(PendenteRede125(p, "004217"));
  AbreRelatorio();
  ListaPendencias();
  ASSERT_EQ(EstadoNaGrade("004217"), "PENDENTE");
  const std::string chave = p.mmdd + "004217AP";
  espera_.antes = [&] { return !PedidosModulo125(pendencias::kEfetuaPendente, chave).empty(); };
  espera_.realMs = 200;
  TF_zlt_pend* f = Escolhe(LinhaDoNsu("004217"));
  ASSERT_NE(f, nullptr);
  Clica(f, "btoklc", RespostaDialogo::Sim, {{"Mensagem", "APROVADA"}});
  EXPECT_TRUE(dialogos_.TodasMostradas());
  // The module got the request as the record names it.
  const auto pedidos = PedidosModulo125(pendencias::kEfetuaPendente, chave);
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].substr(4, 8), pendencias::kTerminal125);
  EXPECT_EQ(pedidos[0].substr(20, 8), cenario_.empresa);
  // The listing was made again (the module changed nothing in the log).
  EXPECT_EQ(EstadoNaGrade("004217"), "PENDENTE");
  EXPECT_EQ(Mensagens("0202"), 0u);
}

// A silent module 125: polled every 10 s of the link's clock until 250 s have passed, then
// "Não comunicou com o Zelto" and the new listing.
TEST_F(PendenciasManutencao, Rede125Silenciosa) {
  const std::vector<std::string> opcoes = {"silencio"};
  ASSERT_NO_FATAL_FAILURE(IniciaEstrada(&opcoes));
  const Pendencia p = VendaPendente("5100");
  ASSERT_NO_FATAL_FAILURE(PendenteRede125(p, "004218"));
  AbreRelatorio();
  ListaPendencias();
  const std::string chave = p.mmdd + "004218AP";
  espera_.antes = [&] { return !PedidosModulo125(pendencias::kCancelaPendente, chave).empty(); };
  TF_zlt_pend* f = Escolhe(LinhaDoNsu("004218"));
  ASSERT_NE(f, nullptr);
  Clica(f, "btcblc", RespostaDialogo::Sim, {{Titulo(), "N\xE3o comunicou com o Zelto"}});
  EXPECT_TRUE(dialogos_.TodasMostradas());
  std::chrono::milliseconds total{0};
  for (auto d : espera_.dormidas) total += d;
  EXPECT_GE(total, std::chrono::seconds(250));
  EXPECT_LE(total, std::chrono::seconds(260));
  EXPECT_EQ(EstadoNaGrade("004218"), "PENDENTE");
  EXPECT_EQ(EstadoNaGrade(p.nsu), "PENDENTE");
}
