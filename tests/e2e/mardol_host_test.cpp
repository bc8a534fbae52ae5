// The real mardol with the real host stand-in on a temporary product root, and this test
// as the terminal manager: a company's first sale signs it on and goes to the host only
// after the 0810; approvals and declines come back to the terminal manager's queue; a
// decline is confirmed with its 0202; a silent host ends in "Servico indisp." and an
// 0420; an answer that comes after the expiry is ignored. Every wait is bounded; both
// processes are stopped by their pids.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/hipercard_module/mardol_host_util.h"

namespace {

using host_e2e::LinhaDiario;
using host_e2e::MmddHoje;
using mardol_host::kLimiteMs;
using mardol_host::Resposta;

namespace fs = std::filesystem;

class MardolComHost : public mardol_host::MardolComHostTeste {
 protected:
  // Position of the first journal line of event `ev` with these words, or -1.
  long Posicao(const std::string& ev, const std::map<std::string, std::string>& filtro) {
    const auto linhas = diario_.Linhas();
    for (size_t i = 0; i < linhas.size(); ++i) {
      LinhaDiario l = linhas[i];
      bool ok = l["ev"] == ev;
      for (const auto& [k, v] : filtro) ok = ok && l.count(k) && l[k] == v;
      if (ok) return static_cast<long>(i);
    }
    return -1;
  }
};

TEST_F(MardolComHost, PrimeiraVendaAssinaERecebeAprovacao) {
  Inicia({});
  ASSERT_TRUE(gerente_.Envia(Venda("10500", "PDV00012", "012")));

  auto r = ProximaResposta();
  ASSERT_TRUE(r.has_value()) << Saidas();
  EXPECT_EQ(r->numeroTerminal, 12);
  EXPECT_EQ(r->Classe(), 0);
  EXPECT_EQ(r->msg[kPosCodigoFuncao], 48);
  EXPECT_EQ(std::string(r->msg.begin() + kPosTerminal, r->msg.begin() + kPosTerminal + 8), "PDV00012");
  EXPECT_EQ(std::string(r->msg.begin() + kPosEmpresa, r->msg.begin() + kPosEmpresa + 8), "EMPRESA1");
  EXPECT_EQ(r->Item('D'), "Aprovado        ");
  const std::string h = r->Item('H');
  ASSERT_EQ(h.size(), 85u);
  EXPECT_EQ(h.substr(0, 2), "00");
  EXPECT_EQ(h.substr(21, 15), conf_.estabelecimento);
  EXPECT_EQ(h.substr(61, 16), "HIPERCARD       ");
  EXPECT_EQ(h.substr(83, 2), "51");
  const std::string nsu = h.substr(77, 6);

  // The module's receipt, with the card number masked ([Ticket] MascaraCartao=1), and the
  // 'Z' summary of the day, NSU and module.
  EXPECT_TRUE(r->TemLinhaCom("606282******0001")) << ::testing::PrintToString(r->Linhas());
  EXPECT_FALSE(r->TemLinhaCom("6062820000000001"));
  EXPECT_TRUE(r->TemLinhaCom("HIPERCARD")) << ::testing::PrintToString(r->Linhas());
  EXPECT_EQ(r->Item('Z'), MmddHoje() + nsu + "51");
  // Order of the items: 'D', the receipt, 'H', 'Z'.
  ASSERT_GE(r->itens.size(), 4u);
  EXPECT_EQ(r->itens.front().first, 'D');
  EXPECT_EQ(r->itens[1].first, 'I');
  EXPECT_EQ(r->itens[r->itens.size() - 2].first, 'H');
  EXPECT_EQ(r->itens.back().first, 'Z');

  // The sign-on went out and was answered before the sale left the module.
  const long tx0810 = Posicao("tx", {{"mti", "0810"}});
  const long rx0800 = Posicao("rx", {{"mti", "0800"}});
  const long rx0200 = Posicao("rx", {{"mti", "0200"}, {"nsu", nsu}});
  ASSERT_GE(rx0800, 0) << Saidas();
  ASSERT_GE(tx0810, 0);
  ASSERT_GE(rx0200, 0);
  EXPECT_LT(rx0800, tx0810);
  EXPECT_LT(tx0810, rx0200);
  EXPECT_EQ(diario_.Eventos("rx", {{"mti", "0200"}}).size(), 1u);
  EXPECT_EQ(diario_.Eventos("rx", {{"mti", "0200"}})[0]["id"], "00" + nsu);

  // The host's authorisation code and reference reached the log and the 'H' block.
  // The stand-in journals its answer just after the answer's file appears.
  ASSERT_TRUE(diario_.Espera("tx", {{"mti", "0210"}, {"nsu", nsu}}, 1, kLimiteMs));
  const auto tx0210 = diario_.Eventos("tx", {{"mti", "0210"}, {"nsu", nsu}});
  ASSERT_EQ(tx0210.size(), 1u);
  const RegistroLog reg = Registro(nsu);
  EXPECT_EQ(reg.Estado(), kEstadoAprovado);
  EXPECT_EQ(reg.Texto(kCampoCodigoResposta), "00");
  EXPECT_EQ(reg.Texto(kCampoCodigoAutorizacao), tx0210[0].at("autorizacao"));
  EXPECT_EQ(h.substr(36, 6), tx0210[0].at("autorizacao"));
  EXPECT_EQ(reg.Texto(kCampoNsuHost), tx0210[0].at("referencia"));
  // An approval waits for the terminal's outcome: no 0202 yet.
  EXPECT_TRUE(diario_.Eventos("rx", {{"mti", "0202"}}).empty());
  EXPECT_TRUE(mardol_.Vivo());
}

// With MascaraCartao=0 the receipt shows the whole card number.
TEST_F(MardolComHost, ReciboSemMascaraMostraCartaoInteiro) {
  conf_.mascaraCartao = 0;
  host_e2e::EscreveConfiguracao(raiz_, conf_);
  Inicia({});
  ASSERT_TRUE(gerente_.Envia(Venda("2300", "PDV00012", "012")));
  auto r = ProximaResposta();
  ASSERT_TRUE(r.has_value()) << Saidas();
  EXPECT_EQ(r->Classe(), 0);
  EXPECT_TRUE(r->TemLinhaCom("6062820000000001")) << ::testing::PrintToString(r->Linhas());
  EXPECT_FALSE(r->TemLinhaCom("******"));
  EXPECT_EQ(r->Item('Z').size(), 12u);
}

TEST_F(MardolComHost, RecusaChegaAoTerminalESeguidaDe0202) {
  Inicia({"mti=0200 valor=5100 acao=recusa codigo=51"});
  ASSERT_TRUE(gerente_.Envia(Venda("5100", "PDV00012", "012")));

  auto r = ProximaResposta();
  ASSERT_TRUE(r.has_value()) << Saidas();
  EXPECT_EQ(r->Classe(), 51);
  EXPECT_EQ(r->Item('D'), "Excede Limite 51");
  const std::string h = r->Item('H');
  ASSERT_EQ(h.size(), 85u);
  EXPECT_EQ(h.substr(0, 2), "51");
  const std::string nsu = h.substr(77, 6);
  // A decline has no receipt and no 'Z'.
  EXPECT_TRUE(r->Linhas().empty());
  EXPECT_EQ(r->Item('Z'), "");

  // The decline is confirmed to the host, named by the terminal code.
  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0202"}}, 1, kLimiteMs)) << Saidas();
  const LinhaDiario c = diario_.Eventos("rx", {{"mti", "0202"}})[0];
  EXPECT_EQ(c.at("id"), "PDV00012");
  EXPECT_EQ(c.at("tipo"), "01");
  EXPECT_EQ(c.at("nsu"), nsu);
  EXPECT_EQ(c.at("resposta"), "51");
  EXPECT_EQ(Registro(nsu).Estado(), kEstadoFinalizado);
}

// A silent host: the terminal gets "Servico indisp." / "S0" at the company's time-out and
// the sale (function code 48) is undone with an 0420. An answer that comes after that is
// ignored: nothing more reaches the terminal manager and the record stays timed out.
TEST_F(MardolComHost, HostMudoEAtrasado) {
  Inicia({"mti=0200 valor=7700 acao=silencio", "mti=0200 valor=8800 atraso=6000"});
  ASSERT_TRUE(gerente_.Envia(Venda("7700", "PDV00012", "012")));
  ASSERT_TRUE(gerente_.Envia(Venda("8800", "PDV00013", "013")));

  std::vector<Resposta> respostas;
  for (int i = 0; i < 2; ++i) {
    auto r = ProximaResposta();
    ASSERT_TRUE(r.has_value()) << Saidas();
    respostas.push_back(*r);
  }
  std::vector<std::string> nsus;
  for (const Resposta& r : respostas) {
    EXPECT_EQ(r.Classe(), 131);
    EXPECT_EQ(r.Item('D'), "Servico indisp.");
    EXPECT_EQ(r.Item('H').substr(0, 2), "S0");
  }
  for (const std::string valor : {"000000007700", "000000008800"}) {
    const auto rx = diario_.Eventos("rx", {{"mti", "0200"}, {"valor", valor}});
    ASSERT_EQ(rx.size(), 1u) << valor;
    nsus.push_back(rx[0].at("nsu"));
  }
  // Each timed-out sale is undone.
  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0420"}}, 2, kLimiteMs)) << Saidas();
  std::vector<std::string> desfeitos;
  for (LinhaDiario& l : diario_.Eventos("rx", {{"mti", "0420"}})) desfeitos.push_back(l["id"]);
  std::sort(desfeitos.begin(), desfeitos.end());
  std::vector<std::string> esperados = {"00" + nsus[0], "00" + nsus[1]};
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(desfeitos, esperados);

  // The late approval is written, taken by the module and dropped.
  ASSERT_TRUE(diario_.Espera("tx", {{"mti", "0210"}, {"nsu", nsus[1]}}, 1, kLimiteMs)) << Saidas();
  ASSERT_TRUE(EsperaCondicao(
      [&] {
        for (const auto& e : fs::directory_iterator(raiz_.raiz() + "/tmp"))
          if (e.path().filename().string().rfind("R-1f", 0) == 0) return false;
        return true;
      },
      kLimiteMs));
  // The file is gone before its payload is handled: give the handling its moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(gerente_.NadaRecebido());
  for (const std::string& nsu : nsus) EXPECT_EQ(Registro(nsu).Estado(), kEstadoTimeoutHost) << nsu;
  EXPECT_TRUE(diario_.Eventos("rx", {{"mti", "0202"}}).empty());
  EXPECT_TRUE(mardol_.Vivo());
}

}  // namespace
