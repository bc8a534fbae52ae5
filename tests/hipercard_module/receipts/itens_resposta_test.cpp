/*
 * Checks, byte for byte, the items placed in a reply: print lines and ticket separators gathered
 * in a bounded buffer, and the Z and U services built from a log record. An item is a length byte,
 * a type letter and its content, and the length counts the letter but not itself. The buffer tests
 * add items until one no longer fits, then read them back with LeitorServicos. The service tests
 * expect an empty vector when the record does not qualify.
 */
#include "hipercard_module/receipts/itens_resposta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/servico_resposta.h"

namespace {

std::vector<uint8_t> V(std::string_view s) { return {s.begin(), s.end()}; }

RegistroLog Registro(char codigo, std::string_view resposta) {
  RegistroLog r;
  r.DefineByte(kCampoCodigoFuncao, static_cast<uint8_t>(codigo));
  r.DefineTexto(kCampoCodigoResposta, resposta);
  r.DefineTexto(kCampoNsu, "004711");
  r.DefineTexto(kCampoDataLancamento, "0612");
  return r;
}

TEST(BufferImpressao, ItensNaOrdemComByteDeTamanho) {
  BufferImpressao b;
  EXPECT_TRUE(b.IncluiLinhaImpressao("ABC"));
  EXPECT_TRUE(b.IncluiLinhaImpressao(""));
  EXPECT_TRUE(b.IncluiSeparadorTicket());
  const std::vector<uint8_t> esperado = {4, 'I', 'A', 'B', 'C', 1, 'I', 1, '/'};
  EXPECT_EQ(std::vector<uint8_t>(b.Itens().begin(), b.Itens().end()), esperado);
  b.Limpa();
  EXPECT_EQ(b.Tamanho(), 0u);
}

TEST(BufferImpressao, EnchimentoAteOLimiteEDescarteAlem) {
  BufferImpressao b;
  // 35 lines of 252 characters take 35 x 254 = 8890 bytes; 110 remain.
  for (int i = 0; i < 35; ++i) ASSERT_TRUE(b.IncluiLinhaImpressao(std::string(252, 'x')));
  ASSERT_EQ(b.Tamanho(), 8890u);
  // 109 characters would make 9001: dropped; 108 make exactly 9000: added.
  EXPECT_FALSE(b.IncluiLinhaImpressao(std::string(109, 'y')));
  // A refused line leaves no partial item behind: the size stays at 8890, so a shorter line can
  // still be added.
  EXPECT_EQ(b.Tamanho(), 8890u);
  EXPECT_TRUE(b.IncluiLinhaImpressao(std::string(108, 'y')));
  EXPECT_EQ(b.Tamanho(), kTamBufferImpressao);
  // At 9000 bytes even the smallest item, two bytes of length and letter, is refused.
  EXPECT_FALSE(b.IncluiSeparadorTicket());
  EXPECT_FALSE(b.IncluiLinhaImpressao(""));
  EXPECT_EQ(b.Tamanho(), kTamBufferImpressao);
  // What is held is still a clean run of items.
  LeitorServicos l(b.Itens());
  ServicoResposta item;
  int n = 0, rc;
  while ((rc = l.Proximo(item)) == 1) ++n;
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(n, 36);
}

TEST(BufferImpressao, LinhaLongaCortadaNaFormaCurta) {
  BufferImpressao b;
  ASSERT_TRUE(b.IncluiLinhaImpressao(std::string(600, 'z')));
  ASSERT_EQ(b.Tamanho(), kMaxLinhaImpressao + 2);
  // The length byte also counts the 'I', hence one more than the text kept.
  EXPECT_EQ(b.Itens()[0], kMaxLinhaImpressao + 1);
  EXPECT_EQ(b.Itens()[1], 'I');
}

TEST(ServicoZ, ByteAByteSoParaAprovada) {
  const RegistroLog aprovada = Registro('0', "00");
  std::vector<uint8_t> esperado = {13, 'Z'};
  // The date is the 0611 argument, not the record's 0612; with the NSU and "51" as text that makes
  // 12 characters, plus 'Z' gives 13.
  const auto valor = V("0611004711" "51");
  esperado.insert(esperado.end(), valor.begin(), valor.end());
  EXPECT_EQ(MontaServicoZ(aprovada, "0611", 51), esperado);
  // A short MMDD is filled, never read past.
  EXPECT_EQ(MontaServicoZ(aprovada, "06", 51)[5], '0');
  EXPECT_TRUE(MontaServicoZ(Registro('0', "05"), "0611", 51).empty());
  EXPECT_TRUE(MontaServicoZ(Registro('0', ""), "0611", 51).empty());
}

TEST(ServicoU, SoParaOsCodigosDaLiquidacao) {
  struct Caso {
    char codigo;
    bool envia;
    const char* procBloco;
    bool espera;
  } casos[] = {
      {'"', true, "", true},          {'#', true, "002900", true},
      {'#', true, "003000", false},   {'0', true, "002900", false},
      {'"', false, "", false},        {'6', true, "002900", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    const auto u = MontaServicoU(Registro(c.codigo, "00"), c.envia, c.procBloco, 51);
    if (!c.espera) {
      EXPECT_TRUE(u.empty());
      continue;
    }
    // Here 51 is a raw byte followed by 0, and the date is the record's own 0612: 1 + 2 + 4 = 7.
    const std::vector<uint8_t> esperado = {7, 'U', 51, 0, '0', '6', '1', '2'};
    EXPECT_EQ(u, esperado);
  }
}

}  // namespace
