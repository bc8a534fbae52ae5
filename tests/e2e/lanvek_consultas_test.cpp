// The real lanvek answering what it answers itself, beside fake modules: a card query
// answered locally, a repeated card refused before it reaches the module, and an
// operator table loaded by a module and then queried.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/comum/modulo_falso_util.h"
#include "wire/cabecalho_pdv.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

constexpr int kModulo = 4;
const std::string kCartao = "4111111111111111=2512101";

std::vector<uint8_t> Pedido(uint8_t funcao, std::vector<std::string> campos, int16_t campoCartao = -1) {
  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = 1;
  m.funcao = funcao;
  m.terminal = "00000011";
  m.campoCartao = campoCartao;
  m.campos = std::move(campos);
  return terminal_pdv::MontaMensagem(m);
}

using e2e::Item;

class LanvekConsultas : public e2e::LanvekFixture {
 protected:
  // Network 4 served by the fake module, which answers the company's load with its
  // ranges (400000-499999) and leaves card queries to lanvek.
  void Inicia(const std::vector<std::string>& opcoes, const std::string& lanvekIni = "") {
    lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
    lanvek_.EscreveLanvekIni(lanvekIni);
    std::vector<std::string> o = {"carga", "consultalocal"};
    o.insert(o.end(), opcoes.begin(), opcoes.end());
    IniciaModuloFalso(modulo_, kModulo, "diario.4", o);
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    Conecta(t_);
  }
  int Vendas() {
    int n = 0;
    for (const std::string& p : PedidosDiarioModulo(CaminhoDiario("diario.4")))
      n += p.size() > kPosCodigoFuncao && static_cast<uint8_t>(p[kPosCodigoFuncao]) == 0x30;
    return n;
  }

  ProcessoTeste modulo_;
  ConexaoTerminal t_;
};

TEST_F(LanvekConsultas, ConsultaRespondidaPeloLanvek) {
  ASSERT_NO_FATAL_FAILURE(Inicia({}));
  std::vector<uint8_t> r;
  // Until the module's ranges are in, the card has no network.
  ASSERT_TRUE(e2e::Espera(
      [&] {
        r = Pede(t_, Pedido(0x15, {"0", "4111111111111111=2512201", ""}));
        return e2e::LeResposta(r).valida && r[2] == 0;
      },
      kLimiteMs));
  EXPECT_EQ(Item(r, '1'), "0111111000099000031122008");
  EXPECT_EQ(Item(r, '2'), "11100110");
  EXPECT_EQ(Item(r, '3'), "<ausente>");
  EXPECT_TRUE(PedidosDiarioModulo(CaminhoDiario("diario.4")).size() <= 1u);  // its load request only
}

TEST_F(LanvekConsultas, SegundaVendaDoCartaoRecusadaComoRepetida) {
  ASSERT_NO_FATAL_FAILURE(Inicia({"aprova"}, "[ControleCartao]\r\nVisa=1\r\n"));
  const std::vector<uint8_t> venda = Pedido(0x30, {kCartao, "1000"}, 0);
  e2e::RespostaLida primeira;
  ASSERT_TRUE(e2e::Espera(
      [&] {
        primeira = e2e::LeResposta(Pede(t_, venda));
        return primeira.textoD == "APROVADA";
      },
      kLimiteMs));
  EXPECT_EQ(primeira.classe, 0);
  const e2e::RespostaLida segunda = e2e::LeResposta(Pede(t_, venda));
  EXPECT_EQ(segunda.classe, 0xFF);
  EXPECT_EQ(segunda.textoD, "Cartao repetido");
  EXPECT_EQ(segunda.codigoH, "S1");
  EXPECT_EQ(Vendas(), 1);
  // Another card still goes through.
  EXPECT_EQ(e2e::LeResposta(Pede(t_, Pedido(0x30, {"4012888888881881=2512101", "1000"}, 0))).textoD,
            "APROVADA");
}

TEST_F(LanvekConsultas, CargaDeOperadorasEConsulta17) {
  ASSERT_NO_FATAL_FAILURE(Inicia({"operadoras"}));
  std::vector<uint8_t> r;
  ASSERT_TRUE(e2e::Espera(
      [&] {
        r = Pede(t_, Pedido(0xF1, {"17"}));
        return r.size() > 30 && r[2] == 0;
      },
      kLimiteMs));
  const std::string nos = "017" "02" "001VIVO                " "002CLARO               ";
  std::string esperado = "\x01X";
  esperado.push_back(static_cast<char>(nos.size() + 3));
  esperado.push_back('\0');
  esperado += "C01" + nos;
  EXPECT_EQ(e2e::TextoDe(std::span(r).subspan(30, esperado.size())), esperado);
  EXPECT_NE(Item(r, 'v'), "<ausente>");
}

}  // namespace
