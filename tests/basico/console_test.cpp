#include "basico/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "basico/monitor.h"
#include "tests/comum/raiz_util.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(Console, MostraErroConsistenciaEmHexa) {
  const unsigned char bytes[] = {0x00, 0x1f, 0xff};
  CaptureStdout();
  MostraErroConsistencia("MSG PDV ERRADO", 3, bytes);
  EXPECT_EQ(GetCapturedStdout(), "Erro Consistencia: MSG PDV ERRADO\n00  1f  ff  \n");

  CaptureStdout();
  MostraErroConsistencia("TRN INDEFINIDA", 0, nullptr);
  EXPECT_EQ(GetCapturedStdout(), "Erro Consistencia: TRN INDEFINIDA\n\n");
}

TEST(Console, PosicionaCursor) {
  CaptureStdout();
  PosicionaCursor(22, 1);
  PosicionaCursor(0, 255);
  EXPECT_EQ(GetCapturedStdout(), "\033[22;1H\033[0;255H");
}

TEST(Console, MostraErroSoNoConsoleComModoConsole) {
  RaizTemporaria t;
  DefineNomePrograma("Lanvek");
  DefineModoConsole(false);
  CaptureStdout();
  MostraErro("Conexao perdida");
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(t.Le("tmp/arq_0000.msg").substr(8, 16), std::string("Conexao perdida\0", 16));

  DefineModoConsole(true);
  CaptureStdout();
  MostraErro("Conexao perdida");
  DefineModoConsole(false);
  EXPECT_EQ(GetCapturedStdout(), "\033[22;0H" + std::string(80, ' ') +
                                     "\033[22;1H>> ERRO: Conexao perdida. Digite Enter.");
  EXPECT_EQ(t.Le("tmp/arq_0001.msg").substr(8, 16), std::string("Conexao perdida\0", 16));
}

// Puts a pipe in place of stdin for one test: what is written to it becomes the keys.
class Teclado : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    salvo_ = dup(STDIN_FILENO);
    ASSERT_GE(salvo_, 0);
    ASSERT_GE(dup2(fds_[0], STDIN_FILENO), 0);
    close(fds_[0]);
  }
  void TearDown() override {
    if (fds_[1] >= 0) close(fds_[1]);
    dup2(salvo_, STDIN_FILENO);
    close(salvo_);
  }
  void Digita(const std::string& s) {
    ASSERT_EQ(write(fds_[1], s.data(), s.size()), ssize_t(s.size()));
  }
  void FechaEntrada() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  int salvo_ = -1;
};

TEST_F(Teclado, AguardaEnterConsomeAteOEnterEToca) {
  Digita("ab\rXY\nZ");
  CaptureStdout();
  AguardaEnter();
  EXPECT_EQ(GetCapturedStdout(), "\a");  // no echo of the keys
  EXPECT_EQ(LeTecla(), 'X');             // nothing past the Enter was taken
  EXPECT_EQ(LeTecla(), 'Y');
  CaptureStdout();
  AguardaEnter();  // a line feed ends it too when the input is not a terminal
  GetCapturedStdout();
  EXPECT_EQ(LeTecla(), 'Z');
}

TEST_F(Teclado, FimDaEntradaNaoPrende) {
  Digita("\xe7");
  FechaEntrada();
  EXPECT_EQ(LeTecla(), 0xe7);
  EXPECT_EQ(LeTecla(), -1);
  CaptureStdout();
  AguardaEnter();
  EXPECT_EQ(GetCapturedStdout(), "\a");
}

// On a terminal the keys come one at a time, unechoed, and Enter is a carriage return;
// the terminal's own settings are back afterwards. Keys are typed only once the read has
// switched the terminal, as a person would type them.
class TecladoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    mestre_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(mestre_, 0);
    ASSERT_EQ(grantpt(mestre_), 0);
    ASSERT_EQ(unlockpt(mestre_), 0);
    escravo_ = open(ptsname(mestre_), O_RDWR | O_NOCTTY);
    ASSERT_GE(escravo_, 0);
    ASSERT_EQ(tcgetattr(escravo_, &antes_), 0);
    salvo_ = dup(STDIN_FILENO);
    dup2(escravo_, STDIN_FILENO);
  }
  void TearDown() override {
    dup2(salvo_, STDIN_FILENO);
    close(salvo_);
    close(escravo_);
    close(mestre_);
  }
  // Waits (bounded) until the reader has left line mode, then types.
  void DigitaQuandoCru(const char* teclas) {
    termios t;
    for (int i = 0; i < 5000; ++i) {
      if (tcgetattr(escravo_, &t) == 0 && (t.c_lflag & ICANON) == 0) break;
      usleep(1000);
    }
    ASSERT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    ASSERT_EQ(t.c_iflag & ICRNL, 0u);  // Enter stays a carriage return
    ASSERT_EQ(write(mestre_, teclas, strlen(teclas)), ssize_t(strlen(teclas)));
  }

  int mestre_ = -1, escravo_ = -1, salvo_ = -1;
  termios antes_{};
};

TEST_F(TecladoTerminal, ModoCruSoDuranteALeitura) {
  int tecla = 0;
  std::thread leitor([&] { tecla = LeTecla(); });
  DigitaQuandoCru("q");
  leitor.join();
  EXPECT_EQ(tecla, 'q');

  CaptureStdout();
  std::thread espera([] { AguardaEnter(); });  // ends only on a carriage return (13)
  DigitaQuandoCru("z\r");
  espera.join();
  EXPECT_EQ(GetCapturedStdout(), "\a");

  termios depois;
  ASSERT_EQ(tcgetattr(escravo_, &depois), 0);
  EXPECT_EQ(depois.c_lflag, antes_.c_lflag);
  EXPECT_EQ(depois.c_iflag, antes_.c_iflag);
  fcntl(mestre_, F_SETFL, O_NONBLOCK);
  char eco[8];
  EXPECT_LT(read(mestre_, eco, sizeof eco), 1);  // nothing echoed
}

}  // namespace
