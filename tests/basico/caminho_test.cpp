#include "basico/os2/caminho.h"

#include <gtest/gtest.h>

#include "tests/comum/raiz_util.h"

TEST(Caminho, FormasDoWindowsCaemNaRaiz) {
  RaizTemporaria t;
  t.Escreve("config/Hipercard.ini", "[Geral]\r\n");
  const std::string& r = t.raiz();
  struct Caso {
    const char* nome;
    std::string esperado;
  } casos[] = {
      {"\\zelto\\config\\Hipercard.ini", r + "/config/Hipercard.ini"},
      {"C:\\Zelto\\Config\\HIPERCARD.INI", r + "/config/Hipercard.ini"},
      {"/ZELTO/tmp/x", r + "/tmp/x"},
      {"\\pendencia\\a.txt", t.base() + "/pendencia/a.txt"},
      {"D:\\pdv\\req\\", t.base() + "/pdv/req/"},
      {"\\zelto\\config\\empresas\\NOVA\\x.cnf", r + "/config/empresas/NOVA/x.cnf"},
  };
  for (const auto& c : casos) EXPECT_EQ(ResolveCaminho(c.nome), c.esperado) << c.nome;
}

TEST(Caminho, RelativoUsaDiretorioDeTrabalho) {
  EXPECT_EQ(ResolveCaminho("..\\semtal\\ARQ.ini"), "../semtal/ARQ.ini");
}

TEST(Caminho, RaizPadraoSemVariavel) {
  RaizTemporaria t;
  unsetenv("ZELTO_ROOT");
  EXPECT_EQ(RaizZelto(), "/zelto");
  setenv("ZELTO_ROOT", (t.raiz() + "//").c_str(), 1);
  EXPECT_EQ(RaizZelto(), t.raiz());
}

TEST(Caminho, ComponentesDeFora) {
  for (const char* ruim : {"", ".", "..", "a/b", "a\\b", "C:x"})
    EXPECT_FALSE(ComponenteSeguro(ruim)) << ruim;
  EXPECT_FALSE(ComponenteSeguro(std::string_view("ab\0c", 4)));
  EXPECT_TRUE(ComponenteSeguro("LOG_0101.dat"));
}

TEST(Caminho, CodigoDeEmpresa) {
  EXPECT_TRUE(CodigoEmpresaValido("LOJA0001"));
  EXPECT_FALSE(CodigoEmpresaValido("LOJA001"));
  EXPECT_FALSE(CodigoEmpresaValido("../../x1"));
  EXPECT_FALSE(CodigoEmpresaValido("LOJA 001"));
  EXPECT_FALSE(CodigoEmpresaValido("********"));
  EXPECT_TRUE(CodigoEmpresaValido("********", true));
  EXPECT_TRUE(CodigoEmpresaValido("00000000", true));
  EXPECT_FALSE(CodigoEmpresaValido(std::string_view("LOJA\0" "001", 8), true));
}

// The report programs derive their directories from the working directory, which may lie
// anywhere: a tail below it keeps the case-blind lookup and never leaves it for the
// product root's drive.
TEST(Caminho, CaudaAbaixoDeUmDiretorio) {
  RaizTemporaria t;
  t.Escreve("log/Empresas/LOJA0001/LOG_0101.dat", "x");
  t.Escreve("config/comunic.cnf", "x");
  const std::string& r = t.raiz();
  struct Caso {
    const char* cauda;
    std::string esperado;
  } casos[] = {
      {"LOG\\empresas\\LOJA0001", r + "/log/Empresas/LOJA0001"},
      {"log/EMPRESAS/loja0001/log_0101.DAT", r + "/log/Empresas/LOJA0001/LOG_0101.dat"},
      {"config\\COMUNIC.CNF", r + "/config/comunic.cnf"},
      {"\\config\\.\\comunic.cnf", r + "/config/comunic.cnf"},
      {"LOG\\Novo\\Sub", r + "/log/Novo/Sub"},
      {"", r},
  };
  for (const auto& c : casos) EXPECT_EQ(ResolveAbaixo(r, c.cauda), c.esperado) << c.cauda;
  EXPECT_EQ(ResolveAbaixo(r + "/", "config"), r + "/config");
}

// Names of the program's own in its own directory are taken as spelled: a file of the
// same name in another case (left by someone else) is not looked for, so nothing reads
// the directory; the directory part keeps the case-blind lookup.
TEST(Caminho, NomeProprioSemBuscaSemCaixa) {
  RaizTemporaria t;
  t.Escreve("tmp/r-1f0001", "de outro");
  t.Escreve("tmp/T-1f0000", "nosso");
  const std::string& r = t.raiz();
  struct Caso {
    const char* nome;
    std::string proprio, caseBlind;
  } casos[] = {
      {"\\zelto\\tmp\\T-1f0000", r + "/tmp/T-1f0000", r + "/tmp/T-1f0000"},
      {"\\zelto\\tmp\\R-1f0001", r + "/tmp/R-1f0001", r + "/tmp/r-1f0001"},
      {"\\zelto\\TMP\\T-1ftmp.0", r + "/tmp/T-1ftmp.0", r + "/tmp/T-1ftmp.0"},
      {"\\zelto\\tmp\\", r + "/tmp/", r + "/tmp/"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ResolveNomeProprio(c.nome), c.proprio) << c.nome;
    EXPECT_EQ(ResolveCaminho(c.nome), c.caseBlind) << c.nome;
  }
}
