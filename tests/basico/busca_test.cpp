/*
 * Checks directory searches against a real temporary tree that the fixture fills before each test.
 * One helper drains a whole search into a list of names, so pattern cases compare complete,
 * ordered results. The other tests hold the handle themselves to check the record fields, failure
 * results, two searches open at once, and patterns whose directory is already resolved. A search
 * starts with DosFindFirst, which also delivers the first match, and DosFindNext then continues
 * from the handle until it returns nonzero.
 */
#include "basico/os2/busca.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "basico/os2/arquivo.h"
#include "tests/comum/raiz_util.h"

namespace {

// Every name a search returns, in order; "<erro>" when DosFindFirst fails.
std::vector<std::string> Nomes(const std::string& padrao) {
  std::vector<std::string> nomes;
  BuscaAberta busca;
  RegistroBusca reg;
  // Starts at a value neither outcome gives, so reading 0 after a failure or 1 after a success
  // proves the call wrote it.
  ULONG qtd = 9;
  if (DosFindFirst(padrao, busca.Endereco(), 0x37, &reg, sizeof reg, &qtd, 1) != 0) {
    EXPECT_EQ(busca.get(), 0u);
    EXPECT_EQ(qtd, 0u);
    return {"<erro>"};
  }
  EXPECT_EQ(qtd, 1u);
  // The record already holds the first match here, so it is stored before asking for another. For
  // "*.txt" the loop stores A.txt, a2.TXT and b.TXT, and the third DosFindNext ends it.
  do nomes.push_back(reg.nome);
  while (DosFindNext(busca.get(), &reg) == 0);
  EXPECT_EQ(DosFindNext(busca.get(), &reg), 1u) << "stays at the end";
  return nomes;
}

using V = std::vector<std::string>;

// Created in an order unlike the expected one, so the directory's own order cannot
// pass for sorting.
class BuscaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // "Sub/x" is there to make Sub a directory. x.dat and X.dat must coexist, which needs a
    // case-sensitive file system. The text is 8 bytes long, and the size and read checks depend on
    // that.
    for (const char* nome : {"Sub/x", "c.dat", "b.TXT", "semext", "a2.TXT", "A.txt",
                             "LOG_0101", "log_0101.dat", "log_0101.051", "x.dat", "X.dat"})
      raiz_.Escreve(std::string("tmp/busca/") + nome, "conteudo");
  }
  RaizTemporaria raiz_;
};

}  // namespace

TEST_F(BuscaFixture, CasaSemCaixaEOrdenaPorNome) {
  // Order ignores case: A.txt precedes a2.TXT because '.' sorts below '2', and X.dat precedes
  // x.dat only as a tie-break. "?" stands for exactly one character, so "?.TXT" leaves out a2.TXT.
  struct Caso {
    const char* padrao;
    V nomes;
  } casos[] = {
      {"*.txt", {"A.txt", "a2.TXT", "b.TXT"}},
      {"?.TXT", {"A.txt", "b.TXT"}},
      {"*", {"A.txt", "a2.TXT", "b.TXT", "c.dat", "LOG_0101", "log_0101.051", "log_0101.dat",
             "semext", "Sub", "X.dat", "x.dat"}},
      {"*.*", {"A.txt", "a2.TXT", "b.TXT", "c.dat", "LOG_0101", "log_0101.051", "log_0101.dat",
               "semext", "Sub", "X.dat", "x.dat"}},
      {"log_0101.*", {"LOG_0101", "log_0101.051", "log_0101.dat"}},  // no extension too
      {"log_0101.0*", {"log_0101.051"}},
      {"SUB", {"Sub"}},  // directories are returned
      {"s*", {"semext", "Sub"}},
      {"x.DAT", {"X.dat", "x.dat"}},
      {"*.zip", {"<erro>"}},
      {"a", {"<erro>"}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(Nomes(std::string("\\zelto\\TMP\\Busca\\") + c.padrao), c.nomes) << c.padrao;
}

TEST_F(BuscaFixture, RegistroTrazAtributosTamanhoEHoras) {
  BuscaAberta busca;
  RegistroBusca reg;
  ASSERT_EQ(DosFindFirst("/zelto/tmp/busca/c.DAT", busca.Endereco(), 0, &reg), 0u);
  EXPECT_EQ(reg.nome, "c.dat");
  EXPECT_EQ(reg.tamanho, 8u);
  EXPECT_EQ(reg.atributos, static_cast<ULONG>(ATRIBUTO_NORMAL));
  EXPECT_GT(reg.ultimaEscrita, 0);
  EXPECT_GT(reg.ultimoAcesso, 0);
  EXPECT_GT(reg.criacao, 0);

  ASSERT_EQ(DosFindFirst("/zelto/tmp/busca/sub", busca.Endereco(), 0, &reg), 0u);
  EXPECT_EQ(reg.atributos, static_cast<ULONG>(ATRIBUTO_DIRETORIO));
  EXPECT_EQ(reg.tamanho, 0u);

  std::filesystem::permissions(raiz_.raiz() + "/tmp/busca/b.TXT",
                               std::filesystem::perms::owner_read);
  ASSERT_EQ(DosFindFirst("/zelto/tmp/busca/b.txt", busca.Endereco(), 0, &reg), 0u);
  // Compared for equality, so an extra attribute bit would fail too.
  EXPECT_EQ(reg.atributos, static_cast<ULONG>(ATRIBUTO_SOMENTE_LEITURA));
}

TEST_F(BuscaFixture, FalhasDaoUm) {
  EXPECT_EQ(Nomes("\\zelto\\naoha\\*"), V{"<erro>"}) << "missing directory";
  EXPECT_EQ(Nomes("\\zelto\\tmp\\busca\\"), V{"busca"}) << "the directory itself";
  EXPECT_EQ(Nomes("\\zelto\\tmp\\bu*\\c.dat"), V{"<erro>"}) << "no wildcard in directories";

  RegistroBusca reg;
  // Nonzero beforehand, so the 0 below shows that a refused search clears the caller's handle.
  HDIR h = 5;
  EXPECT_EQ(DosFindFirst("\\zelto\\tmp\\busca\\*", &h, 0, nullptr), 1u);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(DosFindNext(12345, &reg), 1u);
  EXPECT_EQ(DosFindClose(12345), 1u);

  ASSERT_EQ(DosFindFirst("\\zelto\\tmp\\busca\\*", &h, 0, &reg), 0u);
  EXPECT_EQ(DosFindClose(h), 0u);
  // Ten of the eleven entries were still unread, so this 1 comes from the close and not from
  // running out of names.
  EXPECT_EQ(DosFindNext(h, &reg), 1u) << "closed";
}

TEST_F(BuscaFixture, BuscasIndependentes) {
  BuscaAberta a, b;
  RegistroBusca ra, rb;
  ASSERT_EQ(DosFindFirst("\\zelto\\tmp\\busca\\*.txt", a.Endereco(), 0, &ra), 0u);
  ASSERT_EQ(DosFindFirst("\\zelto\\tmp\\busca\\*.dat", b.Endereco(), 0, &rb), 0u);
  EXPECT_NE(a.get(), b.get());
  // Advanced after the second search was opened: a position shared between handles would not give
  // a2.TXT here.
  ASSERT_EQ(DosFindNext(a.get(), &ra), 0u);
  EXPECT_EQ(ra.nome, "a2.TXT");
  ASSERT_EQ(DosFindNext(b.get(), &rb), 0u);
  EXPECT_EQ(rb.nome, "log_0101.dat");
}

// The directory part of a resolved pattern is a Linux path taken as it stands; the last
// component still matches without case. Opening and the existence check follow it.
TEST_F(BuscaFixture, FormaResolvida) {
  const std::string dir = raiz_.raiz() + "/tmp/busca/";
  BuscaAberta busca;
  RegistroBusca reg;
  ASSERT_EQ(DosFindFirst(CaminhoResolvido(dir + "LOG_0101.0*"), busca.Endereco(), 0, &reg), 0u);
  EXPECT_EQ(reg.nome, "log_0101.051");
  EXPECT_EQ(DosFindNext(busca.get(), &reg), 1u);
  EXPECT_EQ(ExisteArquivo(CaminhoResolvido(dir + "*.TXT")), 1);
  EXPECT_EQ(ExisteArquivo(CaminhoResolvido(raiz_.raiz() + "/TMP/busca/*.txt")), 0)
      << "the directory part is not looked up without case";
  // ResolveCaminho would put this absolute name under the root's drive.
  EXPECT_EQ(ExisteArquivo(dir + "*.TXT"), 0);

  HFILE h = -1;
  ASSERT_EQ(AbreArquivo(CaminhoResolvido(dir + "c.dat"), ABRE_SO_LEITURA, &h), 0u);
  char buf[8];
  ULONG lidos = 0;
  EXPECT_NE(DosWrite(h, "x", 1, &lidos), 0u) << "opened read-only";
  // The refused write must not have moved the file position, since the read still gets all 8 bytes
  // from the start. The buffer has no room for a terminator, hence the explicit length below.
  ASSERT_EQ(DosRead(h, buf, sizeof buf, &lidos), 0u);
  EXPECT_EQ(std::string(buf, lidos), "conteudo");
  DosClose(h);
  // A failed open reports the errno value, unlike the searches, which return 1.
  EXPECT_EQ(AbreArquivo(CaminhoResolvido(dir + "falta"), ABRE_SO_LEITURA, &h), ENOENT);
}
