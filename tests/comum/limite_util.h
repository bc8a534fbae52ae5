// Writes that die half-way, for the tests of files written whole or not at all.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

// While the object lives, the process's files cannot grow past `bytes` (SIGXFSZ ignored,
// so such a write fails with EFBIG); works as root too. The limit and the signal's
// handling are put back when it goes.
class LimiteTamanhoArquivo {
 public:
  explicit LimiteTamanhoArquivo(rlim_t bytes) {
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &original_), 0);
    struct sigaction ignora = {};
    ignora.sa_handler = SIG_IGN;
    EXPECT_EQ(sigaction(SIGXFSZ, &ignora, &anterior_), 0);
    struct rlimit baixo = original_;
    baixo.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &baixo), 0);
  }
  ~LimiteTamanhoArquivo() {
    setrlimit(RLIMIT_FSIZE, &original_);
    sigaction(SIGXFSZ, &anterior_, nullptr);
  }
  LimiteTamanhoArquivo(const LimiteTamanhoArquivo&) = delete;
  LimiteTamanhoArquivo& operator=(const LimiteTamanhoArquivo&) = delete;

 private:
  struct rlimit original_ {};
  struct sigaction anterior_ {};
};

// Runs `escreve` with files limited to 1 KiB: a rewrite stops half-way through its
// temporary file.
template <typename F>
auto ComLimiteDeArquivo(F escreve) {
  LimiteTamanhoArquivo limite(1024);
  return escreve();
}
