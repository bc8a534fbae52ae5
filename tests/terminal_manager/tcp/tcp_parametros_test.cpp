// The transport's settings as the start-up takes them from the configuration.
#include <gtest/gtest.h>

#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/tcp/tcp_parametros.h"

namespace {

// Fills a ConfigLanvek by hand, passes it with the number 7 through ParametrosTcpDaConfiguracao
// and checks the resulting ParametrosTcp field by field. The port arrays come out as vectors
// holding just the 2 and 1 ports their Qtd fields announce, and the integer switches come out as
// truth values. The two texts are filled although the configuration here never sets them.
TEST(TcpParametros, TakenFromTheConfigurationAndTheMessageTable) {
  ConfigLanvek cfg;
  cfg.PortaLanvek = 5000;
  // LeListaPortas fills the array and returns the count, so QtdPortasNac has to be set separately
  // below.
  ASSERT_EQ(LeListaPortas(cfg.PortasNac, "4100;4101"), 2);
  cfg.QtdPortasNac = 2;
  cfg.PortasMegaNac[0] = 4200;
  cfg.QtdPortasMegaNac = 1;
  cfg.TempoEsperaMensagemNacMegaNac = 1800;
  cfg.TempoMaximoEsperaPrimeiraMensagem = 10;
  cfg.TamanhoMaximoFragmento = 100;
  cfg.IntervaloEntreFragmentos = 50;
  cfg.ModoSimulador = true;
  cfg.HabilitaFragmentacao = 1;
  cfg.HabilitaAuditComunicacaoNAC = 1;
  cfg.Trace = true;

  ParametrosTcp p = ParametrosTcpDaConfiguracao(cfg, 7);
  EXPECT_EQ(p.PortaLanvek, 5000);
  EXPECT_EQ(p.portasNac, (std::vector<uint16_t>{4100, 4101}));
  EXPECT_EQ(p.portasMegaNac, (std::vector<uint16_t>{4200}));
  EXPECT_EQ(p.TempoEsperaMensagemNacMegaNac, 1800);
  EXPECT_EQ(p.TempoMaximoEsperaPrimeiraMensagem, 10);
  EXPECT_EQ(p.TamanhoMaximoFragmento, 100);
  EXPECT_EQ(p.IntervaloEntreFragmentos, 50);
  EXPECT_TRUE(p.ModoSimulador && p.HabilitaFragmentacao && p.HabilitaAuditComunicacaoNAC && p.trace);
  EXPECT_EQ(p.mutexPedidos, 7u);
  EXPECT_EQ(p.textos.MsgConexaoSemMensagem, "Conexao sem msg no IP =");
  EXPECT_EQ(p.textos.MsgErroAcceptLanvek, "Erro no accept (Lanvek)");
  // Extra ports keep a terminal's older connections open whatever the setting says.
  EXPECT_FALSE(p.NaoLiberaSocketPdv);
  EXPECT_TRUE(NaoLiberaSocketPdvEfetivo(p));
}

}  // namespace
