// The real lanvek and a fake module: a card sent enciphered ("CripZelto:") reaches the
// module in clear, its audit records never show it, and a terminal open that asks for the
// card-data key gets the key texts of the store's access-key file.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standins/terminal/cartao_cifrado.h"
#include "wire/cabecalho_pdv.h"
#include "tests/comum/chave_acesso_util.h"
#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

constexpr int kModulo = 51;
constexpr uint8_t kChave[24] = {0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46, 0x8A, 0xCE,
                                0xF1, 0xE2, 0xD3, 0xC4, 0xB5, 0xA6, 0x97, 0x88,
                                0x79, 0x6A, 0x5B, 0x4C, 0x3D, 0x2E, 0x1F, 0x00};
const std::string kCartao = "6062820000000001";

// A sale routed to module 51 whose card field (after the two routing fields) is `cartao`.
std::vector<uint8_t> Venda(const std::string& cartao) {
  terminal_pdv::Mensagem m;
  m.versao = 0x300;
  m.funcao = 0x40;
  m.campoCartao = 5;  // "51\0" "0\0"
  m.campos = {std::to_string(kModulo), "0", cartao, "1000"};
  return terminal_pdv::MontaMensagem(m);
}

class LanvekCartaoCifrado : public e2e::LanvekFixture {
 protected:
  void SetUp() override {
    lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
    bloco_ = terminal_pdv::MontaBlocoChaveCartao(kChave);
    EscreveArquivoChaveAcesso(raiz_, "config/AcessoDadosCartaoGeral.cha", "TEXTO-DA-CHAVE", bloco_.c_str());
  }
  void Inicia() {
    ASSERT_NO_FATAL_FAILURE(IniciaModuloFalso(modulo_, kModulo, "diario.51", {"carga"}));
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
  }
  std::vector<std::string> Diario() { return PedidosDiarioModulo(CaminhoDiario("diario.51")); }

  std::string bloco_;
  ProcessoTeste modulo_;
};

TEST_F(LanvekCartaoCifrado, VendaCifradaChegaAoModuloEmClaroEAuditMascarado) {
  Inicia();
  ConexaoTerminal t;
  Conecta(t);
  // The plain twin first: the module's copy of it is what the enciphered one must become.
  ASSERT_TRUE(e2e::Espera([&] { return e2e::LeResposta(Pede(t, Venda(kCartao))).textoD == "APROVADA"; },
                          kLimiteMs));
  const std::string claro = Diario().back();
  const size_t registrosAntes = Registros('2').size();

  const std::vector<uint8_t> cifrada = Venda(terminal_pdv::CampoCartaoCifrado(kCartao, kChave));
  ASSERT_EQ(cifrada.size(), Venda(kCartao).size() + 10);
  EXPECT_EQ(e2e::LeResposta(Pede(t, cifrada)).textoD, "APROVADA");
  const std::string recebido = Diario().back();
  EXPECT_EQ(recebido.size(), claro.size());
  // lanvek stamps each request with its own second: the two may fall in different ones.
  const auto semCarimbo = [](std::string m) {
    const std::string rotulo = "TimeStamp:";
    const size_t p = m.find(rotulo);
    if (p == std::string::npos) return m;
    for (size_t i = p + rotulo.size(); i < m.size() && std::isdigit(static_cast<unsigned char>(m[i])); ++i)
      m[i] = '#';
    return m;
  };
  EXPECT_EQ(semCarimbo(recebido.substr(kTamCabecalhoPdv)), semCarimbo(claro.substr(kTamCabecalhoPdv)));
  EXPECT_NE(recebido.find(kCartao + '\0'), std::string::npos);

  // Two '2' records of the enciphered sale: as it came and after the decipherment.
  const auto registros = Registros('2');
  ASSERT_EQ(registros.size(), registrosAntes + 2);
  const std::string comoVeio = e2e::TextoDe(registros[registrosAntes].dados);
  const std::string aberta = e2e::TextoDe(registros[registrosAntes + 1].dados);
  EXPECT_NE(comoVeio.find("CripZe*"), std::string::npos) << comoVeio;
  EXPECT_NE(aberta.find("606282**********"), std::string::npos) << aberta;
  for (const auto& r : registros) EXPECT_EQ(e2e::TextoDe(r.dados).find(kCartao), std::string::npos);
}

TEST_F(LanvekCartaoCifrado, AberturaComHabDadosCartaoRecebeQ013EQ014) {
  raiz_.Escreve("config/00000001.cnf", std::string(688, '\0'));
  Inicia();
  ConexaoTerminal t;
  Conecta(t);
  terminal_pdv::Mensagem m;
  m.versao = 0x300;
  m.funcao = 1;
  m.campos = {"0", "0", "HabDadosCartao"};
  const std::vector<uint8_t> r = Pede(t, terminal_pdv::MontaMensagem(m));
  std::vector<terminal_pdv::Item> itens;
  ASSERT_TRUE(terminal_pdv::LeItens(r, itens));
  std::vector<std::string> q;
  for (const auto& i : itens)
    if (i.tag == 'Q') q.push_back(e2e::TextoDe(i.dados));
  EXPECT_EQ(q, (std::vector<std::string>{"013TEXTO-DA-CHAVE", "014" + bloco_}));

  // The key texts reach the terminal, never the audit file.
  for (const auto& reg : Registros('1')) {
    const std::string d = e2e::TextoDe(reg.dados);
    EXPECT_EQ(d.find("TEXTO-DA-CHAVE"), std::string::npos);
    EXPECT_EQ(d.find(bloco_.substr(0, 32)), std::string::npos);
  }

  // Without the option: no key items.
  m.campos = {"0", "0", "Emv"};
  const std::vector<uint8_t> sem = Pede(t, terminal_pdv::MontaMensagem(m));
  itens.clear();
  ASSERT_TRUE(terminal_pdv::LeItens(sem, itens));
  for (const auto& i : itens) EXPECT_NE(i.tag, 'Q');
}

}  // namespace
