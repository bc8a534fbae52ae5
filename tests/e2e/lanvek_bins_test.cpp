// The real lanvek with the fake module as module 51: the first message of the company
// has the module load its tables, and the load announces BIN ranges (for every company,
// or for the company alone); card sales in those ranges go to module 51 and its reply
// returns to the terminal; a card outside every range gets the no-module reply.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

constexpr int kModulo = 51;
constexpr uint8_t kFuncaoVenda = 0x30;
constexpr uint8_t kFuncaoModuloDados = 0x40;  // the module named by the request's data
const std::string kTerminal = "00000041";
// The module's 'c' item "400000;499999;" is one range: the leading digits "400000", the
// card's first 9 digits from 400000000 to 400000999 (the rest of the text is not read).
const std::string kCartaoNaFaixa = "4000001234567899";

// A version-0x300 request whose routing fields name module 51 (no card rule applies).
std::vector<uint8_t> PedidoAoModulo(uint8_t funcao, const std::string& dados) {
  return e2e::PedidoAoModulo(kModulo, kTerminal, funcao, dados);
}

// A typed card sale: the card field is the first data field.
std::vector<uint8_t> Venda(const std::string& cartao) {
  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = kClasseTransacao;
  m.funcao = kFuncaoVenda;
  m.terminal = kTerminal;
  m.campoCartao = 0;
  m.campos = {cartao, "0"};
  return terminal_pdv::MontaMensagem(m);
}

// The first and the last request the fake module journaled.
std::string PrimeiroPedido(const std::string& caminho) {
  const std::vector<std::string> p = PedidosDiarioModulo(caminho);
  return p.empty() ? std::string() : p.front();
}

std::string UltimoPedido(const std::string& caminho) {
  const std::vector<std::string> p = PedidosDiarioModulo(caminho);
  return p.empty() ? std::string() : p.back();
}

class LanvekBins : public e2e::LanvekFixture {
 protected:
  // How the fake module answers the table-load request.
  virtual std::vector<std::string> OpcoesModulo() const { return {"carga", "todas"}; }

  void SetUp() override {
    lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
    ASSERT_NO_FATAL_FAILURE(IniciaModuloFalso(modulo_, kModulo, "diario.51", OpcoesModulo()));
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    ASSERT_NO_FATAL_FAILURE(Conecta(t_));
    // The link may still be finding the module's queue.
    ASSERT_TRUE(e2e::Espera(
        [&] { return e2e::LeResposta(Pede(PedidoAoModulo(kFuncaoModuloDados, "VENDA"))).textoD == "APROVADA"; },
        kLimiteMs));
  }

  std::string Diario() const { return CaminhoDiario("diario.51"); }

  std::vector<uint8_t> Pede(const std::vector<uint8_t>& msg) { return LanvekFixture::Pede(t_, msg); }

  static void EsperaSemModulo(const std::vector<uint8_t>& r) {
    const e2e::RespostaLida l = e2e::LeResposta(r);
    ASSERT_TRUE(l.valida);
    EXPECT_EQ(l.classe, 0xFF);
    EXPECT_EQ(l.terminal, kTerminal);
    EXPECT_EQ(l.textoD, "Cartao nao configurado");
    EXPECT_EQ(l.codigoH, "S1");
  }

  // A terminal's own table-load request: the module loads again, and a sale in its
  // ranges is served.
  void CarregaFaixas() {
    ASSERT_TRUE(t_.EnviaMensagem(PedidoAoModulo(kFuncPedidoCarga, "SolicitaCarga;")));
    ASSERT_TRUE(e2e::Espera(
        [&] { return e2e::LeResposta(Pede(Venda(kCartaoNaFaixa))).textoD == "APROVADA"; },
        kLimiteMs));
  }

  ProcessoTeste modulo_;  // stopped by its pid when the test ends
  ConexaoTerminal t_;
};

TEST_F(LanvekBins, VendaNasFaixasDoModuloVaiAoModuloEVolta) {
  // The first thing the module got: the terminal manager's own load request for the
  // company, before its first message was handled.
  const std::string carga = PrimeiroPedido(Diario());
  ASSERT_GT(carga.size(), kTamCabecalhoPdv + 14);
  EXPECT_EQ(carga.substr(kPosEmpresa, 8), "00000001");
  EXPECT_EQ(carga.substr(kPosTerminal, 8), "Lanvek01");
  EXPECT_EQ(carga.compare(kTamCabecalhoPdv, 14, "SolicitaCarga;"), 0);

  for (const std::string cartao : {"4000000000000002", "4000009999999999"}) {
    SCOPED_TRACE(cartao);
    const std::vector<uint8_t> r = Pede(Venda(cartao));
    const e2e::RespostaLida l = e2e::LeResposta(r);
    ASSERT_TRUE(l.valida);
    EXPECT_EQ(l.terminal, kTerminal);
    EXPECT_EQ(l.textoD, "APROVADA");
    EXPECT_EQ(l.codigoH, "00");
    // The module got the sale with its card field.
    const std::string pedido = UltimoPedido(Diario());
    ASSERT_GT(pedido.size(), kTamCabecalhoPdv);
    EXPECT_EQ(static_cast<uint8_t>(pedido[kPosCodigoFuncao]), kFuncaoVenda);
    EXPECT_EQ(pedido.compare(kTamCabecalhoPdv, cartao.size(), cartao), 0);
  }

  // The load's 'y' "1;3;" gave module 51 the bit that keeps a card's track-1 tail in the
  // request it receives (any other module would get the card without it).
  const std::string comTrilha = kCartaoNaFaixa + "\x04" "B4000001234567899^NOME^2512";
  EXPECT_EQ(e2e::LeResposta(Pede(Venda(comTrilha))).textoD, "APROVADA");
  EXPECT_EQ(UltimoPedido(Diario()).compare(kTamCabecalhoPdv, comTrilha.size() + 1,
                                           std::string(comTrilha) + '\0'),
            0);
}

// The load is the company's own: its ranges go to the company's entry.
class LanvekBinsDaEmpresa : public LanvekBins {
 protected:
  std::vector<std::string> OpcoesModulo() const override { return {"carga"}; }
};

TEST_F(LanvekBinsDaEmpresa, CartaoForaDasFaixasRecebeSemModulo) {
  CarregaFaixas();
  const std::string antes = UltimoPedido(Diario());
  // Just past the range's end, just before its start, the second number of the item's
  // text, and a Mastercard and a Visa whose networks have no module here.
  for (const std::string cartao : {"4000010000000000", "3999999999999999", "4999990000000001",
                                   "5500000000000004", "4111111111111111"}) {
    SCOPED_TRACE(cartao);
    EsperaSemModulo(Pede(Venda(cartao)));
  }
  EXPECT_EQ(UltimoPedido(Diario()), antes);  // none reached the module
}

}  // namespace
