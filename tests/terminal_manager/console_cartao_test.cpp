// The console lines of lanvek's parts (transport, module links, BIN context) pass the
// last-pass card mask: a card number a peer sent never reaches the console in clear.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/links/links_modulo.h"
#include "terminal_manager/tcp/tcp_transporte.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(ConsoleLanvek, LinhasMascaramOCartao) {
  const std::string linha = "cartao 6062829000000541=2912101000000 NSU 050001\n";
  const std::string esperada = "cartao 606282******0541=2912101****** NSU 050001\n";
  GanchosModulos modulos;
  AvisosTcp tcp;
  const std::function<void()> escritas[] = {
      [&] { ConsoleBins(linha); },
      [&] { modulos.Console(linha); },
      [&] { tcp.Console(linha); },
  };
  for (const auto& escreve : escritas) {
    CaptureStdout();
    escreve();
    EXPECT_EQ(GetCapturedStdout(), esperada);
  }
}

}  // namespace
