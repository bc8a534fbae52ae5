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
      // A run longer than a card is searched for glued cards: this one holds Luhn windows.
      {"20 digitos com janelas de Luhn", "12345678123456701234", "123456**********1234"},
      {"20 digitos sem janela de Luhn ficam", "00000001050005000100", "00000001050005000100"},
      {"dois cartoes", "4111111111111111;6062820000000003",
       "411111******1111;606282******0003"},
      // A track's place makes a card whatever its check digit.
      {"sentinela da trilha 2 sem Luhn", "x;6062820000000001", "x;606282******0001"},
      {"linha do console do cancelamento", "Dados CANCELAMENTO_CREDITO_IDENTIF: ;8675587936348D9999/0",
       "Dados CANCELAMENTO_CREDITO_IDENTIF: ;867558***6348D9999/0"},
      {"sentinela da trilha 1 sem separador", "%B6062820000000001", "%B606282******0001"},
      {"trilha 1 inteira", "%B6062820000000001^SILVA/JOAO^2912101000",
       "%B606282******0001^SILVA/JOAO^2912101***"},
      {"depois da sentinela, mais de 19", ";60628200000000010000000",
       ";606282*************0000"},
      {"12 digitos apos a sentinela ficam", ";606282000000", ";606282000000"},
      // Glued to neighbouring digits.
      {"cartao colado a outros digitos", "R 7770006062820000000003 x",
       "R 7770006***********0003 x"},
      {"colado e seguido de '='", "00000160628200000000035=2912101000000",
       "000001*************0035=2912101******"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(CopiaMascarada(c.entrada), c.saida) << c.nome;
    EXPECT_FALSE(TemCartaoEmClaro(c.saida)) << c.nome;
    EXPECT_EQ(CopiaMascarada(c.saida), c.saida) << c.nome;  // a second pass changes nothing
  }
}

// A message nobody could parse has no fields to trust: every run of 13 or more goes;
// parsed, the same bytes keep what is no card (an establishment number, NSU, amount).
TEST(MascaraCartao, MensagemNaoInterpretadaPerdeTodaSequenciaLonga) {
  struct Caso {
    const char* nome;
    std::string entrada, naoInterpretada, interpretada;
  } casos[] = {
      {"estabelecimento de 15", "estab 123456789012345 fim", "estab 123456*****2345 fim",
       "estab 123456789012345 fim"},
      {"cartao sem Luhn solto", "6062820000000001", "606282******0001", "6062820000000001"},
      {"NSU, valor e data", "050001 000000010500 1217", "050001 000000010500 1217",
       "050001 000000010500 1217"},
  };
  for (const Caso& c : casos) {
    std::string t = c.entrada;
    MascaraNaoInterpretada(std::span<uint8_t>(reinterpret_cast<uint8_t*>(t.data()), t.size()));
    EXPECT_EQ(t, c.naoInterpretada) << c.nome;
    EXPECT_EQ(CopiaMascarada(c.entrada), c.interpretada) << c.nome;
  }
}

// The laid-out part of a record (a reply's result block) is not searched for glued cards:
// its NSU, date and establishment number stay; the header before it is searched.
TEST(MascaraCartao, JanelasSoAntesDoLeiaute) {
  const std::string bloco = "0012171010100000001231234567890123450000000000000000000000000";
  std::string r = "R 7770006062820000000003 x" + std::string(4, '\0') + bloco;
  MascaraCartoesEmClaro(std::span<uint8_t>(reinterpret_cast<uint8_t*>(r.data()), r.size()), 30);
  EXPECT_EQ(r, "R 7770006***********0003 x" + std::string(4, '\0') + bloco);
  EXPECT_FALSE(TemCartaoEmClaro(r, 30));
  EXPECT_TRUE(TemCartaoEmClaro(r));  // everywhere, the block's zeros pass Luhn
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
