// The write-failure report: one line when a kind of file starts failing, one when it works
// again, the failures in between counted; monitor lines that cannot be written wait and
// go out in order once they can, never as an empty or cut message.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "basico/estado_gravacao.h"
#include "basico/monitor.h"
#include "tests/comum/limite_util.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/raiz_util.h"

namespace {

class EstadoGravacao : public ::testing::Test {
 protected:
  void SetUp() override {
    ReiniciaEstadoGravacao();
    DefineNomePrograma("Mardol");
  }
  void TearDown() override { ReiniciaEstadoGravacao(); }
  std::vector<std::string> Monitor() { return TextosMonitor(raiz_.raiz()); }

  RaizTemporaria raiz_;
};

TEST_F(EstadoGravacao, UmaLinhaAoFalharEUmaAoVoltar) {
  const std::string dir = raiz_.raiz() + "/log";
  testing::internal::CaptureStdout();
  for (int i = 0; i < 50; ++i) RelataGravacao(TipoGravacao::kLogDia, ENOSPC, dir);
  RelataGravacao(TipoGravacao::kAudit, 0);  // another kind that works says nothing
  EXPECT_TRUE(GravacaoFalhando(TipoGravacao::kLogDia));
  // Room shows in the directory: the probe lets the next request try.
  EXPECT_TRUE(GravacaoPossivel(TipoGravacao::kLogDia));
  RelataGravacao(TipoGravacao::kLogDia, 0);
  RelataGravacao(TipoGravacao::kLogDia, 0);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(GravacaoFalhando(TipoGravacao::kLogDia));

  const std::string falha = TextoFalhaGravacao(TipoGravacao::kLogDia, ENOSPC);
  const std::string volta = TextoGravacaoNormalizada(TipoGravacao::kLogDia, 50);
  EXPECT_EQ(falha, "Falha na gravacao de log do dia: No space left on device (erro 28)");
  EXPECT_EQ(volta, "Gravacao de log do dia normalizada apos 50 falha(s)");
  EXPECT_EQ(console, falha + "\n" + volta + "\n");
  EXPECT_EQ(Monitor(), (std::vector<std::string>{falha, volta}));
}

// The monitor's directory is on the full disk too (here: files limited below a message's
// size): nothing half-written is published, and the lines go out, in order, once it has
// room again.
TEST_F(EstadoGravacao, LinhaDoMonitorEsperaPorEspaco) {
  {
    LimiteTamanhoArquivo limite(100);
    EXPECT_FALSE(PublicaMsgMonitor("perdida"));
    testing::internal::CaptureStdout();
    RelataGravacao(TipoGravacao::kQuadrosHost, EFBIG, raiz_.raiz() + "/tmp");
    (void)testing::internal::GetCapturedStdout();
  }
  EXPECT_TRUE(Monitor().empty());
  testing::internal::CaptureStdout();
  RelataGravacao(TipoGravacao::kQuadrosHost, 0);
  (void)testing::internal::GetCapturedStdout();
  EXPECT_EQ(Monitor(), (std::vector<std::string>{
                           TextoFalhaGravacao(TipoGravacao::kQuadrosHost, EFBIG),
                           TextoGravacaoNormalizada(TipoGravacao::kQuadrosHost, 1)}));
}

}  // namespace
