// Our plug-in libraries loaded by the real lanvek: the signed pre-processing library sees
// whole messages and refuses with its own text; an unsigned one is refused unless allowed;
// the owner-password library answers through the service.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_util.h"

namespace {

using terminal_pdv::ConexaoTerminal;

const std::string kPlugins = std::string(ZELTO_BIN_DIR) + "/standins/plugins/";

std::string Le(const std::string& nome) {
  std::ifstream f(nome, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class LanvekPlugins : public e2e::LanvekFixture {
 protected:
  void Inicia(const std::string& verifica, int aceita) {
    raiz_.Escreve("config/AssinaturaModulos.ini",
                  "[ChavePublica]\r\nRegistro=" + Le(std::string(ZELTO_BIN_DIR) + "/chave_teste/registro.hex") +
                      "\r\n");
    raiz_.Escreve("bin/verifica.so", Le(kPlugins + verifica));
    raiz_.Escreve("bin/senha.so", Le(kPlugins + "plugin_senha_assinada.so"));
    raiz_.Escreve("config/VerificaTransacao.ini",
                  "[VerificaTransacao]\r\nNomeDll=\\zelto\\bin\\verifica.so\r\nNomeFuncao=VerificaTransacao\r\n"
                  "AceitaNaoAssinada=" + std::to_string(aceita) + "\r\n");
    raiz_.Escreve("config/SenhaProprietaria.ini", "[DllSenhaProprietaria]\r\nNome=/zelto/bin/senha.so\r\n");
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    Conecta(t_);
  }
  e2e::RespostaLida Venda(const std::string& texto) {
    terminal_pdv::Mensagem m;
    m.versao = 0x205;
    m.funcao = 0x30;
    m.campos = {"1000", texto};
    msg_ = terminal_pdv::MontaMensagem(m);
    return e2e::LeResposta(Pede(t_, msg_));
  }
  std::string Diario() const { return Le(raiz_.raiz() + "/tmp/plugin_preprocessamento.diario"); }

  ConexaoTerminal t_;
  std::vector<uint8_t> msg_;
};

TEST_F(LanvekPlugins, AssinadaVeAMensagemERecusaComSeuTexto) {
  Inicia("plugin_preprocessamento_assinada.so", 0);
  const e2e::RespostaLida r = Venda("RECUSA");
  EXPECT_EQ(r.classe, 0xFF);
  EXPECT_EQ(r.codigoH, "S1");
  EXPECT_EQ(r.textoD, "Recusada pelo plugin");
  static const char k[] = "0123456789ABCDEF";
  std::string hexa;
  for (uint8_t b : msg_) hexa += std::string{k[b >> 4], k[b & 15]};
  EXPECT_NE(Diario().find("tam=" + std::to_string(msg_.size()) + " msg=" + hexa), std::string::npos);
  EXPECT_NE(Venda("PASSA").textoD, "Recusada pelo plugin");
}

TEST_F(LanvekPlugins, NaoAssinadaRecusadaTodaMensagemPassa) {
  Inicia("plugin_preprocessamento.so", 0);
  EXPECT_NE(Venda("RECUSA").textoD, "Recusada pelo plugin");
  EXPECT_EQ(Diario(), "");
  EXPECT_TRUE(e2e::EsperaMensagemMonitor(raiz_.raiz(), "Erro Dll \\zelto\\bin\\verifica.so", e2e::kLimiteMs));
}

TEST_F(LanvekPlugins, SenhaProprietaria) {
  Inicia("plugin_preprocessamento_assinada.so", 0);
  auto pede = [&](std::vector<std::string> campos) {
    terminal_pdv::Mensagem m;
    m.versao = 0x300;
    m.funcao = 0xF0;
    m.campos = std::move(campos);
    return Pede(t_, terminal_pdv::MontaMensagem(m));
  };
  const std::vector<uint8_t> ok = pede({"0", "0", "37", "0", "PARAM-A", "PARAM-B"});
  ASSERT_GE(ok.size(), 30u);
  EXPECT_EQ(ok[2], 0);
  std::vector<terminal_pdv::Item> itens;
  ASSERT_TRUE(terminal_pdv::LeItens(ok, itens));
  ASSERT_FALSE(itens.empty());
  EXPECT_EQ(itens[0].tag, '#');
  EXPECT_EQ(e2e::TextoDe(itens[0].dados), "0001" + std::string(64, 'K'));
  // The result reaches the terminal, never the audit file.
  for (const auto& r : Registros('1')) EXPECT_EQ(e2e::TextoDe(r.dados).find("KKKKKKKK"), std::string::npos);

  const std::vector<uint8_t> tres = pede({"0", "0", "37", "0", "ST03", "B"});
  ASSERT_GE(tres.size(), 30u);
  EXPECT_EQ(tres[2], 3);
  const std::vector<uint8_t> opcao = pede({"0", "0", "37", "2", "A", "B"});
  ASSERT_GE(opcao.size(), 30u);
  EXPECT_EQ(opcao[2], 99);
}

}  // namespace
