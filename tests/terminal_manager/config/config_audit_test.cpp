// The audited settings readers: a record only for a value that differs from its default,
// the field order of each reader, and no key or password in clear.
#include <filesystem>
#include <string>
#include <vector>

#include "basico/audit.h"
#include "basico/leitor_audit.h"
#include "tests/terminal_manager/config/config_ambiente_test.h"

using AuditParametros = AmbienteConfig;

// "Texto" appears twice because its value never changes, only the default does. "abc" reads as 0
// in both rows, which leaves no record against a default of 0 and the record "0" against a default
// of -1.
TEST_F(AuditParametros, InteiroSoQuandoDifereDoPadrao) {
  Escreve("config/x.ini", "[Geral]\r\nIgual=30\r\nDiferente=45\r\nTexto=abc\r\nNegativo=-2\r\n");
  struct Caso {
    const char* chave;
    int padrao;
    int valor;
    const char* registrado;  // null: no record
  } casos[] = {
      {"Ausente", 30, 30, nullptr}, {"Igual", 30, 30, nullptr},
      {"Diferente", 30, 45, "45"},  {"Texto", 0, 0, nullptr},  // no digits: 0, the default
      {"Texto", -1, 0, "0"},        {"Negativo", 0, -2, "-2"},
  };
  for (const Caso& c : casos) {
    // The captured records sit in one list shared by the whole process, so without this the
    // records of earlier rows would count in the checks below.
    RegistrosCapturados().clear();
    // The path given is absolute under /zelto while the file was written under the temporary root,
    // so the row also relies on the reader mapping /zelto to that root.
    EXPECT_EQ(LeIniIntAudit("Geral", c.chave, c.padrao, "/zelto/config/x.ini"), c.valor) << c.chave;
    if (c.registrado == nullptr) {
      EXPECT_TRUE(RegistrosCapturados().empty()) << c.chave;
      continue;
    }
    // A fatal check, since the next line takes element 0 and an empty list has none.
    ASSERT_EQ(RegistrosCapturados().size(), 1u) << c.chave;
    const RegistroCapturado& r = RegistrosCapturados()[0];
    EXPECT_EQ(r.tipo, '0');
    // section, key, file name, value
    EXPECT_EQ(r.campos,
              (std::vector<std::string>{"Geral", c.chave, "/zelto/config/x.ini", c.registrado}));
  }
}

TEST_F(AuditParametros, TextoSoQuandoNaoVazioEDiferente) {
  Escreve("config/x.ini", "[Geral]\r\nIgual=N\r\nCaixa=n\r\nVazio=\r\nOutro=S\r\n");
  struct Caso {
    const char* chave;
    const char* padrao;
    const char* valor;
    bool registra;
  } casos[] = {
      {"Ausente", "N", "N", false}, {"Igual", "N", "N", false},
      {"Caixa", "N", "n", true},  // exact comparison
      {"Vazio", "N", "", false},  // an empty text is never recorded
      {"Outro", "", "S", true},     {"Ausente", "", "", false},
  };
  for (const Caso& c : casos) {
    RegistrosCapturados().clear();
    char buffer[16];
    // The returned length leaves out the terminator: "n" gives 1 and the empty text gives 0.
    USHORT n =
        LeIniStringAudit("Geral", c.chave, c.padrao, buffer, sizeof buffer, "/zelto/config/x.ini");
    EXPECT_STREQ(buffer, c.valor) << c.chave;
    EXPECT_EQ(n, std::string(c.valor).size()) << c.chave;
    if (!c.registra) {
      EXPECT_TRUE(RegistrosCapturados().empty()) << c.chave;
      continue;
    }
    ASSERT_EQ(RegistrosCapturados().size(), 1u) << c.chave;
    // section, key, text, file name: the text comes before the file here.
    EXPECT_EQ(RegistrosCapturados()[0].campos,
              (std::vector<std::string>{"Geral", c.chave, c.valor, "/zelto/config/x.ini"}));
  }
  // The buffer's size is respected, and a cut text is what gets compared and recorded.
  RegistrosCapturados().clear();
  // Three bytes hold two characters and the terminator, so "SSSS" is cut to "SS". That equals the
  // default and leaves no record, while a comparison with the full text would have made one.
  char curto[3];
  EXPECT_EQ(LeIniStringAudit("Geral", "Outro", "S", curto, sizeof curto, "/zelto/config/x.ini"), 1);
  Escreve("config/x.ini", "[Geral]\r\nLongo=SSSS\r\n");
  EXPECT_EQ(LeIniStringAudit("Geral", "Longo", "SS", curto, sizeof curto, "/zelto/config/x.ini"),
            2);
  EXPECT_STREQ(curto, "SS");
  EXPECT_TRUE(RegistrosCapturados().empty());
}

// A match depends neither on case nor on position: "Key" is inside IdMasterKeyCorvane and in
// capitals at the end of PUBLICKEY, and "senha" counts in small letters too.
TEST(ParametroSigiloso, NomesDeChaves) {
  struct Caso {
    const char* chave;
    bool sigiloso;
  } casos[] = {
      {"IdMasterKeyCorvane", true},
      {"SenhaProprietario", true},
      {"senha", true},
      {"Password", true},
      {"ChaveTrabalho", true},
      {"PUBLICKEY", true},
      {"PortaLanvek", false},
      {"Habilita", false},
      {"ConfiguraPorTerminal", false},
      {"NomeArqTraducao", false},
      {"", false},
  };
  for (const Caso& c : casos) EXPECT_EQ(ParametroSigiloso(c.chave), c.sigiloso) << c.chave;
  EXPECT_FALSE(ParametroSigiloso(nullptr));
}

// Both readers are tried because the value sits in a different field in each: field 2 for a text,
// field 3 for an integer. A mask put in the wrong field would hide the file name and leave the
// secret readable.
TEST_F(AuditParametros, ChaveNuncaEmClaro) {
  // These two bytes are the header 312 (0x0138, low byte first) with no record after it, which is
  // enough for LeConfiguracao to go on to lanvek.ini.
  EscreveBytes("config/comunic.cnf", {0x38, 0x01});
  Escreve("config/lanvek.ini", "[MasterKeyCorvane]\r\nHabilita=1\r\nIdMasterKeyCorvane=Q9\r\n");
  Escreve("config/y.ini", "[Geral]\r\nSenhaCliente=segredo\r\nChaveNumerica=424242\r\n");
  ConfigLanvek cfg;
  ASSERT_EQ(LeConfiguracao(cfg), 1);
  EXPECT_EQ(cfg.IdMasterKeyCorvane, "Q9");  // the service still gets the value
  char buffer[32];
  LeIniStringAudit("Geral", "SenhaCliente", "", buffer, sizeof buffer, "/zelto/config/y.ini");
  EXPECT_STREQ(buffer, "segredo");
  EXPECT_EQ(LeIniIntAudit("Geral", "ChaveNumerica", 0, "/zelto/config/y.ini"), 424242);

  auto id = RegistrosDaChave("IdMasterKeyCorvane");
  ASSERT_EQ(id.size(), 1u);
  EXPECT_EQ(id[0].campos[2], kValorMascarado);
  auto senha = RegistrosDaChave("SenhaCliente");
  ASSERT_EQ(senha.size(), 1u);
  EXPECT_EQ(senha[0].campos[2], kValorMascarado);
  EXPECT_EQ(senha[0].campos[3], "/zelto/config/y.ini");
  auto chave = RegistrosDaChave("ChaveNumerica");
  ASSERT_EQ(chave.size(), 1u);
  EXPECT_EQ(chave[0].campos[3], kValorMascarado);
  // Every field of every record is searched, so a secret copied to an unexpected place is found as
  // well.
  for (const auto& r : RegistrosCapturados())
    for (const std::string& campo : r.campos) {
      EXPECT_EQ(campo.find("Q9"), std::string::npos);
      EXPECT_EQ(campo.find("segredo"), std::string::npos);
      EXPECT_EQ(campo.find("424242"), std::string::npos);
    }
}

// The default writer, through the real audit file: '|'-joined fields, nothing in clear.
TEST_F(AuditParametros, GravadorPadraoNoArquivoDeAudit) {
  // A null writer puts the default one back in place of the fixture's capture. The audit is then
  // closed and opened again, so the records go to the directory read back below.
  DefineGravadorAuditCampos(nullptr);
  FechaAudit();
  AbreAuditDiretorio("\\zelto\\audit");
  Escreve("config/lanvek.ini",
          "[Geral]\r\nPortaLanvek=5000\r\n[MasterKeyCorvane]\r\nIdMasterKeyCorvane=Z7\r\n");
  EXPECT_EQ(LeIniIntAudit("Geral", "PortaLanvek", 4096, kArqLanvekIni), 5000);
  // Room for exactly two characters and the terminator, the length of "Z7".
  char id[3];
  LeIniStringAudit("MasterKeyCorvane", "IdMasterKeyCorvane", "50", id, sizeof id, kArqLanvekIni);
  EXPECT_STREQ(id, "Z7");
  FechaAudit();

  std::vector<std::string> dados;
  // The audit file's name is not assumed: each file in the directory is opened, and records of
  // types other than '0' are passed over.
  for (auto& e : std::filesystem::directory_iterator(t_.raiz() + "/audit")) {
    LeitorAudit leitor;
    ASSERT_TRUE(leitor.Abre(e.path().string()));
    RegistroAuditLido r;
    while (leitor.Proximo(r) == ResultadoLeituraAudit::Registro)
      if (r.tipo == '0') dados.emplace_back(r.dados.begin(), r.dados.end());
  }
  // A '|' follows the last field too. The integer reader puts the file before the value and the
  // text reader puts it after, so the two lines differ in order.
  EXPECT_EQ(dados, (std::vector<std::string>{
                       "Geral|PortaLanvek|/zelto/config/lanvek.ini|5000|",
                       "MasterKeyCorvane|IdMasterKeyCorvane|********|/zelto/config/lanvek.ini|"}));
}
