// The terminal services in the real mardol with the real host stand-in, this test as the
// terminal manager: a terminal open answered with the company's block, a sale approved and
// then undone by the class-2 query that follows it, the special-treatment reply, and a
// reload after which the company signs on again. Every wait is bounded; both processes
// are stopped by their pids.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/hipercard_module/mardol_host_util.h"

namespace {

using mardol_host::kLimiteMs;

const std::string kNul(1, '\0');

class ServicosComMardol : public mardol_host::MardolComHostTeste {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MardolComHostTeste::SetUp());
    ASSERT_NO_FATAL_FAILURE(Inicia());
  }
};

TEST_F(ServicosComMardol, AberturaConsultaTratamentoERecarga) {
  // Terminal open of a company not loaded yet: the load answers with the block.
  ASSERT_TRUE(gerente_.Envia(PedidoPdv(1, 1, conf_.empresa)));
  auto r = ProximaResposta();
  ASSERT_TRUE(r) << Saidas();
  EXPECT_EQ(r->Classe(), 0);
  EXPECT_EQ(r->Item('D'), "Terminal Aberto");
  EXPECT_EQ(r->Item('C').size(), 81u);
  ASSERT_TRUE(diario_.Espera("tx", {{"mti", "0810"}}, 1, kLimiteMs)) << Saidas();

  // A sale, approved; the terminal then asks whether it went through with its next
  // sequence byte: the module undoes it with the host and answers with the header.
  ASSERT_TRUE(gerente_.Envia(Venda("1000", "PDV00012", "012", 7)));
  r = ProximaResposta();
  ASSERT_TRUE(r) << Saidas();
  ASSERT_EQ(r->Item('H').size(), 85u) << Saidas();
  ASSERT_EQ(r->Item('H').substr(0, 2), "00");
  const std::string nsu = r->Item('H').substr(77, 6);

  const auto consulta = PedidoPdv(2, 0, conf_.empresa, "", "PDV00012", "012", 8);
  ASSERT_TRUE(gerente_.Envia(consulta));
  r = ProximaResposta();
  ASSERT_TRUE(r) << Saidas();
  std::vector<uint8_t> cabecalho(consulta.begin(), consulta.begin() + kTamCabecalhoPdv);
  cabecalho[kPosClasse] = 0;
  EXPECT_EQ(r->msg, cabecalho) << "header only, class 0";
  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0420"}}, 1, kLimiteMs)) << Saidas();
  EXPECT_EQ(diario_.Eventos("rx", {{"mti", "0420"}})[0]["id"], "00" + nsu);

  EXPECT_EQ(Registro(nsu).Estado(), kEstadoDesfeito);

  // Asked again, there is nothing left to undo.
  ASSERT_TRUE(gerente_.Envia(consulta));
  r = ProximaResposta();
  ASSERT_TRUE(r) << Saidas();
  EXPECT_EQ(r->Classe(), 255);
  EXPECT_EQ(r->Item('D'), "Trn nao existe");

  // Special treatment, long form.
  ASSERT_TRUE(gerente_.Envia(PedidoPdv(1, 21, conf_.empresa, "0" + kNul + "6062820000000001", "PDV00012",
                                       "012", 9, kVersao0300)));
  r = ProximaResposta();
  ASSERT_TRUE(r) << Saidas();
  EXPECT_EQ(r->Classe(), 0);
  EXPECT_EQ(r->Item('1').substr(0, 9), "005100012");
  EXPECT_EQ(r->Item('1').size(), 43u);
  EXPECT_EQ(r->Item('2'), "10000100000");  // cash credit and cancellation by default
  EXPECT_EQ(r->Item('5'), "TRAT:2");

  // A reload: no reply; the next sale signs on first.
  ASSERT_TRUE(gerente_.Envia(PedidoPdv(1, 9, conf_.empresa, "R" + kNul + "********")));
  ASSERT_TRUE(gerente_.Envia(Venda("1000", "PDV00012", "012", 10)));
  r = ProximaResposta();
  ASSERT_TRUE(r) << Saidas();
  EXPECT_EQ(r->msg[kPosCodigoFuncao], 48) << "the reload has no reply of its own";
  EXPECT_EQ(r->Item('H').substr(0, 2), "00");
  EXPECT_EQ(diario_.Eventos("rx", {{"mti", "0800"}}).size(), 2u) << Saidas();
}

}  // namespace
