#include "basico/chave_cartao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "standins/terminal/cartao_cifrado.h"

using terminal_pdv::CifraCartao;
using terminal_pdv::MontaBlocoChaveCartao;

namespace {

struct Chave {
  uint8_t b[24];
};
constexpr Chave kChaveA = {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x23, 0x45, 0x67, 0x89,
                            0xAB, 0xCD, 0xEF, 0x01, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23}};
constexpr Chave kChaveB = {{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x32, 0x54, 0x76, 0x98,
                            0xBA, 0xDC, 0xFE, 0x10, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x10, 0x32}};

// The company's key state as the terminal manager holds it: masked key, last-block area.
struct Estado {
  std::array<uint8_t, 24> mascarada{};
  std::array<uint8_t, 128> area{};
  int Carrega(const std::string& texto) {
    return CarregaChaveCartao(mascarada.data(), area.data(), area.size(), texto.c_str());
  }
};

std::string Decifra(const std::string& hexa, const Estado& e, int& r, size_t tam = 20) {
  std::string saida(tam, 'x');
  r = DecifraCartao(saida.data(), tam, hexa, e.mascarada.data());
  return std::string(saida.c_str());
}

// A hex digit of the block changed: 2 * byte is the text position of that byte.
std::string Altera(std::string texto, size_t byte) {
  texto[2 * byte] = texto[2 * byte] == '0' ? '1' : '0';
  return texto;
}

}  // namespace

TEST(ChaveCartao, BlocosRecusados) {
  const std::string bom = MontaBlocoChaveCartao(kChaveA.b);
  struct Caso {
    const char* nome;
    std::string texto;
  };
  const Caso casos[] = {
      {"versao 257, identificacao correta", MontaBlocoChaveCartao(kChaveA.b, 257)},
      {"chave de 16 bytes", MontaBlocoChaveCartao(kChaveA.b, 256, 16)},
      {"curto", bom.substr(0, 150)},
      {"longo", bom + "00"},
      {"identificacao alterada", Altera(bom, 3)},
      {"bloco cifrado alterado", Altera(bom, 30)},
      {"cauda em claro alterada", Altera(bom, 74)},
      {"vazio", ""},
  };
  for (const Caso& c : casos) {
    Estado e;
    e.mascarada.fill(0x77);
    EXPECT_EQ(e.Carrega(c.texto), kChaveCartaoInvalida) << c.nome;
    EXPECT_TRUE(std::all_of(e.mascarada.begin(), e.mascarada.end(), [](uint8_t b) { return b == 0x77; }))
        << c.nome;
    EXPECT_TRUE(std::all_of(e.area.begin(), e.area.end(), [](uint8_t b) { return b == 0; })) << c.nome;
  }
  Estado e;
  EXPECT_EQ(CarregaChaveCartao(e.mascarada.data(), e.area.data(), 128, nullptr), kChaveCartaoInvalida);
  EXPECT_EQ(CarregaChaveCartao(e.mascarada.data(), e.area.data(), 75, bom.c_str()),
            kChaveCartaoAreaPequena);
}

TEST(ChaveCartao, EstadoGuardaSoChaveMascaradaEIdentificacao) {
  const std::string bloco = MontaBlocoChaveCartao(kChaveA.b);
  Estado e;
  e.area.fill(0xEE);  // whatever was there before
  ASSERT_EQ(e.Carrega(bloco + "Z"), kChaveCartaoOk);  // a 153rd character is ignored

  // Only the 16 identification bytes are kept: the rest of the stored block would open it.
  uint8_t id[16];
  for (size_t i = 0; i < 16; ++i) id[i] = static_cast<uint8_t>(std::stoi(bloco.substr(2 * i, 2), nullptr, 16));
  EXPECT_EQ(0, std::memcmp(e.area.data(), id, 16));
  EXPECT_TRUE(std::all_of(e.area.begin() + 16, e.area.end(), [](uint8_t b) { return b == 0; }));

  // No 4-byte run of the plain key anywhere in the 152 bytes of state.
  std::array<uint8_t, 152> tudo;
  std::copy(e.mascarada.begin(), e.mascarada.end(), tudo.begin());
  std::copy(e.area.begin(), e.area.end(), tudo.begin() + 24);
  for (size_t i = 0; i + 4 <= 24; ++i)
    EXPECT_EQ(std::search(tudo.begin(), tudo.end(), kChaveA.b + i, kChaveA.b + i + 4), tudo.end()) << i;

  uint8_t aberta[24];
  std::copy(e.mascarada.begin(), e.mascarada.end(), aberta);
  DesmascaraChaveCartao(aberta);
  EXPECT_EQ(0, std::memcmp(aberta, kChaveA.b, 24));
}

TEST(ChaveCartao, MesmoBlocoNaoReescreveOutroSubstitui) {
  Estado e;
  ASSERT_EQ(e.Carrega(MontaBlocoChaveCartao(kChaveA.b)), kChaveCartaoOk);
  const auto antes = e.mascarada;
  e.mascarada.fill(0x55);  // shows whether the second load writes
  EXPECT_EQ(e.Carrega(MontaBlocoChaveCartao(kChaveA.b)), kChaveCartaoOk);
  EXPECT_TRUE(std::all_of(e.mascarada.begin(), e.mascarada.end(), [](uint8_t b) { return b == 0x55; }));

  e.mascarada = antes;
  ASSERT_EQ(e.Carrega(MontaBlocoChaveCartao(kChaveB.b)), kChaveCartaoOk);
  int r = -1;
  EXPECT_EQ(Decifra(CifraCartao("6062820000000001", kChaveB.b), e, r), "6062820000000001");
  EXPECT_EQ(r, kCartaoOk);
}

TEST(ChaveCartao, DecifraCartao) {
  Estado e;
  ASSERT_EQ(e.Carrega(MontaBlocoChaveCartao(kChaveA.b)), kChaveCartaoOk);
  // A 16-digit number whose enciphered block, read as 16 hex digits, hides a non-digit.
  const std::string cifrado16 = CifraCartao("4111111111111111", kChaveA.b);
  ASSERT_EQ(cifrado16.size(), 16u);
  ASSERT_NE(cifrado16, "4111111111111111");
  struct Caso {
    std::string hexa;
    int status;
    std::string cartao;
    size_t tam = 20;
  };
  const Caso casos[] = {
      {cifrado16, kCartaoOk, "4111111111111111"},
      {CifraCartao("41111111111111112", kChaveA.b), kCartaoOk, "41111111111111112"},
      {CifraCartao("4111111111111111234", kChaveA.b), kCartaoOk, "4111111111111111234"},
      // Below one block nothing is deciphered: upper-cased, trailing 'F's dropped.
      {"12345678901fff", kCartaoOk, "12345678901"},
      {"1234A6789012FF", kCartaoNaoNumerico, ""},
      {"", kCartaoOk, ""},
      {std::string(20, '1'), kCartaoLongo, ""},
      {std::string(19, '1'), kCartaoLongo, "", 19},
      {"123456789012345G", kCartaoNaoHexa, ""},
      // Another key's block: the digits do not come out.
      {CifraCartao("4111111111111111", kChaveB.b), kCartaoNaoNumerico, ""},
  };
  for (const Caso& c : casos) {
    int r = -1;
    EXPECT_EQ(Decifra(c.hexa, e, r, c.tam), c.cartao) << c.hexa;
    EXPECT_EQ(r, c.status) << c.hexa;
  }
}
