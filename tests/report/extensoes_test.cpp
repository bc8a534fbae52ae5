// The extension files beside a day's log: exact record sizes, the .v41 fallback, records
// past the end or cut short, the names of networks 5 and 181, and where the files may be
// looked for at all.
#include "report/log/extensoes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/comum/raiz_util.h"
#include "tests/report/registro_util.h"

namespace {

// A record of `tamanho` bytes with texts at their offsets (and the instalment byte).
std::string Registro(size_t tamanho, std::initializer_list<std::pair<size_t, std::string>> campos) {
  std::string r(tamanho, '\0');
  for (const auto& [offset, texto] : campos) r.replace(offset, texto.size(), texto);
  return r;
}

std::string Registro125(size_t tamanho, const std::string& produto, const std::string& saque = "",
                        const std::string& taxa = "", const std::string& terminal = "", char parcelado = 0) {
  std::string r = Registro(tamanho, {{0, produto}, {35, terminal}, {130, saque}, {183, taxa}});
  r[96] = parcelado;
  return r;
}

RegistroLog Log(int rede, uint16_t numero, int funcao = 48) {
  RegistroLog r = RegistroTeste(rede, funcao);
  r.DefineByte(kCampoComplemento, static_cast<uint8_t>(numero & 0xFF));
  r.Bytes()[kCampoComplemento.offset + 1] = static_cast<uint8_t>(numero >> 8);
  return r;
}

class Extensoes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Dir());
    leitor_.Local = [this] { return local_; };
    local_ = {raiz_.raiz() + "/log", "LOJA0001", "15/12/2026"};
  }
  std::string Dir() const { return raiz_.raiz() + "/log/Empresas/LOJA0001"; }
  void Arquivo(const std::string& nome, const std::string& bytes) const {
    std::ofstream(Dir() + "/" + nome, std::ios::binary) << bytes;
  }

  RaizTemporaria raiz_;
  LocalExtensoes local_;
  LeitorExtensoes leitor_;
};

}  // namespace

TEST_F(Extensoes, Rede125) {
  // Neither file: "Cielo", no withdrawal, no instalments.
  CamposRegistro c;
  c.ValorSaqueExtensao = "999";
  EXPECT_FALSE(leitor_.TemExtensao125(Log(125, 1), c));
  EXPECT_EQ(leitor_.NomeProdutoExt125(Log(125, 2), c), "Cielo");
  EXPECT_EQ(leitor_.IndicadorParcelamento125, 0);
  EXPECT_EQ(c.ValorSaqueExtensao, "");

  // Only .v41: its records are 745 bytes.
  Arquivo("EXT_1215.V41", Registro125(745, "ERRADO") +
                              Registro125(745, "CREDITO A VISTA", "1500", "250", "TL0000001", 1));
  leitor_.NovoRegistro(Log(51, 0), c);
  EXPECT_TRUE(leitor_.TemExtensao125(Log(125, 1), c));
  EXPECT_EQ(c.ValorSaqueExtensao, "1500");
  EXPECT_EQ(c.TaxaEmbarque, "2,50");
  EXPECT_EQ(leitor_.TerminalLogico, "TL0000001");
  EXPECT_EQ(leitor_.IndicadorParcelamento125, 1);
  EXPECT_EQ(leitor_.ArquivoExtensao, Dir() + "/EXT_1215.V41");

  // With .125 (2,314-byte records) .v41 is not read; past its end, or cut short inside
  // the 745 bytes read, a record is empty, never a part or an earlier record's bytes.
  Arquivo("ext_1215.125", Registro125(2314, "PRIMEIRO", "100", "", "TL1") +
                              Registro125(2314, "SEGUNDO", "200").substr(0, 744));
  const struct {
    uint16_t numero;
    const char* produto;
    const char* saque;
  } casos[] = {{0, "PRIMEIRO", "100"}, {1, "", ""}, {2, "", ""}, {0, "PRIMEIRO", "100"}};
  for (const auto& caso : casos) {
    leitor_.NovoRegistro(Log(51, 0), c);
    c.ValorSaqueExtensao = "x";
    EXPECT_EQ(leitor_.NomeProdutoExt125(Log(125, caso.numero), c), caso.produto) << caso.numero;
    EXPECT_EQ(c.ValorSaqueExtensao, caso.saque) << caso.numero;
    EXPECT_EQ(leitor_.IndicadorParcelamento125, 0);
  }
  EXPECT_EQ(leitor_.ArquivoExtensao, Dir() + "/ext_1215.125");

  // A record cut after the 745 bytes read is whole for this reader.
  Arquivo("ext_1215.125", Registro125(2314, "PRIMEIRO") + Registro125(2314, "SEGUNDO", "200").substr(0, 745));
  leitor_.NovoRegistro(Log(51, 0), c);
  EXPECT_EQ(leitor_.NomeProdutoExt125(Log(125, 1), c), "SEGUNDO");
}

// The record number takes both bytes of its field: record 65,535 lies past 150 MB.
TEST_F(Extensoes, UltimoNumeroDeRegistro) {
  const std::string caminho = Dir() + "/ext_1215.125";
  Arquivo("ext_1215.125", "");
  ASSERT_EQ(truncate(caminho.c_str(), static_cast<off_t>(65535) * 2314), 0);
  std::fstream(caminho, std::ios::binary | std::ios::in | std::ios::out | std::ios::ate)
      << Registro125(2314, "ULTIMO", "777");
  CamposRegistro c;
  EXPECT_TRUE(leitor_.TemExtensao125(Log(125, 65535), c));
  EXPECT_EQ(leitor_.NomeProdutoExt125(Log(125, 65535), c), "ULTIMO");
  leitor_.NovoRegistro(Log(51, 0), c);
  EXPECT_EQ(leitor_.NomeProdutoExt125(Log(125, 255), c), "");
}

TEST_F(Extensoes, Redes5E181E4) {
  // No files: the defaults.
  EXPECT_EQ(leitor_.NomeProdutoExt005(Log(5, 3, 32)), "MAESTRO");
  EXPECT_EQ(leitor_.NomeProdutoExt005(Log(5, 3, 48)), "MASTERCARD");
  EXPECT_EQ(leitor_.NomeProdutoExt005(Log(5, 3, 64)), "REDECARD");
  EXPECT_EQ(leitor_.NomeProdutoExt181(Log(181, 1)), "GetNetLac");
  CamposRegistro c;
  EXPECT_FALSE(leitor_.VerificaExtensao004(Log(4, 1), c));

  Arquivo("ext_1215.005", Registro(324, {{0, "MAESTROCP"}}) + Registro(324, {{0, "maestrocp "}}) +
                              Registro(324, {{0, "ELO DEBITO12345"}}) + Registro(324, {{0, " cdc"}}));
  const struct {
    uint16_t numero;
    const char* produto;
  } casos5[] = {{0, "REDECARD"}, {1, "MAESTRO"}, {2, "ELO DEBITO1"}, {3, "MAESTRO"}, {4, ""}};
  for (const auto& caso : casos5) EXPECT_EQ(leitor_.NomeProdutoExt005(Log(5, caso.numero)), caso.produto);

  Arquivo("ext_1215.181", Registro(336, {{0, "GETNET PRIMEIRA COMPRA X"}}) + Registro(300, {{0, "CORTADO"}}));
  EXPECT_EQ(leitor_.NomeProdutoExt181(Log(181, 0)), "GETNET PRIMEIRA COMPR");
  EXPECT_EQ(leitor_.NomeProdutoExt181(Log(181, 1)), "");

  Arquivo("ext_1215.004", Registro(648, {{146, "12345678901234"}}) + Registro(648, {}));
  EXPECT_TRUE(leitor_.VerificaExtensao004(Log(4, 0), c));
  EXPECT_EQ(c.ValorSaqueExtensao, "1234567890123");
  EXPECT_FALSE(leitor_.VerificaExtensao004(Log(4, 1), c));
  EXPECT_FALSE(leitor_.VerificaExtensao004(Log(5, 0), c));
  EXPECT_EQ(c.ValorSaqueExtensao, "");
  leitor_.NovoRegistro(Log(4, 0), c);
  EXPECT_TRUE(leitor_.ExisteExtensao004);
}

// A company text or date that is no code or no day names no file: the defaults, and
// nothing outside the company directories is opened.
TEST_F(Extensoes, CaminhoSoDeEmpresaEDataValidas) {
  EXPECT_EQ(CaminhoExtensao(local_, "125"), Dir() + "/ext_1215.125");
  std::filesystem::create_directories(raiz_.raiz() + "/log/x");
  std::ofstream(raiz_.raiz() + "/log/x/ext_1215.125", std::ios::binary) << Registro125(2314, "FORA");
  Arquivo("ext_1231.125", Registro125(2314, "DIA ERRADO"));
  const LocalExtensoes ruins[] = {
      {raiz_.raiz() + "/log", "../x", "15/12/2026"},
      {raiz_.raiz() + "/log", "LOJA01", "15/12/2026"},
      {raiz_.raiz() + "/log", "LOJA0001", "31/12/2026x"},  // only the first ten characters count
      {raiz_.raiz() + "/log", "LOJA0001", "31/02/2026"},
      {raiz_.raiz() + "/log", "LOJA0001", "1/12/2026"},
  };
  for (size_t i = 0; i < std::size(ruins); ++i) {
    local_ = ruins[i];
    CamposRegistro c;
    leitor_.NovoRegistro(Log(51, 0), c);
    const std::string esperado = i == 2 ? "DIA ERRADO" : "Cielo";
    EXPECT_EQ(leitor_.NomeProdutoExt125(Log(125, 0), c), esperado) << i;
    if (i != 2) {
      EXPECT_EQ(CaminhoExtensao(local_, "125"), "") << i;
    }
  }
}
