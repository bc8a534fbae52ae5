// A write that dies half-way, for the tests of files written whole or not at all.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

// Runs `escreve` with the process's file-size limit at 1 KiB (SIGXFSZ ignored, so a write
// past it fails with EFBIG): a write stops half-way through its temporary file. Works as
// root too. The limit and the signal's handling are put back before it returns.
template <typename F>
auto ComLimiteDeArquivo(F escreve) {
  struct rlimit original;
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
  struct sigaction ignora = {}, anterior = {};
  ignora.sa_handler = SIG_IGN;
  EXPECT_EQ(sigaction(SIGXFSZ, &ignora, &anterior), 0);
  struct rlimit baixo = original;
  baixo.rlim_cur = 1024;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &baixo), 0);
  auto r = escreve();
  setrlimit(RLIMIT_FSIZE, &original);
  sigaction(SIGXFSZ, &anterior, nullptr);
  return r;
}
