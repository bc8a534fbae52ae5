/*
 * Exercises the INI profile functions against real files in a temporary product root that each
 * test builds for itself. Reads go from the file text through section and key matching to a
 * string, an integer, a name list or a sized buffer; writes are checked byte for byte or read
 * back. The Prf calls work on a profile that must be opened first and stops answering once closed.
 * Failed, batched and concurrent writes are covered too, where old content must survive and no
 * update may be lost.
 */
#include "basico/os2/perfil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/comum/limite_util.h"
#include "tests/comum/raiz_util.h"

namespace {

const char kArq[] = "\\zelto\\config\\teste.ini";

// The lines cover spaces around names and values, quotes, a tab, duplicate keys, a line without an
// equals sign and a repeated section. Line ends are mixed: Porta ends in two CRs and an LF, and
// the last line has no end at all.
const std::string kExemplo =
    "; comentario=nao e chave\r\n"
    "solta=antes da primeira secao\r\n"
    "[Geral]\r\n"
    "  Nome = Loja Um  \r\n"
    "Vazio=\r\n"
    "Aspas=\"  com espaco  \"\r\n"
    "Simples='x'\r\n"
    "Meia=\"abc\r\n"
    "Num=102abc\r\n"
    "Neg=\t-7\r\n"
    "Dup=primeiro\r\n"
    "dup=segundo\r\n"
    "SemIgual\r\n"
    "Texto=a=b\r\n"
    "[ geral ]\r\n"
    "Nome=secao repetida\r\n"
    "Extra=so na repetida\n"
    "[Outra]\n"
    "Porta=8080\r\r\n"
    "Ultima=sem fim de linha";

// Files of a directory that are not the ones the test made (temporary files).
std::vector<std::string> Sobras(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n != "teste.ini" && n != "empresas") v.push_back(n);
  }
  return v;
}

}  // namespace

TEST(Perfil, LeituraComRegrasDoWindows) {
  RaizTemporaria t;
  t.Escreve("config/teste.ini", kExemplo);
  struct Caso {
    const char* secao;
    const char* chave;
    const char* esperado;
  } casos[] = {
      {"Geral", "Nome", "Loja Um"},
      {"GERAL", "nOME", "Loja Um"},
      {" Geral ", " Nome ", "Loja Um"},
      {"Geral", "Vazio", ""},
      {"Geral", "Aspas", "  com espaco  "},
      {"Geral", "Simples", "x"},
      {"Geral", "Meia", "\"abc"},
      {"Geral", "DUP", "primeiro"},
      {"Geral", "Texto", "a=b"},
      {"Geral", "SemIgual", "pad"},
      {"Geral", "Ausente", "pad"},
      {"Geral", "Extra", "pad"},  // only the first of two equal sections counts
      {"Geral", "solta", "pad"},
      {"Geral", "; comentario", "pad"},
      {"Outra", "Porta", "8080"},
      {"Outra", "Ultima", "sem fim de linha"},
      {"Inexistente", "Nome", "pad"},
  };
  // The default "pad" marks a key that was not found; Vazio gives an empty string instead, because
  // a key without a value still exists. A matching pair of quotes is removed and protects inner
  // spaces, while the unpaired one in Meia stays. Texto splits at its first equals sign, giving
  // a=b.
  for (const auto& c : casos)
    EXPECT_EQ(PerfilLeString(kArq, c.secao, c.chave, "pad"), c.esperado)
        << c.secao << "/" << c.chave;
  EXPECT_EQ(PerfilLeString("\\ZELTO\\CONFIG\\TESTE.INI", "geral", "nome", "pad"), "Loja Um");
  EXPECT_EQ(PerfilLeString("\\zelto\\config\\falta.ini", "Geral", "Nome", "pad"), "pad");
  EXPECT_EQ(PerfilLeString("\\zelto\\config", "Geral", "Nome", "pad"), "pad");  // a directory
}

// The default 55 comes back for a missing key; Vazio and Nome exist but have no leading digits, so
// they give 0. Grande wraps at 32 bits: 4294967297 is 2^32 + 1, which leaves 1.
TEST(Perfil, InteirosPegamOsDigitosIniciais) {
  RaizTemporaria t;
  // The leading CRLF closes the last line of kExemplo, which has no line end; without it [N] would
  // become part of the value of Ultima.
  t.Escreve("config/teste.ini", kExemplo +
                                    "\r\n[N]\r\nGrande=4294967297\r\nSinal=+12\r\n"
                                    "Aspas=\"33\"\r\n");
  struct Caso {
    const char* secao;
    const char* chave;
    int esperado;
  } casos[] = {
      {"Geral", "Num", 102},     {"Geral", "Neg", -7},     {"Geral", "Vazio", 0},
      {"Geral", "Nome", 0},      {"Geral", "Ausente", 55}, {"Outra", "Porta", 8080},
      {"N", "Grande", 1},        {"N", "Sinal", 12},       {"N", "Aspas", 33},
  };
  for (const auto& c : casos)
    EXPECT_EQ(PerfilLeInt(kArq, c.secao, c.chave, 55), c.esperado) << c.chave;
  EXPECT_EQ(PerfilLeInt("\\zelto\\config\\falta.ini", "Geral", "Num", -1), -1);
}

TEST(Perfil, ListasDeNomes) {
  RaizTemporaria t;
  t.Escreve("config/teste.ini", kExemplo);
  EXPECT_EQ(PerfilListaNomes(kArq, nullptr), (std::vector<std::string>{"Geral", "Outra"}));
  // The second dup is left out as a case-insensitive duplicate, SemIgual for lack of an equals
  // sign, and Extra because it lies in the repeated section.
  EXPECT_EQ(PerfilListaNomes(kArq, "geral"),
            (std::vector<std::string>{"Nome", "Vazio", "Aspas", "Simples", "Meia", "Num", "Neg",
                                      "Dup", "Texto"}));
  EXPECT_TRUE(PerfilListaNomes(kArq, "Nada").empty());
  EXPECT_TRUE(PerfilListaNomes("\\zelto\\config\\falta.ini", nullptr).empty());

  char buf[32];
  std::memset(buf, 'X', sizeof buf);
  // Each name takes 5 letters and a NUL, so two names make 12; the extra NUL that closes the list
  // is the 13th byte and is not counted.
  EXPECT_EQ(PerfilLeBuffer(kArq, nullptr, nullptr, "pad", buf, sizeof buf), 12u);
  EXPECT_EQ(std::string(buf, 13), std::string("Geral\0Outra\0\0", 13));

  // Cut lists still end in two NULs and report size - 2; nothing beyond the size.
  std::memset(buf, 'X', sizeof buf);
  // Of the 9 bytes, 7 go to the list (Geral, its NUL and the O) and 2 to the closing NULs; the X
  // at index 9 shows that writing stopped at the size.
  EXPECT_EQ(PerfilLeBuffer(kArq, nullptr, nullptr, nullptr, buf, 9), 7u);
  EXPECT_EQ(std::string(buf, 10), std::string("Geral\0O\0\0X", 10));
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(PerfilLeBuffer(kArq, "Outra", nullptr, nullptr, buf, 1), 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], 'X');
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(PerfilLeBuffer(kArq, "Nada", nullptr, nullptr, buf, 4), 0u);
  EXPECT_EQ(std::string(buf, 5), std::string("\0\0\0\0X", 5));

  // Values are cut to size - 1 and terminated.
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(PerfilLeBuffer(kArq, "Geral", "Nome", nullptr, buf, 4), 3u);
  EXPECT_EQ(std::string(buf, 5), std::string("Loj\0X", 5));
  EXPECT_EQ(PerfilLeBuffer(kArq, "Geral", "Falta", nullptr, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(PerfilLeBuffer(kArq, "Geral", "Nome", "pad", nullptr, 10), 0u);
}

TEST(Perfil, Escrita) {
  // kBase uses bare LF while a rewrite puts out CRLF, so the line ends in the expected text tell
  // whether the file was rewritten or left alone. A deletion that finds nothing to delete must
  // leave kBase byte for byte.
  const std::string kBase = "[Geral]\nA=1\n  k = 7\n\n[Outra]\nB=2\n";
  struct Caso {
    const char* nome;
    const char* inicial;  // null: no file
    const char* secao;
    const char* chave;
    const char* valor;
    // Deleting something that does not exist counts as success. In this table false comes from a
    // line break in the key or value, which could otherwise add a line such as [Forjada] to the
    // file.
    bool ok;
    const char* final;  // null: no file
  } casos[] = {
      {"cria arquivo e secao", nullptr, "Geral", "Nome", "X", true, "[Geral]\r\nNome=X\r\n"},
      {"nova chave no fim da secao", kBase.c_str(), "geral", "novo", "9", true,
       "[Geral]\r\nA=1\r\n  k = 7\r\nnovo=9\r\n\r\n[Outra]\r\nB=2\r\n"},
      {"troca valor, mantem grafia e recuo", kBase.c_str(), "GERAL", "K", "8", true,
       "[Geral]\r\nA=1\r\n  k=8\r\n\r\n[Outra]\r\nB=2\r\n"},
      {"valor vazio", kBase.c_str(), "Outra", "B", "", true,
       "[Geral]\r\nA=1\r\n  k = 7\r\n\r\n[Outra]\r\nB=\r\n"},
      {"nova secao no fim", kBase.c_str(), "Nova", "C", "3", true,
       "[Geral]\r\nA=1\r\n  k = 7\r\n\r\n[Outra]\r\nB=2\r\n[Nova]\r\nC=3\r\n"},
      {"valor nulo apaga a chave", kBase.c_str(), "Geral", "a", nullptr, true,
       "[Geral]\r\n  k = 7\r\n\r\n[Outra]\r\nB=2\r\n"},
      {"chave nula apaga a secao", kBase.c_str(), "geral", nullptr, "x", true,
       "[Outra]\r\nB=2\r\n"},
      {"apagar o que falta nao mexe", kBase.c_str(), "Geral", "Falta", nullptr, true,
       kBase.c_str()},
      {"apagar secao que falta", kBase.c_str(), "Falta", nullptr, nullptr, true, kBase.c_str()},
      {"apagar sem arquivo nao cria", nullptr, "Geral", "A", nullptr, true, nullptr},
      {"primeira duplicata", "[S]\r\nd=1\r\nD=2\r\n", "s", "d", "3", true,
       "[S]\r\nd=3\r\nD=2\r\n"},
      {"quebra de linha no valor", kBase.c_str(), "Geral", "A", "1\r\n[Forjada]", false,
       kBase.c_str()},
      {"quebra de linha na chave", kBase.c_str(), "Geral", "A\nB", "1", false, kBase.c_str()},
  };
  for (const auto& c : casos) {
    RaizTemporaria t;
    if (c.inicial != nullptr) t.Escreve("config/teste.ini", c.inicial);
    EXPECT_EQ(PerfilGravaString(kArq, c.secao, c.chave, c.valor), c.ok) << c.nome;
    const std::string caminho = t.raiz() + "/config/teste.ini";
    if (c.final == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(caminho)) << c.nome;
    } else {
      EXPECT_EQ(t.Le("config/teste.ini"), c.final) << c.nome;
    }
    EXPECT_TRUE(Sobras(t.raiz() + "/config").empty()) << c.nome;
  }
}

TEST(Perfil, EscritaRelidaEPermissoesMantidas) {
  RaizTemporaria t;
  // The name on disk differs in case from kArq, so the write must find and update this file
  // instead of creating a second one beside it.
  t.Escreve("config/Teste.INI", "[Geral]\r\n");
  const std::string caminho = t.raiz() + "/config/Teste.INI";
  std::filesystem::permissions(caminho, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write);
  // The quotes are stored with the value and taken off again on reading, which is how the outer
  // spaces survive trimming.
  ASSERT_TRUE(PerfilGravaString(kArq, "Geral", "Valor", "\"  citado  \""));
  EXPECT_EQ(PerfilLeString(kArq, "geral", "valor"), "  citado  ");
  // New content goes through a temporary file, so the mode has to be carried over; otherwise 0600
  // could turn into the default for new files.
  EXPECT_EQ(std::filesystem::status(caminho).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(PerfilGravaString("\\zelto\\semdir\\x.ini", "Geral", "A", "1"));
  if (geteuid() != 0) {  // root may write any file
    // Replacing a file by rename needs write permission on its directory, not on the file, so the
    // file's own mode must be honoured for this write to fail.
    std::filesystem::permissions(caminho, std::filesystem::perms::owner_read);
    const std::string antes = t.Le("config/Teste.INI");
    EXPECT_FALSE(PerfilGravaString(kArq, "Geral", "Valor", "1"));
    EXPECT_EQ(t.Le("config/Teste.INI"), antes);
  }
}

// A write that dies half-way (here: the file-size limit stops the temporary file) leaves
// the old file whole and no temporary file behind. Works for root as well.
TEST(Perfil, EscritaQueFalhaNaoEncurtaOArquivo) {
  RaizTemporaria t;
  std::string antigo = "[Geral]\r\n";
  // 200 keys make about 4.5 KB (lines of 21 to 23 bytes), enough for the rewrite to hit the size
  // limit even though just Chave0 changes.
  for (int i = 0; i < 200; ++i) antigo += "Chave" + std::to_string(i) + "=valor antigo\r\n";
  t.Escreve("config/teste.ini", antigo);

  EXPECT_FALSE(ComLimiteDeArquivo([] { return PerfilGravaString(kArq, "Geral", "Chave0", "novo"); }));
  EXPECT_EQ(t.Le("config/teste.ini"), antigo);
  EXPECT_TRUE(Sobras(t.raiz() + "/config").empty());
  EXPECT_TRUE(PerfilGravaString(kArq, "Geral", "Chave0", "novo"));
  EXPECT_EQ(PerfilLeString(kArq, "Geral", "Chave0"), "novo");
}

// A batch is one rewrite: every key or none of them.
TEST(Perfil, LoteDeChavesNumaSoEscrita) {
  RaizTemporaria t;
  t.Escreve("config/teste.ini", "[Geral]\r\nA=1\r\nB=2\r\n[Velha]\r\nX=1\r\n");
  const CaminhoResolvido arq(t.raiz() + "/config/teste.ini");
  // A missing value deletes the key, and a missing key deletes the whole section. Credito is new
  // and goes to the end; with Velha gone it directly follows Geral.
  ASSERT_TRUE(PerfilGravaChaves(arq, {{"Geral", "A", "novo"},
                                      {"Geral", "B", std::nullopt},
                                      {"Credito", "C", "Sim"},
                                      {"Velha", std::nullopt, std::nullopt}}));
  EXPECT_EQ(t.Le("config/teste.ini"), "[Geral]\r\nA=novo\r\n[Credito]\r\nC=Sim\r\n");

  const std::string antes = t.Le("config/teste.ini");
  // The first change is valid on its own, so an unchanged A shows that nothing reaches the file
  // unless the whole batch is acceptable.
  EXPECT_FALSE(PerfilGravaChaves(arq, {{"Geral", "A", "outro"}, {"Geral", "D", "a\nB=x"}}))
      << "a line break in one value refuses the whole batch";
  EXPECT_EQ(t.Le("config/teste.ini"), antes);
  EXPECT_TRUE(Sobras(t.raiz() + "/config").empty());
  EXPECT_TRUE(PerfilGravaChaves(CaminhoResolvido(t.raiz() + "/config/nao.ini"),
                                {{"Geral", "A", std::nullopt}}));
  EXPECT_FALSE(std::filesystem::exists(t.raiz() + "/config/nao.ini"));
}

// Writers of one file take turns: no update is lost between threads.
TEST(Perfil, EscritoresConcorrentesNaoPerdemChaves) {
  RaizTemporaria t;
  auto escreve = [](const char* prefixo) {
    for (int i = 0; i < 20; ++i)
      EXPECT_TRUE(PerfilGravaString(kArq, "Geral", (prefixo + std::to_string(i)).c_str(), "1"));
  };
  // A write of one key rewrites the whole file. If both threads started from the same old text,
  // the later one would drop the other's key; 2 threads with 20 distinct names must leave 40.
  std::thread a(escreve, "a"), b(escreve, "b");
  a.join();
  b.join();
  EXPECT_EQ(PerfilListaNomes(kArq, "Geral").size(), 40u);
}

TEST(Perfil, SlotDoPrf) {
  RaizTemporaria t;
  t.Escreve("config/teste.ini", "[Geral]\r\nNome=Loja\r\nVazio=\r\n");
  char buf[16];
  std::memset(buf, 'X', sizeof buf);
  // The Prf calls address the profile by number: 102 works from this open until the close below,
  // while 7 and 5 are refused.
  EXPECT_EQ(PrfOpenProfile(0, kArq), HINI_PERFIL);
  // The count includes the NUL, 4 + 1 = 5, unlike PerfilLeBuffer, which leaves it out.
  EXPECT_EQ(PrfQueryProfileString(102, "Geral", "Nome", "pad", buf, sizeof buf), 5u);
  EXPECT_STREQ(buf, "Loja");
  // An empty value falls back to the default here, whereas PerfilLeString returns it as empty.
  EXPECT_EQ(PrfQueryProfileString(102, "Geral", "Vazio", "pad", buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "pad");
  EXPECT_EQ(PrfQueryProfileString(7, "Geral", "Nome", "pad", buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "pad");
  EXPECT_EQ(PrfQueryProfileString(102, "Geral", "Nome", nullptr, buf, 3), 3u);
  EXPECT_STREQ(buf, "Lo");
  EXPECT_EQ(PrfQueryProfileString(102, "Geral", "Nome", "pad", buf, 0), 0u);

  EXPECT_EQ(PrfWriteProfileString(102, "Geral", "Porta", "8080"), 1u);
  EXPECT_EQ(PrfWriteProfileString(5, "Geral", "Porta", "1"), 0u);
  EXPECT_EQ(PerfilLeString(kArq, "Geral", "Porta"), "8080");

  EXPECT_EQ(PrfCloseProfile(102), 1u);
  // After the close the number is no longer accepted: queries give the default and writes return
  // 0, so Porta keeps 8080.
  EXPECT_EQ(PrfQueryProfileString(102, "Geral", "Nome", "pad", buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "pad");
  EXPECT_EQ(PrfWriteProfileString(102, "Geral", "Porta", "1"), 0u);
  EXPECT_EQ(PerfilLeString(kArq, "Geral", "Porta"), "8080");
}

TEST(Perfil, LinhasDaSecaoEmOrdemComRepeticoes) {
  RaizTemporaria t;
  t.Escreve("config/teste.ini", kExemplo);
  // Unlike PerfilListaNomes, this keeps repeated keys: Dup and dup both appear, in file order,
  // with values trimmed and unquoted. Lines under the second [ geral ] are still left out.
  std::vector<LinhaChave> linhas = PerfilLeLinhasSecao(kArq, "GERAL");
  std::vector<std::pair<std::string, std::string>> obtidas;
  for (const LinhaChave& l : linhas) obtidas.emplace_back(l.chave, l.valor);
  const std::vector<std::pair<std::string, std::string>> esperadas = {
      {"Nome", "Loja Um"}, {"Vazio", ""},         {"Aspas", "  com espaco  "},
      {"Simples", "x"},    {"Meia", "\"abc"},     {"Num", "102abc"},
      {"Neg", "-7"},       {"Dup", "primeiro"},   {"dup", "segundo"},
      {"Texto", "a=b"}};
  EXPECT_EQ(obtidas, esperadas);
  EXPECT_TRUE(PerfilLeLinhasSecao(kArq, "Nenhuma").empty());
  EXPECT_TRUE(PerfilLeLinhasSecao("\\zelto\\config\\falta.ini", "Geral").empty());
}

// A resolved Linux name is used as it stands: an absolute path outside the product root
// is not re-rooted on the root's drive.
TEST(Perfil, FormasParaCaminhoResolvido) {
  RaizTemporaria t;
  const CaminhoResolvido arq(t.raiz() + "/config/Relat.ini");
  // The first write creates the file and the second adds to the same section. Section and key
  // names still ignore case when the path is already resolved.
  EXPECT_TRUE(PerfilGravaString(arq, "Geral", "Porta", "12"));
  EXPECT_TRUE(PerfilGravaString(arq, "Geral", "Nome", "Loja"));
  EXPECT_EQ(t.Le("config/Relat.ini"), "[Geral]\r\nPorta=12\r\nNome=Loja\r\n");
  EXPECT_EQ(PerfilLeString(arq, "geral", "nome", "x"), "Loja");
  EXPECT_EQ(PerfilLeInt(arq, "Geral", "Porta", 0), 12);
  EXPECT_EQ(PerfilLeInt(arq, "Geral", "Falta", 7), 7);
  EXPECT_EQ(PerfilListaNomes(arq, "Geral"), (std::vector<std::string>{"Porta", "Nome"}));
  EXPECT_EQ(PerfilLeLinhasSecao(arq, "Geral").size(), 2u);
  // The same absolute name through the Windows-style reader lands elsewhere.
  EXPECT_EQ(PerfilLeString(t.raiz() + "/config/Relat.ini", "Geral", "Nome", "x"), "x");
}
