// A card query for the module's own card on the whole road: mardol announces that it
// answers card queries itself, so lanvek hands the query over and mardol's answer comes
// back to the terminal.
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;

class EstradaConsulta : public estrada::EstradaTeste {};

TEST_F(EstradaConsulta, ConsultaDoCartaoDoModuloVaiAoMardol) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000012", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));

  const RespostaPdv r = t.Pede(estrada::Mensagem(
      estrada::kClasseTransacao, 0x15, t.codigo(), t.empresa(),
      {"0", estrada::kCartao + "=2912101000000", ""}));
  ASSERT_EQ(r.leitura, Leitura::Quadro) << Saidas();
  EXPECT_EQ(r.funcao, 0x15) << r.Resumo();
  EXPECT_EQ(r.terminal, "00000012");
  // mardol's own answer: its network in item '1', and the version item that lanvek adds
  // to module replies only.
  EXPECT_EQ(r.Item('1').substr(0, 2), "51") << r.Resumo();
  EXPECT_TRUE(r.Tem('v')) << r.Resumo();

  // lanvek recorded the query going to module 51 and the reply coming from it.
  int doModulo = 0;
  for (const auto& reg : e2e::RegistrosAudit(lanvek_.DiretorioAudit())) {
    if (reg.tipo != '1') continue;
    const std::string texto = e2e::TextoDe(reg.dados);
    doModulo += reg.dados.size() > 3 && reg.dados[3] == 0x15 &&
                texto.find("R=51]") != std::string::npos;
  }
  EXPECT_EQ(doModulo, 1) << Saidas();
}

}  // namespace
