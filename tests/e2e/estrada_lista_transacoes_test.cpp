// A terminal's list of its company's pending transactions, through the real lanvek, over
// the day file the real mardol writes for a sale the host stand-in approved.
#include <cstdio>

#include "txlog/nsu.h"
#include "tests/e2e/estrada_util.h"

namespace estrada {
namespace {

constexpr uint8_t kFuncListaTransacoes = 0x0A;

std::vector<uint8_t> PedidoLista(const Terminal& t, const std::string& mmdd) {
  return Mensagem(kClasseTransacao, kFuncListaTransacoes, t.codigo(), t.empresa(),
                  {"0", "", "2000" + mmdd, "00000000", "0"});
}

TEST_F(EstradaTeste, ListaMostraVendaAprovadaAteSuaConfirmacao) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000001", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));
  const RespostaPdv venda = VendaAprovada(t, "10500");
  ASSERT_FALSE(venda.Nsu().empty());
  ASSERT_EQ(EsperaEstado(venda.Nsu(), venda.Mmdd(), kEstadoAprovado), kEstadoAprovado);

  RespostaPdv lista = t.Pede(PedidoLista(t, venda.Mmdd()));
  ASSERT_EQ(lista.leitura, Leitura::Quadro) << Saidas();
  ASSERT_EQ(lista.classe, 0) << lista.Resumo();
  const std::string item = lista.Item('P');
  ASSERT_EQ(item.size(), 57u) << lista.Resumo();
  EXPECT_EQ(item.substr(0, 8), cenario_.empresa);
  EXPECT_EQ(item.substr(8, 8), t.codigo());
  EXPECT_EQ(item.substr(16, 4), venda.Mmdd());
  EXPECT_EQ(item.substr(20, 6), venda.Nsu());
  EXPECT_EQ(item.substr(26, 2), "51");
  EXPECT_EQ(item.substr(43, 6), "048002");  // card sale, a sale's type
  const auto registro = Registro(venda.Nsu(), venda.Mmdd());
  ASSERT_TRUE(registro.has_value());
  EXPECT_EQ(item.substr(28, 6), registro->Texto(kCampoCodigoAutorizacao));
  // The key names the sale's record (the sign-on's came before it).
  char chave[16];
  std::snprintf(chave, sizeof chave, "00000%03x", static_cast<unsigned>(NumeroRegistroNsu(venda.Nsu())));
  EXPECT_EQ(item.substr(49), chave);

  t.Confirma(venda.Z());
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", venda.Nsu()}})) << Saidas();
  ASSERT_EQ(EsperaEstado(venda.Nsu(), venda.Mmdd(), kEstadoFinalizado), kEstadoFinalizado);
  lista = t.Pede(PedidoLista(t, venda.Mmdd()));
  EXPECT_EQ(lista.classe, kClasseTransacao) << lista.Resumo();
  EXPECT_EQ(lista.D(), "Nao existe pendencia") << lista.Resumo();
}

}  // namespace
}  // namespace estrada
