// Faults a store saw under malformed requests, with the real lanvek, mardol and host
// stand-in: an amount that is not all digits is refused by the module as inconsistent
// data, and neither the host nor the transaction log ever sees it.
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;

class EstradaFalhas : public estrada::EstradaTeste {};

TEST_F(EstradaFalhas, ValorNaoNumericoRecusadoSemHostNemLog) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000021", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));
  // One good sale first: the establishment is signed on and the day's log exists.
  const RespostaPdv boa = VendaAprovada(t, "100");
  const std::string log = ArquivoLogEmpresa(boa.Mmdd());
  const std::string logAntes = e2e::LeArquivo(log);
  ASSERT_FALSE(logAntes.empty()) << log;
  const size_t vendasNoHost = Eventos("rx", {{"mti", "0200"}}).size();

  for (const std::string valor : {"99x999999999", "=100", "1 00"}) {
    SCOPED_TRACE(valor);
    const RespostaPdv r = t.Vende(valor);
    ASSERT_EQ(r.leitura, Leitura::Quadro) << Saidas();
    EXPECT_NE(r.classe, 0) << r.Resumo();
    EXPECT_EQ(r.D(), "Dados Inconsist.") << r.Resumo();
    EXPECT_EQ(r.CodigoH(), "S7") << r.Resumo();
    EXPECT_TRUE(r.Nsu().empty()) << r.Resumo();
  }
  EXPECT_EQ(Eventos("rx", {{"mti", "0200"}}).size(), vendasNoHost) << Saidas();
  EXPECT_EQ(e2e::LeArquivo(log), logAntes);

  // The road still runs, and only the good sale reaches the host.
  const RespostaPdv depois = VendaAprovada(t, "250");
  const auto rx = Eventos("rx", {{"mti", "0200"}, {"nsu", depois.Nsu()}});
  ASSERT_EQ(rx.size(), 1u) << Saidas();
  EXPECT_EQ(rx[0].at("valor"), "000000000250");
  EXPECT_TRUE(mardol_.Vivo());
  EXPECT_TRUE(lanvek_.processo().Vivo());
}

}  // namespace
