#include "wire/cabecalho_pdv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/classes_funcao.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A 0x200 sale as a terminal puts it on the wire, written out byte by byte.
std::vector<uint8_t> VendaNaRede() {
  std::vector<uint8_t> m = {0x00, 0x02, 0x01, 0x11};           // version, class, function
  for (char c : std::string("PDV00042")) m.push_back(c);        // terminal
  m.insert(m.end(), {'0', '0', '0', 0, 0, 0});                 // reserved
  m.insert(m.end(), {0x05, 0x00});                              // card field at 5
  for (char c : std::string("LOJA0001")) m.push_back(c);        // company
  m.insert(m.end(), {0x0A, 0x00});                              // 10 data bytes
  for (char c : std::string("0100\0" "41111", 10)) m.push_back(c);
  return m;
}

}  // namespace

TEST(CabecalhoPdv, LeCamposNasPosicoesDaRede) {
  const auto m = VendaNaRede();
  CabecalhoPdvLeitura cab;
  ASSERT_EQ(CabecalhoPdvLeitura::Abre(m, cab), kMsgOk);
  EXPECT_EQ(cab.versao(), kVersao0200);
  EXPECT_EQ(cab.classe(), kClasseTransacao);
  EXPECT_EQ(cab.codigoFuncao(), 0x11);
  EXPECT_EQ(GrupoFuncao(cab.codigoFuncao()), kGrupoCredito);
  EXPECT_EQ(cab.textoTerminal(), "PDV00042");
  EXPECT_EQ(cab.reservado()[0], '0');
  EXPECT_EQ(cab.campoCartao(), 5);
  EXPECT_EQ(cab.textoEmpresa(), "LOJA0001");
  EXPECT_EQ(cab.tamDados(), 10);
  std::span<const uint8_t> dados;
  ASSERT_EQ(cab.Dados(dados), kMsgOk);
  EXPECT_EQ(dados.size(), 10u);
  EXPECT_EQ(dados[5], '4');
}

TEST(CabecalhoPdv, MontaOsMesmosBytesQueARede) {
  CamposCabecalhoPdv c;
  c.classe = kClasseTransacao;
  c.codigoFuncao = 0x11;
  c.terminal = "PDV00042";
  c.reservado[0] = c.reservado[1] = c.reservado[2] = '0';
  c.campoCartao = 5;
  c.empresa = "LOJA0001";
  std::vector<uint8_t> m;
  ASSERT_EQ(MontaMensagemPdv(c, Bytes(std::string("0100\0" "41111", 10)), m), kMsgOk);
  EXPECT_EQ(m, VendaNaRede());
}

TEST(CabecalhoPdv, GravaNoLugarEmLittleEndian) {
  auto m = VendaNaRede();
  CabecalhoPdv cab;
  ASSERT_EQ(CabecalhoPdv::Abre(m, cab), kMsgOk);
  cab.defineVersao(0x0305);
  cab.defineClasse(kClasseRespostaErro);
  cab.defineCampoCartao(-1);
  cab.defineTamDados(0x1234);
  cab.defineEmpresa("ABC");  // a short code is padded with NUL
  cab.defineTerminal("Lanvek01XYZ");  // a long one keeps its first 8 bytes
  EXPECT_EQ(m[0], 0x05);
  EXPECT_EQ(m[1], 0x03);
  EXPECT_EQ(m[2], 0xFF);
  EXPECT_EQ(m[18], 0xFF);
  EXPECT_EQ(m[19], 0xFF);
  EXPECT_EQ(m[28], 0x34);
  EXPECT_EQ(m[29], 0x12);
  EXPECT_EQ(cab.textoEmpresa(), std::string_view("ABC\0\0\0\0\0", 8));
  EXPECT_EQ(cab.textoTerminal(), kTerminalPedidoCarga);
}

TEST(CabecalhoPdv, RecusaCabecalhoEDadosAlemDoRecebido) {
  auto m = VendaNaRede();
  // Every cut inside the header is refused (exact-size copies: a read past them would be
  // caught by the sanitizer build).
  for (size_t n = 0; n < kTamCabecalhoPdv; ++n) {
    const std::vector<uint8_t> curto(m.begin(), m.begin() + static_cast<long>(n));
    CabecalhoPdvLeitura cab;
    EXPECT_EQ(CabecalhoPdvLeitura::Abre(curto, cab), kMsgCabecalhoCurto) << n;
  }
  // The header claims 10 data bytes; with 9 held its data is refused, not read.
  const std::vector<uint8_t> semUltimo(m.begin(), m.end() - 1);
  CabecalhoPdvLeitura cab;
  ASSERT_EQ(CabecalhoPdvLeitura::Abre(semUltimo, cab), kMsgOk);
  std::span<const uint8_t> dados;
  EXPECT_EQ(cab.Dados(dados), kMsgDadosAlemDoRecebido);
  // A data length of 65535 over a bare header.
  std::vector<uint8_t> soCabecalho(m.begin(), m.begin() + 30);
  soCabecalho[28] = soCabecalho[29] = 0xFF;
  ASSERT_EQ(CabecalhoPdvLeitura::Abre(soCabecalho, cab), kMsgOk);
  EXPECT_EQ(cab.Dados(dados), kMsgDadosAlemDoRecebido);
  uint16_t versao = 7;
  EXPECT_EQ(LeVersaoPdv(std::vector<uint8_t>{0x00}, versao), kMsgCabecalhoCurto);
  EXPECT_EQ(versao, 7);
}

TEST(CabecalhoPdvDeathTest, VisaoNaoAbertaNaoLeNada) {
  CabecalhoPdvLeitura cab;
  EXPECT_DEATH(cab.classe(), "");
  EXPECT_DEATH(cab.textoEmpresa(), "");
}

TEST(CabecalhoPdv, CabecalhoAntigoTemTamanhoEmVinteEDadosEmVinteEDois) {
  CamposCabecalhoPdv c;
  c.versao = kVersaoAntiga0105;
  c.classe = kClasseConsulta;
  c.terminal = "00000007";
  c.empresa = "IGNORADA";
  std::vector<uint8_t> m;
  ASSERT_EQ(MontaMensagemAntiga(c, Bytes("abc"), m), kMsgOk);
  ASSERT_EQ(m.size(), 25u);
  EXPECT_EQ(m[20], 3);
  EXPECT_EQ(m[21], 0);
  EXPECT_EQ(m[22], 'a');
  CabecalhoAntigoLeitura cab;
  ASSERT_EQ(CabecalhoAntigoLeitura::Abre(m, cab), kMsgOk);
  EXPECT_EQ(cab.versao(), kVersaoAntiga0105);
  EXPECT_EQ(cab.textoTerminal(), "00000007");
  std::span<const uint8_t> dados;
  ASSERT_EQ(cab.Dados(dados), kMsgOk);
  EXPECT_EQ(dados.size(), 3u);
  const std::vector<uint8_t> curto(m.begin(), m.begin() + 21);
  EXPECT_EQ(CabecalhoAntigoLeitura::Abre(curto, cab), kMsgCabecalhoCurto);
  const std::vector<uint8_t> semDados(m.begin(), m.begin() + 24);
  ASSERT_EQ(CabecalhoAntigoLeitura::Abre(semDados, cab), kMsgOk);
  EXPECT_EQ(cab.Dados(dados), kMsgDadosAlemDoRecebido);
}

TEST(CabecalhoPdv, Versao0400TemOutroLayout) {
  std::vector<uint8_t> m(26, 0);
  m[0] = 0x01;
  m[1] = 0x04;
  m[2] = 0x01;
  m[3] = 0x34;
  m[4] = 0x12;  // function code 0x1234
  m[5] = 0xF9;
  m[6] = 0x00;  // module 249 at an odd offset
  for (int i = 0; i < 8; ++i) m[10 + i] = "EMPRESA1"[i];
  for (int i = 0; i < 8; ++i) m[18 + i] = "TERM0001"[i];
  CabecalhoPdv0400 cab;
  ASSERT_EQ(CabecalhoPdv0400::Abre(m, cab), kMsgOk);
  EXPECT_EQ(cab.versao(), 0x401);
  EXPECT_EQ(cab.classe(), 1);
  EXPECT_EQ(cab.codigoFuncao(), 0x1234);
  EXPECT_EQ(cab.numeroModulo(), 249);
  EXPECT_EQ(cab.textoEmpresa(), "EMPRESA1");
  EXPECT_EQ(cab.textoTerminal(), "TERM0001");
  cab.defineEmpresa("LOJA0002");
  cab.defineTerminal("TERM0002");
  EXPECT_EQ(std::string(m.begin() + 10, m.end()), "LOJA0002TERM0002");
  std::vector<uint8_t> curto(m.begin(), m.begin() + 25);
  EXPECT_EQ(CabecalhoPdv0400::Abre(curto, cab), kMsgCabecalhoCurto);
}

TEST(CabecalhoPdv, NumeroDoTerminal) {
  struct Caso {
    std::string_view codigo;
    int32_t numero;
  } casos[] = {
      {"00000911", 911},
      {"00000912", 912},
      {"AB000950", 950},           // letters first: the last six count
      {"12AB3456", 12},            // digits up to the first letter
      {"PD000042", 42},
      {"PDV00042", 0},            // the last six begin with a letter too
      {"UN000123", 123},
      {"ABCDEFGH", 0},
      {std::string_view("0\0" "000001", 8), 1},  // a NUL ends the first reading
      {"  000034", 34},            // leading blanks are skipped, as atoi does
      {"99999999", 99999999},
  };
  for (const auto& c : casos) EXPECT_EQ(NumeroTerminal(c.codigo), c.numero) << c.codigo;
}

TEST(CabecalhoPdv, TerminaisReservados) {
  for (int32_t n : {900, 901, 912, 950, 998, 999}) EXPECT_TRUE(TerminalReservado(n)) << n;
  for (int32_t n : {0, 899, 911, 995, 1000, -950}) EXPECT_FALSE(TerminalReservado(n)) << n;
}

TEST(CabecalhoPdv, ValorDecimalComoAtoi) {
  struct Caso {
    std::string_view texto;
    int32_t valor;
  } casos[] = {{"", 0},        {"42", 42},          {"-7x", -7},       {"+8", 8},
               {" \t12", 12},  {"abc", 0},          {"9999999999", INT32_MAX},
               {"-9999999999", INT32_MIN}};
  for (const auto& c : casos) EXPECT_EQ(ValorDecimalTexto(c.texto), c.valor) << c.texto;
  // Bounded by the span: the digits after it are never read.
  const std::string s = "1234";
  EXPECT_EQ(ValorDecimalTexto(std::string_view(s).substr(0, 2)), 12);
}
