// The last-pass card mask: what it changes, what it leaves, and the console dump that
// goes through it. The audit writer's use of it is in audit_test.cpp.
#include "basico/mascara_cartao.h"

#include <gtest/gtest.h>

#include <string>

#include "basico/console.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(MascaraCartao, TabelaDeEntradasESaidas) {
  struct Caso {
    const char* nome;
    std::string entrada, saida;
  } casos[] = {
      {"quadro de 36 bytes com trilha no cabecalho",
       std::string("\x24\x00;6062829000000541=2912101000000?\0\0\0\0", 38),
       std::string("\x24\x00;606282******0541=2912101******?\0\0\0\0", 38)},
      {"numero solto de 16", "cartao 4111111111111111 fim", "cartao 411111******1111 fim"},
      {"13 digitos", "x4222222222222x", "x422222***2222x"},
      {"19 digitos", "4000000000000000006", "400000*********0006"},
      {"trilha 1", "B4111111111111111^SILVA/JOAO^2512101000000000000",
       "B411111******1111^SILVA/JOAO^2512101************"},
      {"trilha de cartao sem Luhn", "4012001234567890=2912101123456",
       "401200******7890=2912101******"},
      {"campo do cancelamento 0x3A com trilha", "6011000990139424=2912",
       "601100******9424=2912"},
      {"ja mascarado fica como esta", "606282******0541=2912101******",
       "606282******0541=2912101******"},
      {"16 digitos sem Luhn ficam", "4012001234567890", "4012001234567890"},
      {"NSU, valor e data ficam", "NSU 050001 valor 000000010000 data 0305 hora 134500",
       "NSU 050001 valor 000000010000 data 0305 hora 134500"},
      {"12 digitos ficam", "030112345651", "030112345651"},
      {"20 digitos ficam", "12345678123456701234", "12345678123456701234"},
      {"dois cartoes", "4111111111111111;6062820000000003",
       "411111******1111;606282******0003"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(CopiaMascarada(c.entrada), c.saida) << c.nome;
    EXPECT_FALSE(TemCartaoEmClaro(c.saida)) << c.nome;
    EXPECT_EQ(CopiaMascarada(c.saida), c.saida) << c.nome;  // a second pass changes nothing
  }
}

TEST(MascaraCartao, Luhn) {
  EXPECT_TRUE(PassaLuhn("4111111111111111"));
  EXPECT_TRUE(PassaLuhn("6062829000000541"));
  EXPECT_FALSE(PassaLuhn("4111111111111112"));
  EXPECT_FALSE(PassaLuhn("41111111111111a1"));
  EXPECT_FALSE(PassaLuhn("0"));
}

// The module's "DADOS INCONSISTENTES" dump of rejected request data.
TEST(MascaraCartao, DumpDoErroDeConsistencia) {
  const std::string dados = "6062829000000541=29";
  CaptureStdout();
  MostraErroConsistencia("DADOS INCONSISTENTES", static_cast<uint16_t>(dados.size()),
                         dados.data());
  std::string esperado = "Erro Consistencia: DADOS INCONSISTENTES\n";
  for (unsigned char b : std::string("606282******0541=29")) {
    char h[8];
    std::snprintf(h, sizeof h, "%02x  ", b);
    esperado += h;
  }
  EXPECT_EQ(GetCapturedStdout(), esperado + "\n");
  EXPECT_EQ(dados, "6062829000000541=29");  // the caller's bytes stay as they were
}

}  // namespace
