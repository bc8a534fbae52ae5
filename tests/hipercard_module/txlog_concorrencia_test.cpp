#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>

#include "basico/os2/tempo.h"
#include "hipercard_module/txlog/embaralha.h"
#include "hipercard_module/txlog/nsu.h"
#include "tests/hipercard_module/txlog_util.h"

extern char** environ;

namespace {

pid_t Inicia(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Waits for the process until the deadline; stops it (by its pid) when it overruns.
// The exit code, or -1 when it had to be stopped.
int Aguarda(pid_t pid, int64_t prazoMs) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -2;
    if (RelogioMonotonicoMs() > prazoMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    timespec pausa{0, 10 * 1000 * 1000};
    nanosleep(&pausa, nullptr);
  }
}

}  // namespace

// Two processes append to one day file at the same time, both starting before the file
// exists: every record lands whole, at its own number, and none is lost.
TEST_F(TxlogTeste, DoisProcessosNaoIntercalamNemPerdem) {
  DefineRelogioZelto(nullptr);  // the writers run on the real clock; the file is 0205's
  constexpr int kPorEscritor = 400;
  const std::string aux = std::string(ZELTO_AUX_DIR) + "/aux_txlog_escritor";
  const pid_t a = Inicia({aux, "EMPRESA1", "0205", "1", std::to_string(kPorEscritor)});
  const pid_t b = Inicia({aux, "EMPRESA1", "0205", "2", std::to_string(kPorEscritor)});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  raiz_.Escreve("tmp/partida", "");
  const int64_t prazo = RelogioMonotonicoMs() + 120000;
  EXPECT_EQ(Aguarda(a, prazo), 0);
  EXPECT_EQ(Aguarda(b, prazo), 0);

  const std::string arquivo = Le("log/LOG_0205.dat");
  ASSERT_EQ(arquivo.size(), (1u + 2 * kPorEscritor) * 214);
  EXPECT_TRUE(CabecalhoLogValido(std::span(reinterpret_cast<const uint8_t*>(arquivo.data()), 214)));
  std::map<std::string, int> proximo = {{"ESCR0001", 0}, {"ESCR0002", 0}};
  std::string anterior;
  int alternancias = 0;  // how often the file passes from one writer to the other
  for (uint32_t i = 1; i <= 2 * kPorEscritor; ++i) {
    RegistroLog r(std::span<const uint8_t, 214>(
        reinterpret_cast<const uint8_t*>(arquivo.data()) + i * 214, 214));
    DecifraCampoCartao(r.Campo(kCampoCartaoEmbaralhado));
    std::string nsu;
    ASSERT_EQ(GeraNsu(i, 5, nsu), 0);
    ASSERT_EQ(r.Texto(kCampoNsu), nsu) << "record " << i;
    const std::string escritor = r.Texto(kCampoTerminal);
    ASSERT_TRUE(proximo.count(escritor)) << "record " << i << ": " << escritor;
    alternancias += !anterior.empty() && anterior != escritor;
    anterior = escritor;
    // Each writer's records appear once each, in its own order, and whole.
    const int seq = proximo[escritor]++;
    ASSERT_EQ(r.Texto(kCampoValor), std::to_string(seq)) << "record " << i;
    char cartao[24];
    std::snprintf(cartao, sizeof cartao, "606282%c%09d", escritor.back(), seq);
    ASSERT_EQ(r.Texto(kCampoCartao), cartao) << "record " << i;
    ASSERT_EQ(r.Rede(), kRedeHipercard);
  }
  EXPECT_EQ(proximo["ESCR0001"], kPorEscritor);
  EXPECT_EQ(proximo["ESCR0002"], kPorEscritor);
  RecordProperty("alternancias", alternancias);
  std::printf("writers alternated %d times in the file\n", alternancias);
}
