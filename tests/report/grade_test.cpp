// The grid routines: counting and emptying grids, row keys, the row sort (byte order
// whatever the locale, equal keys in order, large tables) and the title click's sort.
#include "report/log/grade.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "report/log/titulos_grade.h"

namespace {

// A grid of `colunas` shown columns whose rows hold the given texts, one row per entry,
// a cell per column (missing cells blank).
TabelaGrade Grade(int colunas, const std::vector<std::vector<std::string>>& linhas, int largura = 0) {
  TabelaGrade g;
  g.ColCount = colunas;
  g.LarguraLinha = std::max(colunas, largura);
  for (const auto& l : linhas) {
    const int n = g.NovaLinha();
    for (size_t c = 0; c < l.size(); ++c) g.Define(n, static_cast<int>(c), l[c]);
  }
  return g;
}

std::vector<std::string> Coluna(const TabelaGrade& g, int coluna) {
  std::vector<std::string> v;
  for (int l = 0; l < g.RowCount(); ++l) v.push_back(g.Celula(l, coluna));
  return v;
}

}  // namespace

TEST(RotinasGrade, ContaELimpa) {
  EXPECT_EQ(ContaLinhasGrade(Grade(2, {{"", "x"}, {"a"}})), 0);
  EXPECT_EQ(ContaLinhasGrade(Grade(2, {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {""}, {"g"}})), 5);
  EXPECT_EQ(ContaLinhasGrade(Grade(2, {{"a"}, {"b"}})), 2);

  TabelaGrade g = Grade(2, {{"a", "b"}, {"c", "d"}, {"e", "f"}}, 4);
  g.cores[2] = CorLinha::Amarela;
  LimpaStringGrid(g);
  ASSERT_EQ(g.RowCount(), 2);
  for (int l = 0; l < 2; ++l)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g.Celula(l, c), "");
  g = Grade(2, {{"a", "b"}, {"c", "d"}}, 4);
  LimpaAlignGrid(g);
  ASSERT_EQ(g.RowCount(), 1);
  EXPECT_EQ(g.Celula(0, 0), "");
  g.Define(0, 3, "d");  // the row keeps a cell for every column, shown or not
  g.Define(0, 4, "e");
  EXPECT_EQ(Coluna(g, 3), std::vector<std::string>{"d"});
  EXPECT_EQ(Coluna(g, 4), std::vector<std::string>{""});
  EXPECT_EQ(g.cores.size(), 1u);
}

// A row's cells share one text: writing one cell, in any column order, longer, shorter or
// emptied, leaves every other cell of the table as it was written last.
TEST(RotinasGrade, CelulasEscritasEmQualquerOrdem) {
  TabelaGrade g;
  g.ColCount = 3;
  g.LarguraLinha = 5;
  g.Limpa();
  g.NovaLinha();
  g.NovaLinha();
  std::vector<std::vector<std::string>> esperado(4, std::vector<std::string>(5));
  struct Escrita {
    int linha, coluna;
    std::string texto;
  } escritas[] = {
      {0, 4, "fim"}, {0, 0, "Hora"}, {1, 2, "meio"}, {0, 2, "Valor"},
      {2, 3, "xyz"}, {2, 0, "10:00"}, {2, 3, ""},  // emptied
      {2, 1, std::string(300, 'a')}, {2, 1, "b"},  // shorter
      {3, 2, "c"}, {3, 2, "cccc"},                 // longer
      {3, 0, "\xE1\x80"}, {0, 4, ""}, {3, 4, "ultima"},
      {3, 5, "fora"}, {4, 0, "fora"}, {-1, 0, "fora"},  // outside the table: ignored
  };
  for (const Escrita& e : escritas) {
    g.Define(e.linha, e.coluna, e.texto);
    if (e.linha >= 0 && e.linha < 4 && e.coluna < 5)
      esperado[static_cast<size_t>(e.linha)][static_cast<size_t>(e.coluna)] = e.texto;
    for (int l = 0; l < g.RowCount(); ++l)
      for (int c = 0; c < 5; ++c)
        ASSERT_EQ(g.Celula(l, c), esperado[static_cast<size_t>(l)][static_cast<size_t>(c)])
            << "after " << e.linha << "," << e.coluna << ": cell " << l << "," << c;
  }
  // A cell written from another cell of the same row.
  g.Define(2, 4, g.Vista(2, 0));
  g.Define(2, 0, g.Vista(2, 1));
  EXPECT_EQ(g.Celula(2, 4), "10:00");
  EXPECT_EQ(g.Celula(2, 0), "b");
  EXPECT_EQ(g.Celula(2, 1), "b");

  // Dropping the records keeps the titles as they are.
  g.Redimensiona(2);
  ASSERT_EQ(g.RowCount(), 2);
  ASSERT_EQ(g.cores.size(), 2u);
  EXPECT_EQ(Coluna(g, 0), (std::vector<std::string>{"Hora", ""}));
  EXPECT_EQ(Coluna(g, 2), (std::vector<std::string>{"Valor", "meio"}));
  EXPECT_EQ(g.Celula(g.NovaLinha(), 2), "");
}

TEST(RotinasGrade, ChaveDaLinha) {
  const TabelaGrade g = Grade(3, {{"  ab ", " c", "d  "}, {std::string(200, 'x'), std::string(100, 'y'), "z"}}, 5);
  const int colunas[] = {2, 0, 7, 1, 3};  // 7 lies outside the row, 3 beyond ColCount
  EXPECT_EQ(ChaveLinhaGrade(g, colunas, 0), "dabc");
  const int longa[] = {0, 1};
  EXPECT_EQ(ChaveLinhaGrade(g, longa, 1), std::string(200, 'x') + std::string(55, 'y'));
  EXPECT_EQ(ChaveLinhaGrade(g, colunas, 9), "");  // no such row
}

// The keys compare as unsigned bytes, a prefix first: capitals before small letters,
// CP1252's 0x80-0x9F and accented letters after ASCII. No locale may change that, nor
// the sign of char.
TEST(RotinasGrade, OrdemDosBytesEmQualquerLocale) {
  const std::vector<std::string> chaves = {"\xE1", "b", "\x9F", "Z", "ab", "a", "\x80", "B", "z", "\xC1", "A"};
  const std::vector<std::string> esperado = {"A", "B", "Z", "a", "ab", "b", "z", "\x80", "\x9F", "\xC1", "\xE1"};
  const std::string antes = std::setlocale(LC_ALL, nullptr);
  for (const char* nome : {"C", "C.UTF-8", "pt_BR.UTF-8", "pt_BR.ISO-8859-1", "pt_BR", "en_US.UTF-8"}) {
    if (std::setlocale(LC_ALL, nome) == nullptr) continue;
    std::vector<std::vector<std::string>> linhas;
    for (const std::string& c : chaves) linhas.push_back({c});
    TabelaGrade g = Grade(1, linhas);
    const int col[] = {0};
    OrdenaGrade(g, col, 0, g.RowCount() - 1);
    EXPECT_EQ(Coluna(g, 0), esperado) << nome;
  }
  std::setlocale(LC_ALL, antes.c_str());
}

TEST(RotinasGrade, OrdenaFaixaComCoresEIguaisEmOrdem) {
  // Row 0 and the last row lie outside the range and stay; cells and colours move with
  // their row; equal keys (by the trimmed key columns) keep their order.
  TabelaGrade g = Grade(3, {{"t", "titulo"}, {"B", "1"}, {" A", "2"}, {"C", "3"}, {"A ", "4"}, {"0", "fim"}});
  g.cores[2] = CorLinha::Amarela;
  g.cores[3] = CorLinha::Prateada;
  const int col[] = {0, 5};
  OrdenaGrade(g, col, 1, 4);
  EXPECT_EQ(Coluna(g, 1), (std::vector<std::string>{"titulo", "2", "4", "1", "3", "fim"}));
  EXPECT_EQ(g.cores[1], CorLinha::Amarela);
  EXPECT_EQ(g.cores[4], CorLinha::Prateada);
  EXPECT_EQ(g.cores[2], CorLinha::Branca);

  TabelaGrade um = Grade(1, {{"b"}});
  OrdenaGrade(um, col, 0, 0);
  OrdenaGrade(um, col, 0, 5);  // a range past the table is cut
  OrdenaGrade(um, col, -3, 2);
  EXPECT_EQ(Coluna(um, 0), (std::vector<std::string>{"b"}));
  TabelaGrade vazia;
  OrdenaGrade(vazia, col, 0, -1);
  EXPECT_EQ(vazia.RowCount(), 0);
}

// Large tables in the orders that hurt a recursive quicksort: already sorted, reversed,
// nearly all equal. The result is ordered, a permutation, and equal keys keep their order
// (column 1 holds the row's first position).
TEST(RotinasGrade, CemMilLinhas) {
  const int n = 100000;
  struct Caso {
    const char* nome;
    std::string (*chave)(int i, int n);
  } casos[] = {
      {"ordenadas", [](int i, int) { char b[16]; std::snprintf(b, sizeof b, "%08d", i); return std::string(b); }},
      {"invertidas", [](int i, int n) { char b[16]; std::snprintf(b, sizeof b, "%08d", n - i); return std::string(b); }},
      {"quase iguais", [](int i, int) { return std::string(i % 1000 == 0 ? "A" : "B"); }},
  };
  for (const Caso& caso : casos) {
    TabelaGrade g;
    g.ColCount = g.LarguraLinha = 2;
    g.Reserva(n);
    for (int i = 0; i < n; ++i) {
      const int l = g.NovaLinha();
      g.Define(l, 0, caso.chave(i, n));
      g.Define(l, 1, std::to_string(i));
    }
    const int col[] = {0};
    OrdenaGrade(g, col, 0, n - 1);
    ASSERT_EQ(g.RowCount(), n);
    std::vector<bool> visto(n);
    for (int l = 0; l < n; ++l) {
      const int origem = std::stoi(g.Celula(l, 1));
      ASSERT_FALSE(visto[static_cast<size_t>(origem)]) << caso.nome;
      visto[static_cast<size_t>(origem)] = true;
      if (l == 0) continue;
      const std::string& a = g.Celula(l - 1, 0);
      const std::string& b = g.Celula(l, 0);
      ASSERT_LE(a, b) << caso.nome << " row " << l;
      if (a == b) {
        ASSERT_LT(std::stoi(g.Celula(l - 1, 1)), origem) << caso.nome << " row " << l;
      }
    }
  }
}

// The title click: the two title rows name the field, whose grid column is sorted by its
// whole text, records only (row 2 on). Unknown titles move nothing.
TEST(RotinasGrade, OrdenaPeloTitulo) {
  LayoutGrade layout;
  for (int c = 0; c < kQtdeColunas; ++c) layout.coluna[static_cast<size_t>(c)] = c;
  layout.coluna[COL_HORA] = 0;
  layout.coluna[COL_VALOR] = 1;
  layout.coluna[COL_TERMINAL] = 2;
  layout.coluna[COL_NOMEPROD] = 3;
  layout.coluna[COL_INDICE] = 4;
  layout.coluna[COL_EMPRESA] = 5;
  const std::vector<std::vector<std::string>> linhas = {
      {"Hora", "Valor", "Idendific. ", "Nome ", "Indice", "Codigo "},
      {"", "", "PDV", "produto", "", "xempresa"},
      {"10:00:02", "   100,00", "PDV2", "b", "1", "L2"},
      {"10:00:01", "    20,00", "PDV1", "a", "2", "L1"},
      {"10:00:03", "     5,00", "PDV3", "C", "0", "L3"}};
  struct Caso {
    int coluna;
    bool ordena;
    std::vector<std::string> primeiraColuna;
  } casos[] = {
      {0, true, {"10:00:01", "10:00:02", "10:00:03"}},
      {1, true, {"10:00:03", "10:00:01", "10:00:02"}},  // money as text
      {3, true, {"10:00:03", "10:00:01", "10:00:02"}},  // "C" before "a"
      {2, false, {"10:00:02", "10:00:01", "10:00:03"}},  // the built-in terminal title
      {4, false, {"10:00:02", "10:00:01", "10:00:03"}},  // the index column
      {5, false, {"10:00:02", "10:00:01", "10:00:03"}},  // a title changed in DALBRO.INI
      {6, false, {"10:00:02", "10:00:01", "10:00:03"}},  // no such column
  };
  for (const Caso& caso : casos) {
    TabelaGrade g = Grade(6, linhas);
    EXPECT_EQ(OrdenaPeloTitulo(g, layout, caso.coluna), caso.ordena) << caso.coluna;
    std::vector<std::string> c = Coluna(g, 0);
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 2), (std::vector<std::string>{"Hora", ""}));
    EXPECT_EQ(std::vector<std::string>(c.begin() + 2, c.end()), caso.primeiraColuna) << caso.coluna;
  }
  EXPECT_EQ(CampoDoTitulo("Identific. PDV"), COL_TERMINAL);
  EXPECT_EQ(CampoDoTitulo("Numero_cartao ou Banco Ag\xEAncia Conta"), COL_CARTAO);
  EXPECT_EQ(CampoDoTitulo("Taxa Servi\xE7o"), COL_TAXASERVICO);
  EXPECT_EQ(CampoDoTitulo("hora"), -1);
}
