// The versions terminals report, written into the company's version file on a temporary
// product root with a clock the test moves: which messages count, the PIN-pad keys, the
// switch read once an hour, a directory that cannot be made, and texts that must not
// reach a file.
#include "terminal_manager/versions/versoes_terminal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "basico/ini.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "tests/comum/raiz_util.h"
#include "tests/terminal_manager/pdv_teste_util.h"
#include "wire/bytes_le.h"
#include "wire/classes_funcao.h"

namespace {

namespace fs = std::filesystem;

time_t g_agora = 1772611567;  // 2026-03-04, a fixed instant
time_t Relogio() { return g_agora; }

std::string Hora(time_t t) {
  std::tm h{};
  HoraLocal(t, h);
  char s[32];
  std::snprintf(s, sizeof s, "%04d%02d%02d%02d%02d%02d", h.tm_year + 1900, h.tm_mon + 1,
                h.tm_mday, h.tm_hour, h.tm_min, h.tm_sec);
  return s;
}

class Versoes : public ::testing::Test {
 protected:
  void SetUp() override {
    g_agora = 1772611567;
    DefineRelogioZelto(Relogio);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtx_, 0, 0), NO_ERROR);
    versoes_ = std::make_unique<VersoesTerminal>(mtx_);
  }
  void TearDown() override {
    versoes_.reset();
    DosCloseMutexSem(mtx_);
    DefineRelogioZelto(nullptr);
  }

  // A terminal message of version `versao` from terminal "PDV00011" of `empresa` with
  // its fields (each followed by a NUL).
  void Reporta(uint8_t funcao, std::vector<std::string> campos, uint16_t versao = kVersao0300,
               const std::string& empresa = "LOJA0001") {
    std::string dados;
    for (const std::string& c : campos) dados += c + std::string(1, '\0');
    versoes_->GravaVersaoTerminal(
        pdv_teste::Mensagem(kClasseTransacao, funcao, empresa, "PDV00011", dados, -1, versao));
  }
  std::string Chave(const char* chave, const std::string& empresa = "LOJA0001") {
    char valor[512] = {};
    LeIniString("PDV00011", chave, "", valor, sizeof valor,
                ("/zelto/VersaoTerminais/" + empresa + ".ini").c_str());
    return valor;
  }
  std::string Arquivo() const { return raiz_.raiz() + "/VersaoTerminais/LOJA0001.ini"; }

  RaizTemporaria raiz_;
  HMTX mtx_ = 0;
  std::unique_ptr<VersoesTerminal> versoes_;
};

TEST_F(Versoes, AberturaERegrasDoRelato) {
  struct Caso {
    const char* nome;
    uint8_t funcao;
    uint16_t versao;
    std::vector<std::string> campos;
    std::string esperado;  // "Versao" afterwards; empty: nothing recorded
  } casos[] = {
      {"0x205 open", 1, 0x205, {"", "", "VRSCLI:1.0"}, ""},
      {"empty version", 1, kVersao0300, {"", "", "VRSCLI:"}, ""},
      {"version in the first two fields", 1, kVersao0300, {"VRSCLI:1.0", "VRSCLI:1.0"}, ""},
      {"other function", 0x15, kVersao0300, {"", "", "VRSCLI:1.0"}, ""},
      {"CR in the text", 1, kVersao0300, {"", "", "VRSCLI:1.0\r\n[X]"}, ""},
      {"0x300 open", 1, kVersao0300, {"", "", "Emv", "VRSCLI:2.5.1"}, "2.5.1"},
      {"long text cut", 3, kVersao0300, {"", "", "VRSCLI:" + std::string(70, 'v')},
       std::string(64, 'v')},
  };
  for (const Caso& c : casos) {
    fs::remove(Arquivo());
    Reporta(c.funcao, c.campos, c.versao);
    if (c.esperado.empty()) {
      EXPECT_EQ(Chave("Versao"), "") << c.nome;
    } else {
      EXPECT_EQ(Chave("Versao"), c.esperado + ";" + Hora(g_agora)) << c.nome;
    }
  }
  // A later report replaces the value, with its own time.
  g_agora += 75;
  Reporta(1, {"", "", "VRSCLI:2.6"});
  EXPECT_EQ(Chave("Versao"), "2.6;" + Hora(g_agora));
}

TEST_F(Versoes, MensagemDePinPad) {
  Reporta(0xF0, {"125", "", "39", "x", "RC01", "DADOS-PP", "VRSCLI:3.1"});
  EXPECT_EQ(Chave("Versao"), "3.1;" + Hora(g_agora));
  EXPECT_EQ(Chave("CodigoRetorno"), "RC01;" + Hora(g_agora));
  EXPECT_EQ(Chave("DadosPinPad"), "DADOS-PP;" + Hora(g_agora));

  // Not a PIN-pad data message, or no version: nothing.
  fs::remove(Arquivo());
  Reporta(0xF0, {"124", "", "39", "x", "RC01", "DADOS-PP", "VRSCLI:3.1"});
  Reporta(0xF0, {"125", "", "39", "x", "RC01", "DADOS-PP"});
  EXPECT_FALSE(fs::exists(Arquivo()));
}

TEST_F(Versoes, EmpresaQueNaoNomeiaArquivo) {
  for (const std::string empresa : {"********", "../x/abc", "LOJA 001"})
    Reporta(1, {"", "", "VRSCLI:1.0"}, kVersao0300, empresa);
  EXPECT_TRUE(!fs::exists(raiz_.raiz() + "/VersaoTerminais") ||
              fs::is_empty(raiz_.raiz() + "/VersaoTerminais"));
}

TEST_F(Versoes, ChaveDesligadaValeDentroDaHora) {
  Reporta(1, {"", "", "VRSCLI:1.0"});
  raiz_.Escreve("config/SalvaVersaoTerminal.ini", "[Geral]\r\nHabilitaGravacaoVersaoTerminal=0\r\n");
  g_agora += 3599;  // the switch read at the first report still holds
  Reporta(1, {"", "", "VRSCLI:1.1"});
  EXPECT_EQ(Chave("Versao"), "1.1;" + Hora(g_agora));
  g_agora += 1;
  Reporta(1, {"", "", "VRSCLI:1.2"});
  EXPECT_EQ(Chave("Versao"), "1.1;" + Hora(g_agora - 1));
}

TEST_F(Versoes, DiretorioImpossivelETentadoDeNovo) {
  raiz_.Escreve("VersaoTerminais", "um arquivo no lugar do diretorio");
  Reporta(1, {"", "", "VRSCLI:1.0"});
  EXPECT_FALSE(fs::is_directory(raiz_.raiz() + "/VersaoTerminais"));
  fs::remove(raiz_.raiz() + "/VersaoTerminais");
  Reporta(1, {"", "", "VRSCLI:1.1"});
  EXPECT_EQ(Chave("Versao"), "1.1;" + Hora(g_agora));
}

}  // namespace
