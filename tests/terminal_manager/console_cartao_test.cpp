// The console lines of lanvek's parts (transport; module links and BIN context, which
// share ConsoleMascarado) pass the last-pass card mask: a card number a peer sent never
// reaches the console in clear.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/tcp/tcp_transporte.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(ConsoleLanvek, LinhasMascaramOCartao) {
  const std::string linha = "cartao 6062829000000541=2912101000000 NSU 050001\n";
  const std::string esperada = "cartao 606282******0541=2912101****** NSU 050001\n";
  AvisosTcp tcp;
  const std::function<void()> escritas[] = {
      [&] { ConsoleMascarado(linha); },
      [&] { tcp.Console(linha); },
  };
  for (const auto& escreve : escritas) {
    CaptureStdout();
    escreve();
    EXPECT_EQ(GetCapturedStdout(), esperada);
  }
}

}  // namespace
