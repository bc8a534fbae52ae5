// The terminal services in the real mardol with the real host stand-in, this test as the
// terminal manager: a terminal open answered with the company's block, a sale approved and
// then undone by the class-2 query that follows it, the special-treatment reply, and a
// reload after which the company signs on again. Every wait is bounded; both processes
// are stopped by their pids.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "hipercard_module/txlog/contexto_log.h"
#include "hipercard_module/txlog/leitor_log.h"
#include "hipercard_module/txlog/registro_log.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/host_e2e_util.h"
#include "tests/hipercard_module/modulo_util.h"
#include "terminal_manager/wire/classes_funcao.h"

namespace {

constexpr long kLimiteMs = 20000;
const std::string kNul(1, '\0');

struct Resposta {
  std::vector<uint8_t> msg;
  std::vector<std::pair<char, std::string>> itens;
  uint8_t Classe() const { return msg[kPosClasse]; }
  std::string Item(char tag) const {
    for (const auto& [t, v] : itens)
      if (t == tag) return v;
    return {};
  }
};

class ServicosComMardol : public ::testing::Test {
 protected:
  void SetUp() override {
    host_e2e::EscreveConfiguracao(raiz_, conf_);
    ASSERT_TRUE(gerente_.Criada());
    ASSERT_TRUE(host_.Inicia({std::string(ZELTO_BIN_DIR) + "/standins/host/host", "--diario",
                              diario_.Caminho(), "--tempo-max", "90000", "--intervalo", "20"},
                             raiz_.base() + "/host.out"));
    ASSERT_TRUE(diario_.Espera("inicio", {}, 1, kLimiteMs));
    ASSERT_TRUE(mardol_.Inicia({std::string(ZELTO_BIN_DIR) + "/hipercard_module/mardol"},
                               raiz_.base() + "/mardol.out"));
    ASSERT_TRUE(gerente_.Proxima(kLimiteMs).has_value()) << "no table load from the module";
    ASSERT_TRUE(gerente_.AbrePedidos(kLimiteMs));
  }

  // The next reply that is not one of the module's own table loads.
  std::optional<Resposta> Proxima() {
    for (;;) {
      auto m = gerente_.Proxima(kLimiteMs);
      if (!m || m->size() < 2 + kTamCabecalhoPdv) return std::nullopt;
      Resposta r;
      r.msg.assign(m->begin() + 2, m->end());
      if (r.msg[kPosCodigoFuncao] == kFuncCargaTabelas) continue;
      std::span<const uint8_t> dados;
      EXPECT_EQ(DadosMensagemPdv(r.msg, dados), kMsgOk);
      LeitorServicos leitor(dados);
      ServicoResposta s;
      while (leitor.Proximo(s) == 1)
        r.itens.emplace_back(static_cast<char>(s.tag), std::string(s.dados.begin(), s.dados.end()));
      return r;
    }
  }

  std::vector<uint8_t> Venda(uint8_t sequencia) {
    return PedidoPdv(1, 48, conf_.empresa,
                     "1000" + kNul + ";6062820000000001=2912101000000?" + kNul + "1" + kNul + "0" + kNul,
                     "PDV00012", "012", sequencia);
  }

  std::string Saidas() {
    return "host:\n" + raiz_.Le("../host.out") + "mardol:\n" + raiz_.Le("../mardol.out") +
           "journal:\n" + raiz_.Le("../diario.txt");
  }

  RaizTemporaria raiz_;
  host_e2e::ConfiguracaoE2e conf_;
  host_e2e::DiarioHost diario_{raiz_.base() + "/diario.txt"};
  GerenteFalso gerente_;
  host_e2e::ProcessoFilho host_;
  host_e2e::ProcessoFilho mardol_;
};

TEST_F(ServicosComMardol, AberturaConsultaTratamentoERecarga) {
  // Terminal open of a company not loaded yet: the load answers with the block.
  ASSERT_TRUE(gerente_.Envia(PedidoPdv(1, 1, conf_.empresa)));
  auto r = Proxima();
  ASSERT_TRUE(r) << Saidas();
  EXPECT_EQ(r->Classe(), 0);
  EXPECT_EQ(r->Item('D'), "Terminal Aberto");
  EXPECT_EQ(r->Item('C').size(), 81u);
  ASSERT_TRUE(diario_.Espera("tx", {{"mti", "0810"}}, 1, kLimiteMs)) << Saidas();

  // A sale, approved; the terminal then asks whether it went through with its next
  // sequence byte: the module undoes it with the host and answers with the header.
  ASSERT_TRUE(gerente_.Envia(Venda(7)));
  r = Proxima();
  ASSERT_TRUE(r) << Saidas();
  ASSERT_EQ(r->Item('H').size(), 85u) << Saidas();
  ASSERT_EQ(r->Item('H').substr(0, 2), "00");
  const std::string nsu = r->Item('H').substr(77, 6);

  const auto consulta = PedidoPdv(2, 0, conf_.empresa, "", "PDV00012", "012", 8);
  ASSERT_TRUE(gerente_.Envia(consulta));
  r = Proxima();
  ASSERT_TRUE(r) << Saidas();
  std::vector<uint8_t> cabecalho(consulta.begin(), consulta.begin() + kTamCabecalhoPdv);
  cabecalho[kPosClasse] = 0;
  EXPECT_EQ(r->msg, cabecalho) << "header only, class 0";
  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0420"}}, 1, kLimiteMs)) << Saidas();
  EXPECT_EQ(diario_.Eventos("rx", {{"mti", "0420"}})[0]["id"], "00" + nsu);

  ContextoLog log;
  ASSERT_EQ(DefineEstrLog(log, DefinicaoLog{"dat", kTamRegistroLog, 51, 57, 20}), 0);
  RegistroLog registro;
  std::time_t agora = std::time(nullptr);
  std::tm t{};
  localtime_r(&agora, &t);
  char mmdd[8];
  std::snprintf(mmdd, sizeof mmdd, "%02d%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100);
  ASSERT_EQ(LeRegistroLog(log, conf_.empresa, registro, nsu, mmdd), 0);
  EXPECT_EQ(registro.Estado(), kEstadoDesfeito);

  // Asked again, there is nothing left to undo.
  ASSERT_TRUE(gerente_.Envia(consulta));
  r = Proxima();
  ASSERT_TRUE(r) << Saidas();
  EXPECT_EQ(r->Classe(), 255);
  EXPECT_EQ(r->Item('D'), "Trn nao existe");

  // Special treatment, long form.
  ASSERT_TRUE(gerente_.Envia(PedidoPdv(1, 21, conf_.empresa, "0" + kNul + "6062820000000001", "PDV00012",
                                       "012", 9, kVersao0300)));
  r = Proxima();
  ASSERT_TRUE(r) << Saidas();
  EXPECT_EQ(r->Classe(), 0);
  EXPECT_EQ(r->Item('1').substr(0, 9), "005100012");
  EXPECT_EQ(r->Item('1').size(), 43u);
  EXPECT_EQ(r->Item('2'), "10000100000");  // cash credit and cancellation by default
  EXPECT_EQ(r->Item('5'), "TRAT:2");

  // A reload: no reply; the next sale signs on first.
  ASSERT_TRUE(gerente_.Envia(PedidoPdv(1, 9, conf_.empresa, "R" + kNul + "********")));
  ASSERT_TRUE(gerente_.Envia(Venda(10)));
  r = Proxima();
  ASSERT_TRUE(r) << Saidas();
  EXPECT_EQ(r->msg[kPosCodigoFuncao], 48) << "the reload has no reply of its own";
  EXPECT_EQ(r->Item('H').substr(0, 2), "00");
  EXPECT_EQ(diario_.Eventos("rx", {{"mti", "0800"}}).size(), 2u) << Saidas();
}

}  // namespace
