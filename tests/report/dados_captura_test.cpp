// CaptArq.ini: read in the configuration directory only, the remote name of the upload,
// the port and extension rules that keep a setting from reaching the server's commands.
#include "report/log/dados_captura.h"

#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/comum/raiz_util.h"

namespace {

class CaptArqTeste : public ::testing::Test {
 protected:
  // Escreve takes paths relative to the same root, so "config/CaptArq.ini" there lands in the
  // directory this returns.
  std::string Config() const { return raiz_.raiz() + "/config"; }
  RaizTemporaria raiz_;
  // Every field starts with a marker, so a test can tell a field set to empty from one the read
  // left alone.
  DadosCaptura d_{"antes-ip", "antes-porta", "antes-usuario", "antes-senha", "antes-ext"};
};

TEST_F(CaptArqTeste, LidoDoDiretorioDeConfiguracao) {
  // Both spellings must be found, also where file names are case-sensitive.
  for (const char* nome : {"CaptArq.ini", "CAPTARQ.INI"}) {
    SCOPED_TRACE(nome);
    raiz_.Escreve(std::string("config/") + nome,
                  "[Geral]\r\nEnderecoIp=10.1.2.3\r\nPorta=2121\r\nUsuario=loja\r\n"
                  "Senha=s3gr3do\r\nExtensao=rtf\r\n");
    // A fresh object for each spelling, so the values can come from this pass's file alone.
    DadosCaptura d;
    ASSERT_TRUE(Dados_Captura_ini(Config(), d));
    EXPECT_EQ(d.EnderecoIp, "10.1.2.3");
    EXPECT_EQ(d.Porta, "2121");
    EXPECT_EQ(d.Usuario, "loja");
    EXPECT_EQ(d.Senha, "s3gr3do");
    EXPECT_EQ(d.Extensao, "rtf");
    // Without the removal the second pass could succeed by reading the first file again.
    std::remove((Config() + "/" + nome).c_str());
  }
}

TEST_F(CaptArqTeste, ChavesAusentesFicamVazias) {
  // Porta is present but under another section, so it must come out empty. The file itself exists,
  // hence true, and the markers in d_ are replaced by "".
  raiz_.Escreve("config/CaptArq.ini", "[Outra]\r\nPorta=21\r\n");
  ASSERT_TRUE(Dados_Captura_ini(Config(), d_));
  EXPECT_EQ(d_.EnderecoIp, "");
  EXPECT_EQ(d_.Porta, "");
  EXPECT_EQ(d_.Usuario, "");
  EXPECT_EQ(d_.Senha, "");
  EXPECT_EQ(d_.Extensao, "");
}

// Only the configuration directory counts: a CaptArq.ini in the folder the program runs in
// is neither "present" nor read, and the values of the last read stay.
TEST_F(CaptArqTeste, ArquivoDaPastaCorrenteNaoConta) {
  raiz_.Escreve("bin/CaptArq.ini", "[Geral]\r\nEnderecoIp=10.9.9.9\r\nPorta=21\r\n");
  char antes[4096];
  ASSERT_NE(getcwd(antes, sizeof antes), nullptr);
  ASSERT_EQ(chdir((raiz_.raiz() + "/bin").c_str()), 0);
  // The result is kept and checked after the working directory is restored, because that directory
  // belongs to the whole process and later tests would otherwise run in bin.
  const bool presente = Dados_Captura_ini(Config(), d_);
  ASSERT_EQ(chdir(antes), 0);
  EXPECT_FALSE(presente);
  EXPECT_EQ(d_.EnderecoIp, "antes-ip");
  EXPECT_EQ(d_.Porta, "antes-porta");
  EXPECT_EQ(d_.Senha, "antes-senha");
  EXPECT_EQ(d_.Extensao, "antes-ext");
}

// Month and day are swapped from the date: "05/11/2024" gives 1105. Type 9 gives S_RESUMIDO, the
// other types here S_DETALHADO; the extension is upper-cased, and an empty one still leaves the
// final dot.
TEST(NomeRemotoFtp, PorTipoDataEExtensao) {
  struct Caso {
    int tipo;
    const char* extensao;
    const char* remoto;
    bool rtf;  // the report file's layout
  };
  const Caso casos[] = {
      {9, "rtf", "/usr/k7300/rpt/S_RESUMIDO_1105.RTF", true},
      {9, "RTF", "/usr/k7300/rpt/S_RESUMIDO_1105.RTF", true},
      {1, "Rtf", "/usr/k7300/rpt/S_DETALHADO_1105.RTF", false},
      {1, "txt", "/usr/k7300/rpt/S_DETALHADO_1105.TXT", false},
      {24, "", "/usr/k7300/rpt/S_DETALHADO_1105.", false},
      {10, "a1B2", "/usr/k7300/rpt/S_DETALHADO_1105.A1B2", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.remoto);
    EXPECT_EQ(NomeRemotoFtp(c.tipo, "05/11/2024", c.extensao), c.remoto);
    EXPECT_EQ(NomeRemotoFtpValido(c.tipo, "05/11/2024", c.extensao), c.remoto);
    // "rtf" and "RTF" count as RTF but "Rtf" does not, although its remote name also ends in .RTF.
    EXPECT_EQ(ExtensaoRtf(c.extensao), c.rtf);
  }
}

// A name part that is not letters and digits never goes out: the upload refuses it
// before connecting.
TEST(NomeRemotoFtp, RecusaOQueNaoSaoLetrasEDigitos) {
  struct Caso {
    const char* data;
    // A std::string, since the row with an embedded NUL would be cut at "rt" in a const char*.
    std::string extensao;
  };
  // In the first row CR LF would end the FTP command and begin a DELE. The last rows spoil the
  // date instead: a one-digit day or month, a letter in the day, no date at all.
  const Caso casos[] = {
      {"05/11/2024", "rtf\r\nDELE x"}, {"05/11/2024", "../x"},  {"05/11/2024", "a/b"},
      {"05/11/2024", "r.tf"},          {"05/11/2024", " rtf"},  {"05/11/2024", "\xE9tf"},
      {"05/11/2024", std::string("rt\0f", 4)},                  {"5/11/2024", "rtf"},
      {"0x/11/2024", "rtf"},           {"05/1/", "rtf"},        {"", "rtf"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.data) + " [" + c.extensao + "]");
    EXPECT_EQ(NomeRemotoFtpValido(9, c.data, c.extensao), "");
  }
}

// At most five digits are taken: "00021" is 21, while "000021" is refused for its length. 65535 is
// the largest accepted, and signs, spaces and hex are refused, not skipped.
TEST(PortaFtp, SoNumeroInteiroDe1a65535) {
  struct Caso {
    const char* texto;
    std::optional<uint16_t> porta;
  };
  const Caso casos[] = {
      {"21", 21},       {"1", 1},           {"65535", 65535}, {"00021", 21},
      {"", std::nullopt}, {"0", std::nullopt}, {"65536", std::nullopt},
      {"99999", std::nullopt}, {"000021", std::nullopt}, {"21x", std::nullopt},
      {" 21", std::nullopt}, {"21 ", std::nullopt}, {"+21", std::nullopt},
      {"-21", std::nullopt}, {"0x15", std::nullopt}, {"2.1", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("[") + c.texto + "]");
    EXPECT_EQ(PortaFtp(c.texto), c.porta);
  }
}

}  // namespace
