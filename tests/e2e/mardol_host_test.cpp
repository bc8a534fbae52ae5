// The real mardol with the real host stand-in on a temporary product root, and this test
// as the terminal manager: a company's first sale signs it on and goes to the host only
// after the 0810; approvals and declines come back to the terminal manager's queue; a
// decline is confirmed with its 0202; a silent host ends in "Servico indisp." and an
// 0420; an answer that comes after the expiry is ignored. Every wait is bounded; both
// processes are stopped by their pids.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hipercard_module/txlog/contexto_log.h"
#include "hipercard_module/txlog/leitor_log.h"
#include "hipercard_module/txlog/registro_log.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/host_e2e_util.h"
#include "tests/hipercard_module/modulo_util.h"

namespace {

namespace fs = std::filesystem;
using host_e2e::LinhaDiario;

constexpr long kLimiteMs = 20000;

// Function code 48 (card read): amount, track 2, instalments, service fee.
std::vector<uint8_t> Venda(const std::string& valor, const std::string& terminal,
                           const std::string& sufixo) {
  const std::string nul(1, '\0');
  const std::string dados =
      valor + nul + ";6062820000000001=2912101000000?" + nul + "1" + nul + "0" + nul;
  return PedidoPdv(1, 48, "EMPRESA1", dados, terminal, sufixo);
}

// A reply as the terminal manager reads it, with its items.
struct Resposta {
  uint16_t numeroTerminal = 0;
  std::vector<uint8_t> msg;
  std::vector<std::pair<char, std::string>> itens;

  uint8_t Classe() const { return msg.size() > kPosClasse ? msg[kPosClasse] : 0; }
  std::vector<std::string> Linhas() const {
    std::vector<std::string> l;
    for (const auto& [t, v] : itens)
      if (t == 'I') l.push_back(v);
    return l;
  }
  bool TemLinhaCom(const std::string& texto) const {
    for (const std::string& l : Linhas())
      if (l.find(texto) != std::string::npos) return true;
    return false;
  }
  std::string Item(char tag) const {
    for (const auto& [t, v] : itens)
      if (t == tag) return v;
    return {};
  }
};

class MardolComHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host_e2e::EscreveConfiguracao(raiz_, conf_);
    ASSERT_TRUE(gerente_.Criada());
  }

  std::string Base() const { return raiz_.base(); }

  // The host stand-in with these rules, then mardol; waits for the module's table load.
  void Inicia(const std::vector<std::string>& regras) {
    std::vector<std::string> args = {std::string(ZELTO_BIN_DIR) + "/standins/host/host",
                                     "--diario", diario_.Caminho(), "--tempo-max", "90000",
                                     "--intervalo", "20"};
    for (const std::string& r : regras) {
      args.push_back("--regra");
      args.push_back(r);
    }
    ASSERT_TRUE(host_.Inicia(args, Base() + "/host.out")) << args[0];
    ASSERT_TRUE(diario_.Espera("inicio", {}, 1, kLimiteMs)) << raiz_.Le("../host.out");

    ASSERT_TRUE(mardol_.Inicia({std::string(ZELTO_BIN_DIR) + "/hipercard_module/mardol"},
                               Base() + "/mardol.out"));
    auto carga = gerente_.Proxima(kLimiteMs);
    ASSERT_TRUE(carga.has_value()) << "no table load from the module";
    ASSERT_TRUE(gerente_.AbrePedidos(kLimiteMs));
  }

  // The next reply of the module that is not one of its own table loads (function 0xFE).
  std::optional<Resposta> ProximaResposta(long ms = kLimiteMs) {
    for (;;) {
      auto m = gerente_.Proxima(ms);
      if (!m) return std::nullopt;
      if (m->size() < 2 + kTamCabecalhoPdv) continue;
      Resposta r;
      r.numeroTerminal = static_cast<uint16_t>((*m)[0] | ((*m)[1] << 8));
      r.msg.assign(m->begin() + 2, m->end());
      if (r.msg[kPosCodigoFuncao] == 0xFE) continue;
      std::span<const uint8_t> dados;
      EXPECT_EQ(DadosMensagemPdv(r.msg, dados), kMsgOk);
      LeitorServicos leitor(dados);
      ServicoResposta s;
      while (leitor.Proximo(s) == 1)
        r.itens.emplace_back(static_cast<char>(s.tag), std::string(s.dados.begin(), s.dados.end()));
      return r;
    }
  }

  static std::string MmddHoje() {
    std::time_t agora = std::time(nullptr);
    std::tm t{};
    localtime_r(&agora, &t);
    char mmdd[32];
    std::snprintf(mmdd, sizeof mmdd, "%02d%02d", t.tm_mon + 1, t.tm_mday);
    return mmdd;
  }

  // The logged record of an NSU of today's file.
  RegistroLog Registro(const std::string& nsu) {
    ContextoLog log;
    EXPECT_EQ(DefineEstrLog(log, DefinicaoLog{"dat", kTamRegistroLog, 51, 57, 20}), 0);
    RegistroLog r;
    EXPECT_EQ(LeRegistroLog(log, conf_.empresa, r, nsu, MmddHoje()), 0) << nsu;
    return r;
  }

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

  // What the processes printed and journaled, and the frame files left, for a failure.
  std::string Saidas() {
    std::string s = "host:\n" + raiz_.Le("../host.out") + "mardol:\n" + raiz_.Le("../mardol.out") +
                    "journal:\n" + raiz_.Le("../diario.txt") + "tmp:";
    for (const auto& e : fs::directory_iterator(raiz_.raiz() + "/tmp")) {
      const std::string nome = e.path().filename().string();
      s += " " + nome;
      if (nome.rfind("arq_", 0) == 0) {
        const std::string m = raiz_.Le("tmp/" + nome);
        if (m.size() > 8) s += " (" + std::string(m.c_str() + 8) + ")";
      }
    }
    s += "\nlog:";
    for (const auto& e : fs::recursive_directory_iterator(raiz_.raiz() + "/log"))
      s += " " + e.path().filename().string() + "(" +
           (e.is_regular_file() ? std::to_string(e.file_size()) : std::string("d")) + ")";
    return s;
  }

  RaizTemporaria raiz_;
  host_e2e::ConfiguracaoE2e conf_;
  host_e2e::DiarioHost diario_{raiz_.base() + "/diario.txt"};
  GerenteFalso gerente_;
  host_e2e::ProcessoFilho host_;
  host_e2e::ProcessoFilho mardol_;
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
  ASSERT_TRUE(host_e2e::Espera(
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
