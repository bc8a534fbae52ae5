// The message table: its defaults and the translation file.
#include "terminal_manager/config/mensagens.h"

#include <set>
#include <string>

#include "tests/terminal_manager/config/config_ambiente_test.h"

// Exercises the message table from both sides: lookups between id, key and default text, then
// loading a translation over those defaults. TabTraducao.ini names a second ini file, whose
// TabTraducao section supplies replacement texts by key. The fixture tests write these files first
// and then load, since a table shows a translation only after a load. TextoMsg reads the table
// shared by the service, while a TabelaMensagens object holds its own texts.
TEST(TabelaMensagens, PadroesEChaves) {
  TabelaMensagens tab;
  EXPECT_EQ(kNumMensagens, 68);
  struct Caso {
    IdMensagem id;
    const char* chave;
    const char* texto;
  } casos[] = {
      {MsgVersao, "MsgVersao", "Versao"},
      {MsgLanvekAtivado, "MsgLanvekAtivado", " ativado corretamente..."},
      {MsgErroCriaMalloc, "MsgErroCriaMalloc", "Erro criando semaf. malloc"},
      {MsgNumeroTrnTestaPrim, "MsgNumeroTrnTestaPrim",
       "NumeroTransacoesTestaPrimario invalido (< 1)"},
      {MsgTrancaoInvalida, "MsgTrancaoInvalida", "* Trn invalida *"},
      {MsgMensagemInvalida, "MsgMensagemInvalida", "* Msg Invalida *"},
      {MsgFuncaoNaoRetiradaTabela, "MsgFuncaoNaoRetiradaTabela",
       "Rotina nao retirada da lista de finalizacoes do sistema"},
      {MsgServicoZInvalido, "MsgServicoZInvalido", "Servico Z Invalido"},
      {MsgErroLeituraCartao, "MsgErroLeituraCartao", "Erro leitura cartao"},
  };
  for (const Caso& c : casos) {
    EXPECT_STREQ(tab.Texto(c.id), c.texto) << c.chave;
    EXPECT_STREQ(ChaveMsg(c.id), c.chave);
    EXPECT_STREQ(TextoPadraoMsg(c.id), c.texto);
  }
  EXPECT_EQ(MsgErroLeituraCartao, kNumMensagens - 1);  // the last entry

  // Every key is unique, starts with Msg and finds its own entry again.
  std::set<std::string> chaves;
  // Walks the ids as consecutive integers from 0, so a gap or a repeated key in the table shows up
  // here.
  for (int i = 0; i < kNumMensagens; ++i) {
    auto id = static_cast<IdMensagem>(i);
    std::string chave = ChaveMsg(id);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(chave.rfind("Msg", 0), 0u) << chave;
    EXPECT_TRUE(chaves.insert(chave).second) << chave;
    IdMensagem achado;
    // Must stop the test on failure, because achado has no value until the lookup succeeds.
    ASSERT_TRUE(IdMsgPorChave(chave, achado));
    EXPECT_EQ(achado, id);
    // Defaults keep to the same 70 characters that translated texts are cut to.
    EXPECT_LE(std::string(TextoPadraoMsg(id)).size(), 70u) << chave;
  }
  IdMensagem nada;
  // Keys are case sensitive: MsgVersao exists, msgversao does not.
  EXPECT_FALSE(IdMsgPorChave("msgversao", nada));
  EXPECT_FALSE(IdMsgPorChave("MsgInexistente", nada));
  // kNumMensagens is one past the last id. Out of range, a text comes back as an empty string but
  // a key as a null pointer, so callers of ChaveMsg have to check.
  EXPECT_STREQ(tab.Texto(static_cast<IdMensagem>(kNumMensagens)), "");
  EXPECT_EQ(ChaveMsg(static_cast<IdMensagem>(-1)), nullptr);
}

using Traducao = AmbienteConfig;

TEST_F(Traducao, ArquivoDeTraducaoSubstituiAlgumasChaves) {
  Escreve("config/TabTraducao.ini", "[Lanvek]\r\nNomeArqTraducao=en.ini\r\n");
  Escreve("config/en.ini",
          "[TabTraducao]\r\nMsgRedeInvalida=Invalid network\r\nMsgVersao=Version\r\n"
          "MsgRede=\r\nMsgLimpeza=" +
              std::string(80, 'L') +
              "\r\nMsgInexistente=x\r\n"
              "[Outra]\r\nMsgCartaoInvalido=Invalid card\r\n");
  CarregaTabelaMensagens();
  EXPECT_STREQ(TextoMsg(MsgRedeInvalida), "Invalid network");
  EXPECT_STREQ(TextoMsg(MsgVersao), "Version");
  EXPECT_STREQ(TextoMsg(MsgRede), "Rede");  // present but empty: the default
  EXPECT_EQ(std::string(TextoMsg(MsgLimpeza)), std::string(70, 'L'));  // cut to 70
  EXPECT_STREQ(TextoMsg(MsgCartaoInvalido), "Cartao Invalido");        // other section
  // Counting differences over the whole table shows that nothing else moved. The three are
  // MsgRedeInvalida, MsgVersao and MsgLimpeza; the empty value, the unknown key and the key in the
  // other section change nothing.
  int mudadas = 0;
  for (int i = 0; i < kNumMensagens; ++i) {
    auto id = static_cast<IdMensagem>(i);
    if (std::string(TextoMsg(id)) != TextoPadraoMsg(id)) ++mudadas;
  }
  EXPECT_EQ(mudadas, 3);
  // The configured file name is a changed setting: recorded.
  auto r = RegistrosDaChave("NomeArqTraducao");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].campos[2], "en.ini");

  // A table of its own is independent of the service's table until it loads.
  TabelaMensagens propria;
  // The service's table is already translated at this point, yet a new object starts from the
  // defaults.
  EXPECT_STREQ(propria.Texto(MsgRedeInvalida), "Rede Invalida");
  propria.Carrega();
  EXPECT_STREQ(propria.Texto(MsgRedeInvalida), "Invalid network");
}

TEST_F(Traducao, SemTraducaoOsPadroes) {
  struct Caso {
    const char* tabTraducao;  // null: no TabTraducao.ini
  } casos[] = {
      {nullptr},
      {"[Lanvek]\r\nNomeArqTraducao=\r\n"},
      {"[Lanvek]\r\nNomeArqTraducao=falta.ini\r\n"},
      {"[Outra]\r\nNomeArqTraducao=en.ini\r\n"},
  };
  // en.ini stays in place for every case, so the last one, which names it under the wrong section,
  // keeps the defaults because of the section and not for lack of a file.
  Escreve("config/en.ini", "[TabTraducao]\r\nMsgRedeInvalida=Invalid network\r\n");
  for (const Caso& c : casos) {
    // Start from a translated table: each load starts again from the defaults.
    Escreve("config/TabTraducao.ini", "[Lanvek]\r\nNomeArqTraducao=en.ini\r\n");
    CarregaTabelaMensagens();
    // Without this precondition the final loop could pass on a table that had never been
    // translated, proving nothing about the reset.
    ASSERT_STREQ(TextoMsg(MsgRedeInvalida), "Invalid network");
    // The setup above has just written TabTraducao.ini, so the case without one has to delete it.
    if (c.tabTraducao == nullptr)
      std::filesystem::remove(t_.raiz() + "/config/TabTraducao.ini");
    else
      Escreve("config/TabTraducao.ini", c.tabTraducao);
    CarregaTabelaMensagens();
    for (int i = 0; i < kNumMensagens; ++i) {
      auto id = static_cast<IdMensagem>(i);
      EXPECT_STREQ(TextoMsg(id), TextoPadraoMsg(id)) << (c.tabTraducao ? c.tabTraducao : "-");
    }
  }
  EXPECT_TRUE(MensagensMonitor().empty());  // nothing is reported
}
