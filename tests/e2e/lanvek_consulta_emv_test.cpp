// The real lanvek with fake modules and the terminal stand-in: EMV card queries that
// lanvek forwards (the old "Emv:" form rewritten, network 4 moved to 125 by "EMV:1", a
// credit query moved by the signed routing plug-in) and the client versions it records
// from a terminal's open and a PIN-pad data message.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/e2e_util.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

const std::string kCartao = "4111111111111111=2512201";

std::string Le(const std::string& nome) {
  std::ifstream f(nome, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A version-0x300 message of terminal "00000011"; with `cartao` the card field is field 4.
std::vector<uint8_t> Pedido(uint8_t funcao, std::vector<std::string> campos, bool cartao) {
  terminal_pdv::Mensagem m;
  m.versao = 0x300;
  m.funcao = funcao;
  m.terminal = "00000011";
  if (cartao) m.campoCartao = static_cast<int16_t>(campos[0].size() + campos[1].size() + campos[2].size() + 3);
  m.campos = std::move(campos);
  return terminal_pdv::MontaMensagem(m);
}

class LanvekConsultaEmv : public e2e::LanvekFixture {
 protected:
  // Network 4 served by a fake module that loads the company and leaves card queries to
  // lanvek; `outra` served by a fake module that answers whatever it is sent.
  void Inicia(int outra) {
    lanvek_.EscreveComunic(e2e::ComunicRedes({4, static_cast<uint16_t>(outra)}));
    lanvek_.EscreveLanvekIni();
    IniciaModuloFalso(modulo4_, 4, "diario.4", {"carga", "consultalocal"});
    IniciaModuloFalso(outro_, outra, "diario.outro");
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    Conecta(t_);
  }

  // Sends the query until the module's answer comes back (the company's load may still be
  // on its way); the query as the module read it.
  std::string Encaminhada(const std::vector<uint8_t>& pedido) {
    EXPECT_TRUE(e2e::Espera([&] { return e2e::LeResposta(Pede(t_, pedido)).textoD == "APROVADA"; },
                            kLimiteMs));
    for (const std::string& p : PedidosDiarioModulo(CaminhoDiario("diario.outro")))
      if (p.size() > kTamCabecalhoPdv && static_cast<uint8_t>(p[kPosCodigoFuncao]) == 0x15) return p;
    return {};
  }

  ProcessoTeste modulo4_, outro_;
  ConexaoTerminal t_;
};

TEST_F(LanvekConsultaEmv, EmvAntigoChegaConvertidoERede4Vai125) {
  ASSERT_NO_FATAL_FAILURE(Inicia(125));
  // "Emv:" names no network: converted, with the EMV flag, the card's network 4 belongs
  // to 125, whose module answers card queries itself.
  const std::string p = Encaminhada(Pedido(0x15, {"Emv:", "", "0", kCartao, ""}, true));
  ASSERT_FALSE(p.empty());
  EXPECT_NE(p.find(std::string("\0EMV:1\0", 7)), std::string::npos);
  const auto bytes = std::vector<uint8_t>(p.begin(), p.end());
  EXPECT_EQ(wire::LeU16(bytes, kPosTamDados) + kTamCabecalhoPdv, p.size());
  const int16_t offset = wire::LeI16(bytes, kPosCampoCartao);
  ASSERT_GE(offset, 0);
  EXPECT_EQ(p.substr(kTamCabecalhoPdv + static_cast<size_t>(offset), kCartao.size()), kCartao);
}

TEST_F(LanvekConsultaEmv, Rede4Vai125ComEmv1) {
  ASSERT_NO_FATAL_FAILURE(Inicia(125));
  EXPECT_FALSE(Encaminhada(Pedido(0x15, {"", "", "0", kCartao, "", "EMV:1"}, true)).empty());
  // Without "EMV:1" network 4 is answered here.
  const std::vector<uint8_t> r = Pede(t_, Pedido(0x15, {"", "", "0", kCartao, ""}, true));
  ASSERT_EQ(e2e::LeResposta(r).classe, 0);
  EXPECT_EQ(e2e::Item(r, '1').substr(0, 9), "000400001");
}

TEST_F(LanvekConsultaEmv, RoteamentoAssinadoMoveAConsultaDeCredito) {
  const std::string plugins = std::string(ZELTO_BIN_DIR) + "/standins/plugins/";
  raiz_.Escreve("config/AssinaturaModulos.ini",
                "[ChavePublica]\r\nRegistro=" + Le(std::string(ZELTO_BIN_DIR) + "/chave_teste/registro.hex") +
                    "\r\n");
  raiz_.Escreve("bin/rota.so", Le(plugins + "plugin_roteamento_assinada.so"));
  raiz_.Escreve("config/VerificaRoteamentoExterno.ini",
                "[VerificaRoteamento]\r\nNomeDll=/zelto/bin/rota.so\r\nNomeFuncao=Roteia\r\n");
  ASSERT_NO_FATAL_FAILURE(Inicia(77));
  EXPECT_FALSE(Encaminhada(Pedido(0x15, {"", "", "0", kCartao, ""}, true)).empty());
}

TEST_F(LanvekConsultaEmv, VersoesDaAberturaEDoPinPad) {
  raiz_.Escreve("config/00000001.cnf", std::string(688, '\0'));
  ASSERT_NO_FATAL_FAILURE(Inicia(125));
  const std::string arquivo = raiz_.raiz() + "/VersaoTerminais/00000001.ini";
  (void)Pede(t_, Pedido(0x01, {"", "", "VRSCLI:7.1"}, false));
  ASSERT_TRUE(e2e::Espera([&] { return Le(arquivo).find("Versao=7.1;") != std::string::npos; },
                          kLimiteMs))
      << Le(arquivo);
  (void)Pede(t_, Pedido(0xF0, {"125", "", "39", "x", "RC01", "DADOS", "VRSCLI:7.2"}, false), 2000);
  ASSERT_TRUE(e2e::Espera([&] { return Le(arquivo).find("Versao=7.2;") != std::string::npos; },
                          kLimiteMs))
      << Le(arquivo);
  EXPECT_NE(Le(arquivo).find("CodigoRetorno=RC01;"), std::string::npos);
  EXPECT_NE(Le(arquivo).find("DadosPinPad=DADOS;"), std::string::npos);
}

}  // namespace
