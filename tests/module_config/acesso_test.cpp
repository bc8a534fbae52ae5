/*
 * Checks the password rules of module_config: the reversible scramble of the 8-byte company
 * password, password comparison, and the password of the day with its settings. Decifrado turns
 * stored bytes back into clear text for the two SenhaEmpresa tests. One of them runs a shell
 * script through bash and reads the file it wrote, so script and C++ have to agree on offset,
 * length and scramble.
 */
#include "module_config/acesso.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>

#include "module_config/senha_empresa.h"
#include "tests/comum/relogio_util.h"
#include "tests/module_config/instalacao_util.h"

namespace {

// Taken by value, so decifra_senha can work in place on a private copy while the caller keeps the
// scrambled bytes.
std::string Decifrado(std::string armazenado) {
  auto* b = reinterpret_cast<uint8_t*>(armazenado.data());
  decifra_senha(std::span<uint8_t>(b, armazenado.size()));
  return armazenado;
}

}  // namespace

TEST(SenhaEmpresa, CifraEDecifraSaoInversas) {
  // The explicit length 8 keeps the embedded NULs; a plain "abc" literal would give a 3-byte
  // string under a span that claims 8.
  for (std::string clara : {std::string("SENHA001"), std::string("abc\0\0\0\0\0", 8),
                            std::string("\xFF\x00\x80zZ09 ", 8)}) {
    std::string guardada = clara;
    CifraSenhaEmpresa(std::span<uint8_t>(reinterpret_cast<uint8_t*>(guardada.data()), 8));
    EXPECT_NE(guardada, clara) << "stored scrambled";
    EXPECT_EQ(Decifrado(guardada), clara);
  }
}

// The demo writes its company files with the same constants (read from the header).
TEST(SenhaEmpresa, ArquivoDaDemoGuardaASenhaCifrada) {
  InstalacaoTesken inst;
  const std::string cmd = std::string("bash -c '. \"") + ZELTO_SOURCE_DIR +
                          "/scripts/demo-raiz.sh\" && escreve_conf_empresa_demo \"" +
                          inst.DirConfig() + "/DEMO0001.cnf\" 10 SENHA001'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string arquivo = inst.Le("config/DEMO0001.cnf");
  // Fatal check, because substr throws when the offset lies past the end of a short file.
  ASSERT_EQ(arquivo.size(), 688u);
  const std::string campo = arquivo.substr(kPosSenhaEmpresa, kTamSenhaEmpresa);
  EXPECT_EQ(campo.find("SENHA"), std::string::npos) << "never in clear";
  EXPECT_EQ(Decifrado(campo), "SENHA001");
}

TEST(Acesso, CopiaAteNulo) {
  // The limit counts the place of the NUL: 9 yields at most 8 characters, so 'X' is never copied,
  // and both 1 and 0 yield an empty string.
  const uint8_t oito[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'X'};
  EXPECT_EQ(copia_ate_nulo(oito, 9), "ABCDEFGH") << "8 characters without NUL";
  const uint8_t com_nulo[] = {'A', 'B', 'C', 0, 'E', 'F', 'G', 'H', 'X'};
  EXPECT_EQ(copia_ate_nulo(com_nulo, 9), "ABC");
  EXPECT_EQ(copia_ate_nulo(oito, 1), "");
  EXPECT_EQ(copia_ate_nulo(oito, 0), "");
}

TEST(Acesso, SenhasIguais) {
  struct Caso {
    const char* a;
    const char* b;
    bool semCaixa;
    bool iguais;
  } casos[] = {
      {"SENHA001", "SENHA001", false, true},  {"senha001", "SENHA001", false, false},
      {"senha001", "SENHA001", true, true},   {"SENHA00", "SENHA001", true, false},
      {"SENHA0011", "SENHA001", true, false}, {"", "", false, true},
      {"\xE7", "\xC7", true, false},  // only ASCII letters fold
  };
  for (const auto& c : casos) EXPECT_EQ(SenhasIguais(c.a, c.b, c.semCaixa), c.iguais) << c.a << " " << c.b;
}

TEST(Acesso, SenhaDoDiaMudaComADataEComAChave) {
  const time_t dia = HoraLocalTeste(2026, 12, 17, 10, 0);
  const std::string hoje = gera_senha_do_dia(dia, kChaveSenhaDoDiaPadrao);
  ASSERT_EQ(hoje.size(), 8u);
  // Day, month and two-digit year: 17 December 2026 gives 171226, and two check digits follow.
  EXPECT_EQ(hoje.substr(0, 6), "171226");
  EXPECT_EQ(hoje.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(gera_senha_do_dia(HoraLocalTeste(2026, 12, 17, 23, 59), kChaveSenhaDoDiaPadrao), hoje);
  EXPECT_NE(gera_senha_do_dia(HoraLocalTeste(2026, 12, 16, 10, 0), kChaveSenhaDoDiaPadrao), hoje);
  // The check differs for some key among a few: the constant really takes part.
  bool mudou = false;
  // With two check digits another key can collide by chance, so one difference among four keys is
  // enough.
  for (uint32_t k = 1; k < 5; ++k) mudou |= gera_senha_do_dia(dia, kChaveSenhaDoDiaPadrao + k) != hoje;
  EXPECT_TRUE(mudou);
}

TEST(Acesso, RegraDaSenhaDoDiaVemDoZeltocfg) {
  InstalacaoTesken inst;
  const std::string arq = inst.DirConfig() + "/ZELTOCFG.INI";
  RegraSenhaDoDia r = LeRegraSenhaDoDia(arq);
  EXPECT_TRUE(r.aceita) << "on by default";
  EXPECT_EQ(r.chave, kChaveSenhaDoDiaPadrao);
  inst.Escreve("config/ZELTOCFG.INI", "[Tesken]\r\nSenhaDoDia=0\r\nChaveSenhaDoDia=77\r\n");
  r = LeRegraSenhaDoDia(arq);
  EXPECT_FALSE(r.aceita);
  EXPECT_EQ(r.chave, 77u);
}
