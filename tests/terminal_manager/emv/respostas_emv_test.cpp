// A module's reply to a session that asked for EMV (an EMV card query forwarded to its
// module) reaches the terminal with the company's version and hash items; a session that
// did not ask gets none.
#include "tests/terminal_manager/links/links_util.h"

#include "terminal_manager/emv/tabelas_emv.h"
#include "terminal_manager/links/respostas_modulo.h"
#include "tests/comum/fontes_emv_util.h"

namespace links_teste {
namespace {

class RespostasEmvTest : public LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    recepcao_->emv = &emv_;
    fontes_emv::FontesEmv(raiz_.raiz()).Tabela("EMPRESA1", 125, {fontes_emv::RegistroAid("A0000000031010")});
    GuardaMutex g(mtxEmpresas_);
    ASSERT_NE(empresasAbertas_.IncluiEmpresaAberta("EMPRESA1", ""), nullptr);
  }

  // The 'R' items of the terminal's copy of a module reply to a session with `flags`.
  std::vector<std::string> ItensR(uint32_t flags) {
    SessaoPdv& s = Sessao("EMPRESA1", "00000012", 7);
    s.flagsResposta = flags;
    std::string dados;
    dados += "\x03" "DOK";
    std::vector<uint8_t> resposta = Mensagem(kClasseTransacao, 0x15, "EMPRESA1", "00000012", dados);
    const size_t antes = transporte_.Quadros().size();
    {
      TravaPedidos t(mtxPedidos_);
      TrataRespostaModulo(Modulos(), t, resposta, s, 51, 0);
    }
    const auto quadros = transporte_.Quadros();
    if (quadros.size() != antes + 1) return {"<sem resposta>"};
    std::span<const uint8_t> d;
    EXPECT_EQ(DadosMensagemPdv(quadros.back().msg, d), kMsgOk);
    std::vector<std::string> r;
    LeitorServicos leitor(d);
    ServicoResposta item;
    while (leitor.Proximo(item) == 1)
      if (item.tag == 'R') r.push_back(Texto(item.dados).substr(0, 12));
    return r;
  }

  ContextoTabelasEmv emv_{cfg_, empresasAbertas_};
};

TEST_F(RespostasEmvTest, RespostaDoModuloLevaOsItensEmv) {
  const std::vector<std::string> kind0 = ItensR(0x02);
  ASSERT_EQ(kind0.size(), 2u);
  EXPECT_EQ(kind0[0].substr(0, 2), "01");
  EXPECT_EQ(kind0[0].substr(10, 2), "01");  // a kind-0 version
  EXPECT_EQ(kind0[1].substr(0, 5), "12003");
  const std::vector<std::string> kind1 = ItensR(0x22);
  ASSERT_EQ(kind1.size(), 2u);
  EXPECT_EQ(kind1[0].substr(10, 2), "02");  // "MAID:1" without a partner: kind 1
  EXPECT_TRUE(ItensR(0x20).empty());
  EXPECT_TRUE(ItensR(0).empty());
}

}  // namespace
}  // namespace links_teste
