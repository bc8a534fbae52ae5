// Working-key field, terminal-number offset and brandless networks.
#include "terminal_manager/companies/chave_trabalho.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

#include "basico/os2/tempo.h"
#include "tests/comum/raiz_util.h"
#include "tests/terminal_manager/links/modulos_parados.h"

namespace {

// Runs three separate helpers and compares their results with exact values. The fixture builds the
// working-key field from a configuration object and INI files on a temporary root; tests change
// either one between calls, so each assertion depends on the steps before it. The offset tests
// check reading a company's offset and applying it to a terminal code separately, with the date
// passed in or taken from a replaceable clock. The last test asks a stub module table which
// networks carry a flag.
const std::string V = "ABCDEF0123456789XY";  // 18 characters
// Also 18 characters; the closing 9 differs from the rest, so a value cut one short would not
// compare equal.
const std::string W = "WWWWWWWWWWWWWWWWW9";

class ChaveTrabalhoTest : public ::testing::Test {
 protected:
  std::string Chave(int rede, std::string_view empresa = "00000123",
                    std::string_view terminal = "00000011") {
    std::array<char, kTamChaveTrabalho> campo;
    // Bytes the call leaves unwritten stay '?' and make the comparison fail.
    campo.fill('?');
    MontaChaveTrabalho(cfg_, campo, rede, empresa, terminal);
    return std::string(campo.begin(), campo.end());
  }
  void ArquivoChaves(const std::string& conteudo) { raiz_.Escreve("tmp/___wk___.ini", conteudo); }

  RaizTemporaria raiz_;
  ConfigLanvek cfg_;
  const std::string neutra_ = std::string(kChaveTrabalhoNeutra);
};

TEST_F(ChaveTrabalhoTest, RedesComChavePropria) {
  EXPECT_EQ(Chave(4), neutra_);  // no key file
  ArquivoChaves("[00000123]\r\nVisanet=" + V + "\r\n57=" + W + "\r\nRedecard=" + W +
                "\r\n[00000124]\r\nVisanet=" + V.substr(1) + "\r\n[00000000]\r\nRedecard=" + V +
                "\r\n");
  // The field is a 2-character prefix chosen by network, then the 18-character key: "01" for 4,
  // "M1" for 57, "02" for 5.
  EXPECT_EQ(Chave(4), "01" + V);
  EXPECT_EQ(Chave(4, "00000124"), neutra_);  // 17 characters
  EXPECT_EQ(Chave(57), "M1" + W);
  EXPECT_EQ(Chave(5), "02" + W);  // the company's section
  // The file stays the same; the flag alone moves the look-up from the company's section (W) to
  // "00000000" (V).
  cfg_.VersaoRedecard = true;
  EXPECT_EQ(Chave(5), "02" + V);  // "00000000" with the Redecard version
  // A padded company code names the same section.
  EXPECT_EQ(Chave(4, std::string_view("00000123\0\0", 10)), "01" + V);
}

TEST_F(ChaveTrabalhoTest, RedecardSemValorSegueComoAsOutras) {
  // The key stands under the number 5, not under "Redecard", so it is found only by the master-key
  // path, and with the configured prefix "50" instead of "02".
  ArquivoChaves("[00000000]\r\n5=" + W + "\r\n");
  EXPECT_EQ(Chave(5), neutra_);  // master key off
  cfg_.HabilitaMasterKeyCorvane = 1;
  cfg_.IdMasterKeyCorvane = "50";
  EXPECT_EQ(Chave(5), "50" + W);
}

TEST_F(ChaveTrabalhoTest, MasterKeyGlobalEPorTerminal) {
  // Network 21 gets 19 characters: the trailing X must be dropped, not make the key invalid.
  ArquivoChaves("[00000000]\r\n20=" + W + "\r\n21=" + W + "X\r\n");
  EXPECT_EQ(Chave(20), neutra_);
  cfg_.HabilitaMasterKeyCorvane = 1;
  cfg_.IdMasterKeyCorvane = "50";
  EXPECT_EQ(Chave(20), "50" + W);
  EXPECT_EQ(Chave(22), neutra_);             // no key for the network
  EXPECT_EQ(Chave(21), "50" + W);            // read at most 18 characters long
  cfg_.IdMasterKeyCorvane = "5";
  EXPECT_EQ(Chave(20), neutra_);             // a code that is no 2-character code
  cfg_.IdMasterKeyCorvane = "50";

  // Per terminal: without TipoConfiguracaoMk the global default 2 reads the key whatever
  // the terminal says.
  cfg_.ConfiguraPorTerminal = 1;
  raiz_.Escreve("config/empresas/00000123/terminais.ini", "[00000011]\r\nHabilitaMkCv=0\r\n");
  EXPECT_EQ(Chave(20), "50" + W);
  // Type 1: the terminal's HabilitaMkCv decides (default 1).
  raiz_.Escreve("config/empresas/00000123/terminais.ini",
                "[Geral]\r\nTipoConfiguracaoMk=1\r\n[00000011]\r\nHabilitaMkCv=0\r\n");
  EXPECT_EQ(Chave(20), neutra_);
  // Terminal 00000012 has no section, so the default of 1 applies and the key is read.
  EXPECT_EQ(Chave(20, "00000123", "00000012"), "50" + W);
  // Type 0: never.
  raiz_.Escreve("config/empresas/00000123/terminais.ini", "[Geral]\r\nTipoConfiguracaoMk=0\r\n");
  EXPECT_EQ(Chave(20, "00000123", "00000012"), neutra_);
  // The global default applies to companies without the setting.
  raiz_.Escreve("config/lanvek.ini", "[MasterKeyCorvane]\r\nConfiguracaoPadraoPorTerminal=0\r\n");
  EXPECT_EQ(Chave(20, "00000999"), neutra_);
  // A company code that is no plain code has no file of its own: the global default.
  raiz_.Escreve("config/lanvek.ini", "[MasterKeyCorvane]\r\nConfiguracaoPadraoPorTerminal=1\r\n");
  EXPECT_EQ(Chave(20, "../00001"), "50" + W);
}

// ---- Terminal offset ------------------------------------------------------------------------

TEST(OffsetTerminal, Leitura) {
  RaizTemporaria raiz;
  // An offset comes back only for company 1. Company 2 has an offset but a 2005 start date and
  // gives 0/0; a missing Offset gives -1, while Offset=0 or no section gives 0/0.
  raiz.Escreve("config/offsetterminal.ini",
               "[00000001]\r\nDataInicio=20240301\r\nOffset=500\r\n"
               "[00000002]\r\nDataInicio=20050101\r\nOffset=500\r\n"
               "[00000003]\r\nDataInicio=20240301\r\n"
               "[00000004]\r\nDataInicio=20240301\r\nOffset=0\r\n");
  struct Caso {
    const char* empresa;
    int32_t data, offset;
  } casos[] = {
      {"00000001", 20240301, 500}, {"00000002", 0, 0}, {"00000003", 0, -1},
      {"00000004", 0, 0},          {"00000005", 0, 0},
  };
  for (const Caso& c : casos) {
    // Non-zero start values show that the reader overwrites both fields even when it finds
    // nothing.
    OffsetTerminal o{123, 456};
    LeOffsetTerminal(c.empresa, o);
    EXPECT_EQ(o.dataInicio, c.data) << c.empresa;
    EXPECT_EQ(o.offset, c.offset) << c.empresa;
  }
}

std::string Aplica(const OffsetTerminal& o, std::string terminal, int32_t hoje, int* mudou) {
  std::array<uint8_t, 8> t{};
  // Reads exactly 8 characters, so `terminal` must have at least that many.
  std::copy_n(terminal.begin(), 8, t.begin());
  *mudou = AplicaOffsetTerminal(o, t, hoje);
  return std::string(t.begin(), t.end());
}

TEST(OffsetTerminal, Aplicacao) {
  // The offset is added to the six digits after "UN" or "un": 000123 + 500 = 000623. The sum may
  // reach 999999 (999499 + 500); beyond that the code stays as it was and the result is 0.
  const OffsetTerminal o{20240301, 500};
  struct Caso {
    OffsetTerminal o;
    const char* terminal;
    int32_t hoje;
    const char* depois;
    int mudou;
  } casos[] = {
      {o, "UN000123", 20240301, "UN000623", 1},
      {o, "un000123", 20250101, "un000623", 1},
      {o, "UN000123", 20240229, "UN000123", 0},  // before the start date
      {o, "un999800", 20240301, "un999800", 0},  // 1000300 does not fit
      {o, "UN999499", 20240301, "UN999999", 1},
      {o, "AB000123", 20240301, "AB000123", 0},
      {o, "UX000123", 20240301, "UX000123", 0},
      {{20240301, 0}, "UN000123", 20240301, "UN000123", 0},
      {{0, 7}, "UN000123", 20240301, "UN000130", 1},
      {{20240301, 2147483647}, "UN000123", 20240301, "UN000123", 0},  // no overflow
  };
  for (const Caso& c : casos) {
    int mudou = -1;
    // This call fills `mudou`, so it must come before the check of the result below.
    EXPECT_EQ(Aplica(c.o, c.terminal, c.hoje, &mudou), c.depois) << c.terminal << " " << c.hoje;
    EXPECT_EQ(mudou, c.mudou) << c.terminal << " " << c.hoje;
  }
}

time_t g_agora = 0;
// The clock is installed as a plain function, which can hold no state, so the time it returns
// lives in a global.
time_t Relogio() { return g_agora; }

TEST(OffsetTerminal, DataDeHojePeloRelogio) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 1;  // 29 February 2024, noon
  t.tm_mday = 29;
  // Noon keeps the 24-hour step below on the next calendar day even if the local clock shifts by
  // an hour.
  t.tm_hour = 12;
  t.tm_isdst = -1;
  g_agora = std::mktime(&t);
  DefineRelogioZelto(&Relogio);
  std::array<uint8_t, 8> terminal;
  std::copy_n("UN000123", 8, terminal.begin());
  EXPECT_EQ(AplicaOffsetTerminal({20240301, 500}, terminal), 0);
  // 2024 is a leap year, so one day after 29 February is 1 March, the start date itself, which
  // already counts.
  g_agora += 24 * 3600;
  EXPECT_EQ(AplicaOffsetTerminal({20240301, 500}, terminal), 1);
  EXPECT_EQ(std::string(terminal.begin(), terminal.end()), "UN000623");
  // The clock is shared by the whole process; left in place, it would give later tests this fixed
  // time.
  DefineRelogioZelto(nullptr);
}

// ---- Brandless networks -------------------------------------------------------------------------

class ModulosComFlag8 : public ModulosParados {
 public:
  bool TestaFlagModulo(int m, uint32_t bits) override {
    // Fails the test if a module number outside 1-249 is ever asked for, so the caller must check
    // the range first.
    EXPECT_TRUE(m >= 1 && m <= 249) << m;
    // Both are needed: the network is in `sem` and the caller asks for the no-validation bit.
    return sem.count(m) > 0 && (bits & kFlagModuloSemValidacao);
  }
  std::set<int> sem;
};

TEST(RedeSemBandeira, ListaFixaEFlag8) {
  ModulosComFlag8 modulos;
  // `sem` is still empty, so 82 and 163 can only come from the fixed list.
  EXPECT_EQ(RedeSemBandeira(modulos, 82), 1);
  EXPECT_EQ(RedeSemBandeira(modulos, 163), 1);
  EXPECT_EQ(RedeSemBandeira(modulos, 20), 0);
  modulos.sem = {20};
  EXPECT_EQ(RedeSemBandeira(modulos, 20), 1);
  // Outside 1-249 only the fixed list counts.
  EXPECT_EQ(RedeSemBandeira(modulos, 250), 0);
  EXPECT_EQ(RedeSemBandeira(modulos, 0), 0);
  EXPECT_EQ(RedeSemBandeira(modulos, -19), 0);
}

}  // namespace
