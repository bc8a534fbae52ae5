/*
 * Checks reading and writing of INI files whose sections can hold {low-high} subsections. A
 * RaizTemporaria must exist before any call, since the \zelto paths resolve into its root,
 * whatever the letter case of the file name. String readers return the length they put in the
 * caller's buffer and fall back to a default, and guard bytes show where they stop. Writers return
 * 1 or 0, and the tests compare the whole file afterwards, because a write can also normalise
 * lines it was not asked to change.
 */
#include "basico/ini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/comum/limite_util.h"
#include "tests/comum/raiz_util.h"

namespace {

const char kArq[] = "\\zelto\\config\\Faixas.ini";

// {100-199} and {150} overlap, so looking up 150 shows that the first match in file order wins.
// [Credito] uses bare LF line ends, which must read like CRLF.
const std::string kFaixas =
    "chaveTopo=1\r\n"
    "  Outra = topo2 \r\n"
    "{sub}\r\n"
    "depoisSub=3\r\n"
    "[Geral]\r\n"
    "antes=0\r\n"
    "{100-199}\r\n"
    "  Taxa = 1,5 \r\n"
    "Nome=faixa\r\n"
    "Neg=-42\r\n"
    "{150}\r\n"
    "Taxa=2\r\n"
    "Nome=cento e cinquenta\r\n"
    "{ABC}\r\n"
    "Nome=  letras  \r\n"
    "Vazio=\r\n"
    "Igual=a=b\r\n"
    "[ Espaco ]\r\n"
    "{1}\r\n"
    "k=espaco\r\n"
    "[Credito]\n"
    "{-}\n"
    "k=so traco\n"
    "{\n"
    "k=sem chave de fecho\n";

// Allocates one byte more than the size it passes on, and that byte must still be 'X' afterwards.
// The returned count must equal the text length without the NUL, even when the text was cut.
std::string Le(const char* secao, const char* valor, const char* chave, const char* padrao,
               size_t tamanho = 64) {
  std::vector<char> buf(tamanho + 1, 'X');
  int n = LeIniSubsecaoString(secao, valor, chave, padrao, buf.data(), tamanho, kArq);
  EXPECT_EQ(buf[tamanho], 'X') << "wrote past the buffer";
  std::string s(buf.data());
  EXPECT_EQ(static_cast<size_t>(n), s.size());
  return s;
}

// A NUL-separated list as the readers leave it (up to the double NUL).
std::string Lista(const std::vector<char>& buf, int n) {
  // n counts the NUL after each name but not the extra one that closes the list, which therefore
  // sits at buf[n].
  EXPECT_EQ(buf[static_cast<size_t>(n)], '\0');
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace

TEST(Ini, LeituraPorSubsecao) {
  RaizTemporaria t;
  t.Escreve("config/faixas.ini", kFaixas);
  struct Caso {
    const char* secao;
    const char* valor;
    const char* chave;
    const char* esperado;
  } casos[] = {
      {"Geral", "150", "Taxa", "1,5"},  // {100-199} comes first
      {"geral", "1500", "TAXA", "1,5"},  // bounds compare as texts
      {"Geral", "100", "nome", "faixa"},
      {"Geral", "199", "Nome", "faixa"},
      {"Geral", "2000", "Taxa", "pad "},
      {"Geral", "abc", "Nome", "letras"},
      {"Geral", "ABC", "Vazio", ""},
      {"Geral", "ABC", "Igual", "a=b"},
      {"Geral", "abc", "antes", "pad "},  // keys before the first subsection
      {"Geral", "150", "Vazio", "pad "},  // the search ends at the next subsection
      {"Geral", "ABC", "k", "pad "},      // ... and at the next section
      {"Espaco", "1", "k", "pad "},       // "[ Espaco ]" is not "[Espaco]"
      {"Credito", "", "k", "so traco"},  // "{-}" has empty bounds: it matches only ""
      {"Credito", "x", "k", "pad "},
      {"Nada", "1", "k", "pad "},
      {"Geral", nullptr, "Taxa", "pad "},
  };
  // As text, "1500" lies between "100" and "199" because '5' is below '9', while "2000" is already
  // above "199" at its first character. The default "pad " keeps its trailing space, whereas
  // values from the file come back trimmed.
  for (const auto& c : casos)
    EXPECT_EQ(Le(c.secao, c.valor, c.chave, "pad "), c.esperado)
        << c.secao << "/" << (c.valor ? c.valor : "null") << "/" << c.chave;

  // A size of 4 holds three characters and the NUL, so "faixa" becomes "fai" and the default
  // "padrao" becomes "pad". A size of 1 holds just the NUL.
  EXPECT_EQ(Le("Geral", "100", "Nome", nullptr, 4), "fai");
  EXPECT_EQ(Le("Geral", "100", "Falta", "padrao", 4), "pad");
  EXPECT_EQ(Le("Geral", "100", "Nome", nullptr, 1), "");
  EXPECT_EQ(LeIniSubsecaoString("Geral", "100", "Nome", "p", nullptr, 10, kArq), 0);
  EXPECT_EQ(LeIniSubsecaoString("Geral", "100", "Nome", "p", nullptr, 10, "\\zelto\\falta.ini"),
            0);
  char b[8];
  EXPECT_EQ(LeIniSubsecaoString("Geral", "1", "x", "pad", b, sizeof b, "\\zelto\\falta.ini"), 3);
  EXPECT_STREQ(b, "pad");

  struct CasoInt {
    const char* valor;
    const char* chave;
    int esperado;
  } inteiros[] = {
      {"150", "Taxa", 1}, {"123", "Neg", -42}, {"abc", "Vazio", 7},
      {"abc", "Nome", 0}, {"999", "Taxa", 7},
  };
  // The leading number is what counts: "1,5" gives 1 and "letras" gives 0. The default 7 stands in
  // for an empty value and for 999, which matches no subsection.
  for (const auto& c : inteiros)
    EXPECT_EQ(LeIniSubsecaoInt("Geral", c.valor, c.chave, 7, kArq), c.esperado) << c.chave;
  EXPECT_EQ(LeIniSubsecaoInt("Geral", "150", "Taxa", 7, "\\zelto\\falta.ini"), 7);
}

TEST(Ini, ChavesSemSecaoEListas) {
  RaizTemporaria t;
  t.Escreve("config/faixas.ini", kFaixas);
  char b[64];
  EXPECT_EQ(LeIniSemSecao("CHAVETOPO", "p", b, sizeof b, kArq), 1);
  EXPECT_STREQ(b, "1");
  EXPECT_EQ(LeIniSemSecao("Outra", "p", b, sizeof b, kArq), 5);
  EXPECT_STREQ(b, "topo2");
  EXPECT_EQ(LeIniSemSecao("depoisSub", "p", b, sizeof b, kArq), 1);  // after "{sub}"
  EXPECT_STREQ(b, "p");

  std::vector<char> buf(64, 'X');
  // A null key lists names up to the first section line, so depoisSub appears here although the
  // lookup by name stopped at "{sub}". With their NULs the names take 10 + 6 + 10 = 26 bytes.
  int n = LeIniSemSecao(nullptr, "p", buf.data(), buf.size(), kArq);
  EXPECT_EQ(Lista(buf, n), std::string("chaveTopo\0Outra\0depoisSub\0", 26));

  // With section, value and key all null, the section names are listed, keeping the spaces inside
  // the brackets: 6 + 9 + 8 = 23 bytes.
  n = LeIniSubsecaoString(nullptr, nullptr, nullptr, "p", buf.data(), buf.size(), kArq);
  EXPECT_EQ(Lista(buf, n), std::string("Geral\0 Espaco \0Credito\0", 23));

  // Keys from the matched subsection up to the next section line.
  n = LeIniSubsecaoString("Geral", "abc", nullptr, "p", buf.data(), buf.size(), kArq);
  EXPECT_EQ(Lista(buf, n), std::string("Nome\0Vazio\0Igual\0", 17));
  // No subsection matches "zzz", and a key list then comes back empty instead of holding the
  // default "p".
  n = LeIniSubsecaoString("Geral", "zzz", nullptr, "p", buf.data(), buf.size(), kArq);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buf[0], '\0');

  // A full buffer stops the list; nothing is written past it.
  std::vector<char> curto(13, 'X');
  // "Geral" and its NUL take 6 of the 12 bytes. " Espaco " needs 9 more, so it is left out whole
  // rather than cut, and the rest is zeroed.
  n = LeIniSubsecaoString(nullptr, nullptr, nullptr, "p", curto.data(), 12, kArq);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(std::string(curto.data(), 13), std::string("Geral\0\0\0\0\0\0\0X", 13));
}

TEST(Ini, LeiturasPeloPerfil) {
  RaizTemporaria t;
  t.Escreve("config/lanvek.ini", "[Geral]\r\nPorta=\"8080\"\r\nNome = Loja \r\n[Outra]\r\n");
  const char* arq = "\\zelto\\config\\LANVEK.INI";
  EXPECT_EQ(LeIniInt("geral", "PORTA", 1, arq), 8080);
  EXPECT_EQ(LeIniInt("geral", "Falta", 1, arq), 1);
  EXPECT_EQ(LeIniInt("geral", "Porta", 1, nullptr), 1);
  char b[16];
  EXPECT_EQ(LeIniString("Geral", "Nome", "p", b, sizeof b, arq), 4);
  EXPECT_STREQ(b, "Loja");
  EXPECT_EQ(LeIniString("Geral", "Falta", "p", b, sizeof b, arq), 1);
  EXPECT_STREQ(b, "p");
  EXPECT_EQ(LeIniString(nullptr, nullptr, "p", b, sizeof b, arq), 12);
  EXPECT_EQ(std::string(b, 13), std::string("Geral\0Outra\0\0", 13));
  EXPECT_EQ(LeIniString("Geral", "Nome", "p", b, 0, arq), 0);
}

TEST(Ini, EntradaRuimDaOPadrao) {
  RaizTemporaria t;
  std::string longa(800, 'a');
  std::string conteudo = "[Geral]\r\n{1}\r\n";
  conteudo += "Longa=" + longa + "\r\n";
  // The part past 699 characters must not read as a line of its own.
  conteudo += "Lixo=" + std::string(694, 'b') + "Cauda=9\r\n";
  // The length 7 is passed because a plain literal would end at its first NUL.
  conteudo += std::string("\0\0=\xff\xfe\r\n", 7);
  conteudo += "=sem chave\r\n";
  conteudo += "{" + std::string(700, '{') + "\r\n";
  conteudo += "{\r\n";
  conteudo += "[Grande]\r\n{" + std::string(127, '9') + "}\r\nk=1\r\n";
  t.Escreve("config/faixas.ini", conteudo);

  std::vector<char> grande(1000, 'X');
  // "Longa=" uses 6 of the 699 characters kept from a line, so 693 of the 800 letters remain.
  int n = LeIniSubsecaoString("Geral", "1", "Longa", "p", grande.data(), grande.size(), kArq);
  EXPECT_EQ(n, 693);
  EXPECT_EQ(std::string(grande.data()), std::string(693, 'a'));
  EXPECT_EQ(Le("Geral", "1", "Cauda", "p"), "p");
  // An empty key name matches the line that starts with '=', not the earlier one that starts with
  // NUL bytes.
  EXPECT_EQ(Le("Geral", "1", "", "p"), "sem chave");
  EXPECT_EQ(Le("Grande", std::string(127, '9').c_str(), "k", "p"), "p");
  EXPECT_EQ(LeIniSubsecaoInt("Geral", "1", "Lixo", 5, kArq), 0);
  EXPECT_EQ(Le("Geral", "", "Longa", "p"), "p");  // "{" without "}" holds no keys here

  // One huge line without a line end.
  t.Escreve("config/faixas.ini", std::string(3 << 20, '['));
  EXPECT_EQ(Le("Geral", "1", "k", "p"), "p");
  std::vector<char> buf(32, 'X');
  n = LeIniSubsecaoString(nullptr, nullptr, nullptr, "p", buf.data(), 31, kArq);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buf[31], 'X');
}

// A write leaves CRLF line ends, one blank line between sections, none at the top, and two spaces
// before each line that is not a section line. Spaces within a line stay, as in "y = 2".
TEST(Ini, GravaNoLayoutNormalizado) {
  // The cut at 699 counts the whole line: "  k=" takes 4 characters, which leaves 695 of these
  // 1000.
  const std::string kMil(1000, 'v');
  const std::string kDuas = "[A]\r\n  x=1\r\n\r\n[B]\r\n  y=2\r\n";
  const std::string kSub = "[G]\r\n{100-199}\r\nTaxa=1\r\n{150}\r\nTaxa=2\r\n[H]\r\nTaxa=3\r\n";
  struct Caso {
    const char* nome;
    const char* inicial;  // null: no file
    const char* secao;
    const char* chave;
    const char* valor;
    int ret;
    std::string final;
  } casos[] = {
      {"cria arquivo", nullptr, "Geral", "Chave", "Valor", 1, "[Geral]\r\n  Chave=Valor\r\n"},
      {"chave nova antes da proxima secao", kDuas.c_str(), "a", "z", "3", 1,
       "[A]\r\n  x=1\r\n  z=3\r\n\r\n[B]\r\n  y=2\r\n"},
      {"valor vazio em chave que falta so normaliza",
       "\r\n\r\n[A]\r\nx=1\r\n\r\n\r\n[B]\r\n y = 2 \r\n", "A", "novo", "", 1,
       "[A]\r\n  x=1\r\n\r\n[B]\r\n  y = 2\r\n"},
      {"valor vazio troca chave existente", kDuas.c_str(), "B", "Y", "", 1,
       "[A]\r\n  x=1\r\n\r\n[B]\r\n  y=\r\n"},
      {"primeira chave da secao, mesmo em subsecao", kSub.c_str(), "g", "TAXA", "9", 1,
       "[G]\r\n  {100-199}\r\n  Taxa=9\r\n  {150}\r\n  Taxa=2\r\n\r\n[H]\r\n  Taxa=3\r\n"},
      {"chave nova depois da ultima subsecao", kSub.c_str(), "G", "Novo", "1", 1,
       "[G]\r\n  {100-199}\r\n  Taxa=1\r\n  {150}\r\n  Taxa=2\r\n  Novo=1\r\n\r\n[H]\r\n"
       "  Taxa=3\r\n"},
      {"nova secao no fim", kDuas.c_str(), "C", "k", "v", 1,
       "[A]\r\n  x=1\r\n\r\n[B]\r\n  y=2\r\n\r\n[C]\r\n  k=v\r\n"},
      {"texto antes do igual mantido", "[A]\r\nchave = 1\r\n", "A", "CHAVE", "5", 1,
       "[A]\r\n  chave =5\r\n"},
      {"valor nulo apaga a chave", kDuas.c_str(), "A", "x", nullptr, 1,
       "[A]\r\n\r\n[B]\r\n  y=2\r\n"},
      {"chave nula apaga a secao", kDuas.c_str(), "A", nullptr, nullptr, 1, "[B]\r\n  y=2\r\n"},
      {"chaves antes da primeira secao", "topo=1\r\n[A]\r\n", "A", "k", "v", 1,
       "  topo=1\r\n\r\n[A]\r\n  k=v\r\n"},
      {"secao nula", kDuas.c_str(), nullptr, "k", "v", 0, kDuas},
      {"quebra de linha no valor", kDuas.c_str(), "A", "x", "1\r\n[Forjada]", 0, kDuas},
      {"linha cortada em 699", nullptr, "A", "k", kMil.c_str(), 1,
       "[A]\r\n  k=" + std::string(695, 'v') + "\r\n"},
  };
  for (const auto& c : casos) {
    RaizTemporaria t;
    if (c.inicial != nullptr) t.Escreve("config/Faixas.ini", c.inicial);
    // A value with a line break is refused with 0, since "[Forjada]" would otherwise become a
    // section line of its own.
    EXPECT_EQ(GravaIniString(c.secao, c.chave, c.valor, kArq), c.ret) << c.nome;
    EXPECT_EQ(t.Le("config/Faixas.ini"), c.final) << c.nome;
  }
}

TEST(Ini, GravaEReleSubsecao) {
  RaizTemporaria t;
  ASSERT_EQ(GravaIniString("Geral", "Taxa", "1", kArq), 1);
  ASSERT_EQ(GravaIniInt("Geral", "Limite", -5, kArq), 1);
  EXPECT_EQ(LeIniInt("Geral", "Limite", 0, kArq), -5);
  t.Escreve("config/Faixas.ini", t.Le("config/Faixas.ini") + "{100-199}\r\nTaxa=2\r\n");
  EXPECT_EQ(LeIniSubsecaoInt("Geral", "150", "taxa", 0, kArq), 2);
  ASSERT_EQ(GravaIniInt("Geral", "Taxa", 7, kArq), 1);  // the first Taxa of the section
  EXPECT_EQ(LeIniInt("Geral", "Taxa", 0, kArq), 7);
  // The write changed the Taxa that stands before the subsection, so the one under {100-199} keeps
  // its 2.
  EXPECT_EQ(LeIniSubsecaoInt("Geral", "150", "taxa", 0, kArq), 2);
}

TEST(Ini, ApagaChaveOuSecao) {
  const std::string kTres = "[A]\r\n  x=1\r\n  y=2\r\n\r\n[B]\r\n  x=3\r\n\r\n[C]\r\n  z=4\r\n";
  // Bare LF and extra blank lines tell an untouched file from a rewritten one. A missing section
  // leaves this text as it is. A missing key in an existing section still has it rewritten, but
  // without the indentation that GravaIniString adds.
  const std::string kCru = "[A]\nx=1\n\n\n[B]\ny=2\n";
  struct Caso {
    const char* nome;
    const char* inicial;
    const char* secao;
    const char* chave;
    int ret;
    std::string final;
  } casos[] = {
      {"secao que falta: intacto", kCru.c_str(), "Z", "x", 1, kCru},
      {"chave", kTres.c_str(), "a", "X", 1,
       "[A]\r\n  y=2\r\n\r\n[B]\r\n  x=3\r\n\r\n[C]\r\n  z=4\r\n"},
      {"chave que falta: so normaliza", kCru.c_str(), "A", "w", 1, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"secao do meio", kTres.c_str(), "B", nullptr, 1, "[A]\r\n  x=1\r\n  y=2\r\n\r\n[C]\r\n  z=4\r\n"},
      {"ultima secao: brancos ficam", kTres.c_str(), "C", nullptr, 1,
       "[A]\r\n  x=1\r\n  y=2\r\n\r\n[B]\r\n  x=3\r\n\r\n"},
      {"secao vazia", kTres.c_str(), "", "x", 0, kTres},
      {"secao nula", kTres.c_str(), nullptr, "x", 0, kTres},
  };
  for (const auto& c : casos) {
    RaizTemporaria t;
    t.Escreve("config/Faixas.ini", c.inicial);
    EXPECT_EQ(ApagaIniChave(c.secao, c.chave, kArq), c.ret) << c.nome;
    EXPECT_EQ(t.Le("config/Faixas.ini"), c.final) << c.nome;
  }
  RaizTemporaria t;
  // Deleting from a file that does not exist counts as success and must not create it.
  EXPECT_EQ(ApagaIniChave("A", "x", kArq), 1);
  EXPECT_FALSE(std::filesystem::exists(t.raiz() + "/config/Faixas.ini"));
}

TEST(Ini, GravaSemSecao) {
  struct Caso {
    const char* nome;
    const char* chave;
    const char* valor;
    int ret;
    const char* final;
  } casos[] = {
      {"troca", "B", "3", 1, "  a=1\r\n  b=3\r\n\r\n[S]=x\r\n"},
      {"acrescenta", "c", "4", 1, "  a=1\r\n  b=2\r\n\r\n[S]=x\r\n  c=4\r\n"},
      {"acrescenta vazio", "c", "", 1, "  a=1\r\n  b=2\r\n\r\n[S]=x\r\n  c=\r\n"},
      {"apaga", "a", nullptr, 1, "  b=2\r\n\r\n[S]=x\r\n"},
      {"linha de secao nao e chave", "[S]", "y", 1, "  a=1\r\n  b=2\r\n\r\n[S]=x\r\n\r\n[S]=y\r\n"},
      {"chave nula", nullptr, "1", 0, "a=1\nb=2\n  [S]=x\n"},
  };
  for (const auto& c : casos) {
    RaizTemporaria t;
    // The indented [S]=x counts as a section line and does not match as a key, so writing "[S]"
    // appends a second one. New keys go to the end of the file, even after that line, and unlike
    // in GravaIniString an empty value is appended too.
    t.Escreve("config/Faixas.ini", "a=1\nb=2\n  [S]=x\n");
    EXPECT_EQ(GravaIniSemSecao(c.chave, c.valor, kArq), c.ret) << c.nome;
    EXPECT_EQ(t.Le("config/Faixas.ini"), c.final) << c.nome;
  }
}

TEST(Ini, LimiteDeTamanhoEFalhaNoMeio) {
  RaizTemporaria t;
  // Each added line is 27 bytes, so the loop ends between 40 and 14 bytes short of
  // kIniTamanhoMaximo. The 69 bytes of the "nova" line then do not fit, while the 7 bytes of "
  // n=1" with its line end do.
  std::string quase = "[A]\r\n";
  while (quase.size() < kIniTamanhoMaximo - 40) quase += "  chave=valor valor valor\r\n";
  t.Escreve("config/Faixas.ini", quase);
  EXPECT_EQ(GravaIniString("A", "nova", std::string(60, 'v').c_str(), kArq), 0);
  EXPECT_EQ(t.Le("config/Faixas.ini"), quase);
  EXPECT_EQ(GravaIniSemSecao("nova", std::string(60, 'v').c_str(), kArq), 0);
  EXPECT_EQ(GravaIniString("A", "n", "1", kArq), 1);

  t.Escreve("config/Faixas.ini", quase);
  // Under the file limit both calls must report 0 and the old file must stay byte for byte, so new
  // contents cannot be written straight over it.
  EXPECT_EQ(ComLimiteDeArquivo([] { return GravaIniString("A", "n", "1", kArq); }), 0);
  EXPECT_EQ(ComLimiteDeArquivo([] { return ApagaIniChave("A", "chave", kArq); }), 0);
  EXPECT_EQ(t.Le("config/Faixas.ini"), quase);
  for (const auto& e : std::filesystem::directory_iterator(t.raiz() + "/config"))
    EXPECT_NE(e.path().filename().string()[0], '.') << "temporary file left behind";
}
