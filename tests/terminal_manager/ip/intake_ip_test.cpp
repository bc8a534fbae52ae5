// The intake's '&' lookup on loaded IP tables: a terminal whose connection left the
// company to the message names its address, and the table's company replaces '&'; the
// same text on a connection that did not ask for it is just an invalid company code.
#include <string>
#include <vector>

#include "terminal_manager/ip/tabelas_ip.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace {

using namespace intake_teste;

// A card whose range the fixture's BIN context routes to network 5.
const std::string kCartao = std::string("4012888888881881") + '\0' + "0" + '\0';

// "&" + an address in 7 base-36 digits, its first byte most significant.
std::string EmpresaComEndereco(uint32_t numero) {
  std::string s(7, '0');
  for (int i = 6; i >= 0; --i, numero /= 36)
    s[static_cast<size_t>(i)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[numero % 36];
  return "&" + s;
}

class IntakeIp : public RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    // A mandatory conversion that lets the message name the address: the connection
    // passes '&' for any address it finds no company for.
    raiz_.Escreve("config/tabip.ini",
                  "[Geral]\r\nPodeObterIpCodigoEmpresa=1\r\n"
                  "[AssociacaoIpEmpresaTerminal]\r\nConverteIpEmpresa=1\r\n"
                  "TipoConversaoEmpresa=32770\r\nMascaraSubRedeEmpresa=255.255.255.0\r\n"
                  "[TabIpEmpresaTerminalAbsoluto]\r\n10.9.8.7=00000987\r\n10.9.8.6=0000 986\r\n");
    CarregaTabelasIp(nullptr);
  }
  void TearDown() override {
    raiz_.Escreve("config/tabip.ini", "");
    CarregaTabelasIp(nullptr);  // the tables are the process's: leave them empty
    RecepcaoTest::TearDown();
  }
};

TEST_F(IntakeIp, EComercialDaConexaoTomaAEmpresaDoEnderecoNomeado) {
  LigaModulos();
  OrigemMensagemPdv o = Origem(7);
  CodigoPdv terminal{};
  ASSERT_EQ(ConverteEnderecoConexao(o.enderecoIp, o.empresaEndereco, terminal), ResultadoConversaoIp::Aceita);
  ASSERT_EQ(o.empresaEndereco[0], '&');
  Recebe(Envelopado(Mensagem(kClasseTransacao, 0x10, EmpresaComEndereco(0x0A090807), "00000011", kCartao, 0)), o);
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(Texto(modulosDespacho_.pedidos[0].sessao->empresa), "00000987");
  EXPECT_EQ(modulosDespacho_.pedidos[0].sessao->enderecoIp, Endereco(10, 9, 8, 7));

  // An entry that cannot name a company's files is no company: refused and closed.
  Recebe(Envelopado(Mensagem(kClasseTransacao, 0x10, EmpresaComEndereco(0x0A090806), "00000012", kCartao, 0)), o);
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(transporte_.fechados, std::vector<IdConexao>{7});
  EXPECT_EQ(Monitor(), std::vector<std::string>{"Empresa indefinida para 10.1.2.3 "});
}

TEST_F(IntakeIp, EComercialSoValeOndeAConexaoPediu) {
  LigaModulos();
  Recebe(Envelopado(Mensagem(kClasseTransacao, 0x10, EmpresaComEndereco(0x0A090807), "00000011", kCartao, 0)));
  EXPECT_TRUE(modulosDespacho_.pedidos.empty());
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  EXPECT_EQ(transporte_.respostas[0].TextoD(), "* Msg Invalida *");
  EXPECT_TRUE(transporte_.fechados.empty());
}

}  // namespace
