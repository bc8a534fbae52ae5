// The bounded walk over the request's data: fields and tags are looked for only inside
// the data the header announces, and only when all of it was received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/terminal/campos_pedido.h"
#include "tests/hipercard_module/modulo_util.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) { return wire::ComoBytes(s); }

TEST(CamposPedido, CamposSeparadosPorNul) {
  const std::string dados("0\0;4012=2512\0TimeStamp:123\0", 27);
  EXPECT_EQ(CampoDados(Bytes(dados), 0), "0");
  EXPECT_EQ(CampoDados(Bytes(dados), 1), ";4012=2512");
  EXPECT_EQ(CampoDados(Bytes(dados), 2), "TimeStamp:123");
  EXPECT_FALSE(CampoDados(Bytes(dados), 3));

  const std::string semNulFinal("abc\0de", 6);  // the last field ends with the data
  EXPECT_EQ(CampoDados(Bytes(semNulFinal), 1), "de");
  EXPECT_FALSE(CampoDados(Bytes(semNulFinal), 2));
  EXPECT_EQ(CampoDados({}, 0), "");
  EXPECT_FALSE(CampoDados({}, 1));
}

TEST(CamposPedido, ProcuraCampoTagDentroDosDados) {
  const std::string dados("0\0CSEG:123\0OPR:42\0OPR", 21);
  EXPECT_EQ(ProcuraCampoTag(Bytes(dados), "CSEG:"), "123");
  EXPECT_EQ(ProcuraCampoTag(Bytes(dados), "OPR:"), "42");
  EXPECT_EQ(ProcuraCampoTag(Bytes(dados), "0"), "");
  EXPECT_FALSE(ProcuraCampoTag(Bytes(dados), "EMV:"));
  EXPECT_FALSE(ProcuraCampoTag(Bytes(dados), "OPR:X"));     // the last field is cut short
  EXPECT_FALSE(ProcuraCampoTag(Bytes(dados), "CSEG:", 11));  // from the third field on
  EXPECT_FALSE(ProcuraCampoTag(Bytes(dados), "OPR", 500));   // past the data
}

TEST(CamposPedido, DadosDoPedidoSaoOsAnunciadosEInteirosRecebidos) {
  ContextoModulo ctx;
  // A tag in bytes after the announced data is not part of the request.
  auto pedido = PedidoPdv(1, 48, "EMPRESA1", std::string("0\0CSEG:1", 8));
  const std::string sobra("\0OPR:99", 7);
  pedido.insert(pedido.end(), sobra.begin(), sobra.end());
  DefinePedido(ctx, pedido);
  EXPECT_EQ(VerificaFormaPedido(ctx.Pedido()), FormaPedido::Valida);
  EXPECT_EQ(DadosPedido(ctx).size(), 8u);
  EXPECT_EQ(ProcuraCampoTag(DadosPedido(ctx), "CSEG:"), "1");
  EXPECT_FALSE(ProcuraCampoTag(DadosPedido(ctx), "OPR:"));

  // An announced length past the bytes received gives no data at all.
  wire::GravaU16(pedido, kPosTamDados, 100);
  DefinePedido(ctx, pedido);
  EXPECT_EQ(VerificaFormaPedido(ctx.Pedido()), FormaPedido::DadosAlemDoRecebido);
  EXPECT_TRUE(DadosPedido(ctx).empty());

  // Longer than the request buffer: cut to 1,500 bytes, so its data is no longer whole.
  DefinePedido(ctx, PedidoPdv(1, 48, "EMPRESA1", std::string(1490, 'x')));
  EXPECT_EQ(ctx.tamPedido, 1500);
  EXPECT_EQ(VerificaFormaPedido(ctx.Pedido()), FormaPedido::DadosAlemDoRecebido);

  DefinePedido(ctx, std::vector<uint8_t>(29, 0));
  EXPECT_EQ(VerificaFormaPedido(ctx.Pedido()), FormaPedido::Curta);
  EXPECT_TRUE(DadosPedido(ctx).empty());
}

}  // namespace
