// Version texts of the terminal manager.
#include <string>

#include "terminal_manager/config/versao.h"
#include "tests/terminal_manager/config/config_ambiente_test.h"

// Checks the strings MontaTextosVersao builds from a ConfigLanvek: a banner, a request text and a
// response text. The plain tests load no translation and expect the default words. The fixture
// test writes ini files and calls CarregaTabelaMensagens before each build, because the banner
// takes its words from the loaded table.
TEST(Versao, TextosFixos) {
  ConfigLanvek cfg;
  TextosVersao v;
  MontaTextosVersao(cfg, v);
  EXPECT_EQ(v.BannerVersao, "Versao 4.0.0.19/TcpIp ativado corretamente...");
  EXPECT_EQ(v.VersaoRequisicao, "ParmsLanvek:040000019;");
  EXPECT_EQ(v.VersaoResposta, "000000040000019");
}

TEST(Versao, BannerConformeAConfiguracao) {
  struct Caso {
    int modo;
    int masterKey, porTerminal;
    bool rede67;
    const char* meio;
  } casos[] = {
      {kInterfaceArquivos, 0, 0, false, "/Arq"},
      {kInterfaceOutrosArquivos, 0, 0, false, "/OutrosArq"},
      {kInterfaceTcpIp, 1, 0, false, "/TcpIp/MkCv"},
      {kInterfaceTcpIp, 1, 1, false, "/TcpIp/MkCv/MkTerm"},
      {kInterfaceTcpIp, 0, 1, false, "/TcpIp"},  // per terminal only with the master key
      {kInterfaceArquivos, 1, 1, true, "/Arq/MkCv/MkTerm/Pgto"},
      {7, 0, 0, false, ""},
  };
  for (const Caso& c : casos) {
    ConfigLanvek cfg;
    cfg.ModoInterface = c.modo;
    cfg.HabilitaMasterKeyCorvane = c.masterKey;
    cfg.ConfiguraPorTerminal = c.porTerminal;
    // Changing entry 67 is what adds /Pgto, after the other suffixes.
    if (c.rede67) cfg.TabRedeComunic[67] = 62;
    TextosVersao v;
    MontaTextosVersao(cfg, v);
    EXPECT_EQ(v.BannerVersao, std::string("Versao 4.0.0.19") + c.meio + " ativado corretamente...");
  }
}

using VersaoTraduzida = AmbienteConfig;

TEST_F(VersaoTraduzida, BannerComTextosTraduzidosCabeEm128) {
  Escreve("config/TabTraducao.ini", "[Lanvek]\r\nNomeArqTraducao=pt.ini\r\n");
  Escreve("config/pt.ini",
          "[TabTraducao]\r\nMsgVersao=Vers\r\nMsgLanvekAtivado=" + std::string(70, 'a') + "\r\n");
  CarregaTabelaMensagens();
  ConfigLanvek cfg;
  TextosVersao v;
  MontaTextosVersao(cfg, v);
  // The builder adds no space before MsgLanvekAtivado: the default text carries its own, this
  // translation does not.
  EXPECT_EQ(v.BannerVersao, "Vers 4.0.0.19/TcpIp" + std::string(70, 'a'));

  Escreve("config/pt.ini", "[TabTraducao]\r\nMsgVersao=" + std::string(70, 'v') +
                               "\r\nMsgLanvekAtivado=" + std::string(70, 'a') + "\r\n");
  CarregaTabelaMensagens();
  cfg.HabilitaMasterKeyCorvane = cfg.ConfiguraPorTerminal = 1;
  MontaTextosVersao(cfg, v);
  // Uncut, this would be 70 + 27 + 70 = 167 characters; the limit of 128 leaves 31 of the final
  // 70.
  ASSERT_EQ(v.BannerVersao.size(), kMaxBannerVersao);
  EXPECT_EQ(v.BannerVersao,
            std::string(70, 'v') + " 4.0.0.19/TcpIp/MkCv/MkTerm" + std::string(31, 'a'));
}
