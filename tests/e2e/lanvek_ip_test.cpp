// The real lanvek with IP tables: terminals connect from different loopback source
// addresses (127.0.0.x, 127.0.1.x) and a fake module stands behind network 51. A
// mandatory company conversion that finds no entry closes the line with its monitor
// text; an entry of the subnet table gives a company to a terminal that left it to the
// address ('?'), and the module receives the request under that company. The terminal
// tool's source-address option reaches the same tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/e2e_util.h"
#include "wire/cabecalho_pdv.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

constexpr int kModulo = 51;
constexpr uint8_t kFuncaoModuloDados = 0x40;

class LanvekIp : public e2e::LanvekFixture {
 protected:
  void SetUp() override {
    lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
    // Mandatory conversion by subnet table: 127.0.0.0/24 is company 00000077; 127.0.1.0/24
    // has no entry.
    raiz_.Escreve("config/tabip.ini",
                  "[AssociacaoIpEmpresaTerminal]\r\nConverteIpEmpresa=1\r\n"
                  "TipoConversaoEmpresa=32770\r\nMascaraSubRedeEmpresa=255.255.255.0\r\n"
                  "[TabSubRedeEmpresa]\r\n127.0.0.0=00000077\r\n");
  }

  void ConectaDe(ConexaoTerminal& t, const std::string& origem) {
    t.DefineOrigem(origem);
    Conecta(t);
  }
};

TEST_F(LanvekIp, SemEntradaFechaALinhaESubRedeDaAEmpresaAoModulo) {
  ProcessoTeste modulo;
  IniciaModuloFalso(modulo, kModulo, "diario.51", {"carga"});
  std::string erro;
  ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;

  ConexaoTerminal semEmpresa;
  ConectaDe(semEmpresa, "127.0.1.5");
  EXPECT_TRUE(semEmpresa.AguardaFechamento(kLimiteMs));
  EXPECT_TRUE(e2e::EsperaMensagemMonitor(raiz_.raiz(), "Empresa indefinida para 127.0.1.5 ", kLimiteMs))
      << e2e::LeArquivo(lanvek_.Saida());

  ConexaoTerminal t;
  ConectaDe(t, "127.0.0.6");
  const std::vector<uint8_t> venda =
      e2e::PedidoAoModuloEmpresa(kModulo, "00000061", kFuncaoModuloDados, "VENDA", "????????");
  std::vector<uint8_t> r;
  ASSERT_TRUE(e2e::Espera(
      [&] {
        r = Pede(t, venda);
        return e2e::LeResposta(r).textoD == "APROVADA";
      },
      kLimiteMs))
      << e2e::LeArquivo(lanvek_.Saida());
  const auto pedidos = PedidosDiarioModulo(CaminhoDiario("diario.51"));
  ASSERT_FALSE(pedidos.empty());
  const std::string& ultimo = pedidos.back();
  ASSERT_GE(ultimo.size(), kTamCabecalhoPdv);
  EXPECT_EQ(ultimo.substr(20, 8), "00000077");
  EXPECT_EQ(ultimo.substr(4, 8), "00000061");
  EXPECT_EQ(e2e::TextoDe(std::span(r).subspan(20, 8)), "00000077");

  // The terminal tool leaves from the address it is given, to the same effect.
  const std::string saida = raiz_.base() + "/terminal.txt";
  auto ferramenta = [&](const std::string& origem) {
    return ExecutaProcesso({std::string(ZELTO_BIN_DIR) + "/standins/terminal/terminal", "--porta",
                            std::to_string(lanvek_.porta()), "--origem", origem, "--versao", "0x300",
                            "--funcao", "0x40", "--terminal", "00000062", "--empresa", "????????",
                            "--campo", std::to_string(kModulo), "--campo", "0", "--campo", "VENDA",
                            "--espera", std::to_string(kLimiteMs)},
                           SaidaProcesso(saida, true, false), kLimiteMs * 2);
  };
  EXPECT_EQ(ferramenta("127.0.0.8"), 0) << e2e::LeArquivo(saida);
  EXPECT_NE(e2e::LeArquivo(saida).find("terminal 00000062 empresa 00000077"), std::string::npos)
      << e2e::LeArquivo(saida);
  EXPECT_EQ(ferramenta("127.0.1.7"), 2) << e2e::LeArquivo(saida);
  EXPECT_TRUE(e2e::EsperaMensagemMonitor(raiz_.raiz(), "Empresa indefinida para 127.0.1.7 ", kLimiteMs))
      << e2e::LeArquivo(lanvek_.Saida());
}

}  // namespace
