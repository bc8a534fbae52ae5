// The console lines of lanvek's parts (transport, module links, BIN context: all through
// ConsoleMascarado) pass the last-pass card mask: a card number a peer sent never reaches
// the console in clear.
#include <gtest/gtest.h>

#include <string>

#include "terminal_manager/audit/audit_lanvek.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(ConsoleLanvek, LinhasMascaramOCartao) {
  const std::string linha = "cartao 6062829000000541=2912101000000 NSU 050001\n";
  const std::string esperada = "cartao 606282******0541=2912101****** NSU 050001\n";
  CaptureStdout();
  ConsoleMascarado(linha);
  EXPECT_EQ(GetCapturedStdout(), esperada);
}

}  // namespace
