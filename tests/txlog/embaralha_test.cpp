#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "txlog/embaralha.h"

namespace {
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(TxlogEmbaralha, CampoCartaoIdaEVolta) {
  std::mt19937 gerador(20240501);
  for (size_t n = 1; n <= 40; ++n) {
    for (int volta = 0; volta < 50; ++volta) {
      std::vector<uint8_t> f(n);
      for (auto& b : f) b = static_cast<uint8_t>(gerador());
      f[0] = static_cast<uint8_t>('0' + volta % 10);
      const auto original = f;
      CifraCampoCartao(f);
      EXPECT_TRUE(MarcaCampoCartao(f[0]));
      DecifraCampoCartao(f);
      ASSERT_EQ(f, original) << "n=" << n;
    }
  }
}

TEST(TxlogEmbaralha, CampoCartaoTipico) {
  auto f = Bytes(std::string("6062821234567890123\0", 20));
  const auto plano = f;
  CifraCampoCartao(f);
  EXPECT_NE(f, plano);
  EXPECT_EQ(f[0], 'q');  // marker of the first digit 6
  // No run of the card survives in the stored form.
  EXPECT_EQ(std::string(f.begin(), f.end()).find("234567"), std::string::npos);

  const auto armazenado = f;
  CifraCampoCartao(f);  // scrambled once only
  EXPECT_EQ(f, armazenado);

  DecifraCampoCartao(f);
  EXPECT_EQ(f, plano);
  DecifraCampoCartao(f);  // unscrambling a plain field is harmless
  EXPECT_EQ(f, plano);
}

TEST(TxlogEmbaralha, CampoSemCartaoFicaComoEsta) {
  // Sign-on records carry no card (zero bytes); other texts are not cards either.
  for (std::string s : {std::string(20, '\0'), std::string("B0010123400056789\0\0\0", 20),
                        std::string("")}) {
    auto f = Bytes(s);
    CifraCampoCartao(f);
    EXPECT_EQ(f, Bytes(s));
    DecifraCampoCartao(f);
    EXPECT_EQ(f, Bytes(s));
  }
}

TEST(TxlogEmbaralha, MsgHostIdaEVolta) {
  std::mt19937 gerador(7);
  for (size_t n = 0; n <= 300; ++n) {
    std::vector<uint8_t> b(n);
    for (auto& x : b) x = static_cast<uint8_t>(gerador());
    const auto original = b;
    CifraMsgHost(b);
    if (n >= 4) {
      EXPECT_NE(b, original) << n;
    }
    DecifraMsgHost(b);
    ASSERT_EQ(b, original) << n;
  }
}

namespace {
std::string Hex(const std::vector<uint8_t>& b) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}
}  // namespace

TEST(TxlogEmbaralha, FormaArmazenadaFixa) {
  // The stored bytes are a file format shared with the report programs: these values
  // were worked out independently of this code from the rule and its constants.
  auto f = Bytes(std::string("6062821234567890123\0", 20));
  CifraCampoCartao(f);
  EXPECT_EQ(Hex(f), "7198cce47e306f357a287b2b7c34732f3e6e03a9");

  auto b = Bytes("0200B2200000000000001234");
  CifraMsgHost(b);
  EXPECT_EQ(Hex(b), "b2b0b0b102b002b002b002b002b002b002b002b201021e02");
}
