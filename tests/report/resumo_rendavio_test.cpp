// The loyalty-product summary: runs of equal products counted, the summary's empty rows,
// the listing back in NSU order, the product column's test, and when "&Listar" offers
// the summary.
#include "report/log/resumo_rendavio.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/report/relatorio_util.h"

namespace {

// Layout() points the tested code at columns 0 and 1. The listing has a third column, index 2,
// which the layout does not name and which shows whether rows stay whole.
constexpr int kColNsu = 0, kColProduto = 1;

// A listing of (NSU, product) rows under two title rows.
TabelaGrade Listagem(const std::vector<std::pair<std::string, std::string>>& linhas) {
  TabelaGrade g;
  g.ColCount = 3;
  g.LarguraLinha = 3;
  g.Limpa();
  g.Define(0, kColNsu, "NSU ");
  g.Define(1, kColNsu, "Zelto");
  g.Define(0, kColProduto, "Produto ");
  g.Define(1, kColProduto, "Rendavio");
  for (const auto& [nsu, produto] : linhas) {
    const int l = g.NovaLinha();
    g.Define(l, kColNsu, nsu);
    g.Define(l, kColProduto, produto);
    // Built from the NSU, so a sort that moved only some cells of a row would pair an NSU with
    // another row's text and fail the comparison.
    g.Define(l, 2, "x" + nsu);
  }
  return g;
}

LayoutGrade Layout() {
  LayoutGrade l;
  // Index 5 lies outside the three columns of the test listing, so a look-up through another
  // layout entry cannot hit the NSU or the product by accident.
  l.coluna.fill(5);
  l.coluna[COL_NSUZELTO] = kColNsu;
  l.coluna[COL_PRODUTO] = kColProduto;
  return l;
}

using Linhas = std::vector<std::vector<std::string>>;

Linhas Conteudo(const TabelaGrade& g, int colunas, int primeira = 0) {
  Linhas v;
  for (int l = primeira; l < g.RowCount(); ++l) {
    std::vector<std::string> x;
    for (int c = 0; c < colunas; ++c) x.push_back(g.Celula(l, c));
    v.push_back(x);
  }
  return v;
}

}  // namespace

// The expected counts follow from putting equal products together. B, A, B, empty, A gives two A
// and two B; the empty product gets no line, and one blank row closes the table. With no product
// at all, two blank rows stay under the title. Names are compared exactly, so "PRD1", "PRD1 " and
// "prd1" are three products, listed in that order.
TEST(ResumoRendavio, ContaProdutosEVoltaAOrdemDoNsu) {
  const struct {
    const char* caso;
    std::vector<std::pair<std::string, std::string>> listagem;
    Linhas resumo;
  } casos[] = {
      {"B, A, B, empty, A",
       {{"000005", "B"}, {"000001", "A"}, {"000003", "B"}, {"000002", ""}, {"000004", "A"}},
       {{"Qtde Produto", "Produto"}, {"2", "A"}, {"2", "B"}, {"", ""}}},
      {"no product", {{"000002", ""}, {"000001", ""}}, {{"Qtde Produto", "Produto"}, {"", ""}, {"", ""}}},
      {"empty listing", {}, {{"Qtde Produto", "Produto"}, {"", ""}, {"", ""}}},
      {"case and trailing blanks make other products",
       {{"000001", "PRD1"}, {"000002", "prd1"}, {"000003", "PRD1 "}, {"000004", "PRD1"}},
       {{"Qtde Produto", "Produto"}, {"2", "PRD1"}, {"1", "PRD1 "}, {"1", "prd1"}, {"", ""}}},
  };
  for (const auto& c : casos) {
    TabelaGrade listagem = Listagem(c.listagem);
    TabelaGrade resumo = NovaGradeRendavio();
    // Row 1 is where the first count goes. In the cases without a product it must come back blank,
    // which shows that an earlier summary is cleared and not just written over.
    resumo.Define(1, 1, "left from before");
    AtivaResumoRendavio(listagem, Layout(), resumo);
    EXPECT_EQ(Conteudo(resumo, 2), c.resumo) << c.caso;
    EXPECT_EQ(resumo.larguras, (std::vector<int>{195, 250}));

    // Back in NSU order, each row whole.
    auto esperada = c.listagem;
    // Pairs compare by NSU first. The NSUs are distinct within a case and all six digits long, so
    // their text order is also their numeric order.
    std::sort(esperada.begin(), esperada.end());
    Linhas linhas;
    for (const auto& [nsu, produto] : esperada) linhas.push_back({nsu, produto, "x" + nsu});
    EXPECT_EQ(Conteudo(listagem, 3, 2), linhas) << c.caso;
    EXPECT_EQ(listagem.Celula(0, kColProduto), "Produto ") << "the titles stay";
  }
}

// Both titles have to match, with blanks at the ends ignored but case and full length respected.
// The column has index 1, so a ColCount of 2 still shows it and a ColCount of 1 does not.
TEST(ResumoRendavio, ColunaDoProduto) {
  const struct {
    const char* titulo0;
    const char* titulo1;
    int colCount;
    bool tem;
  } casos[] = {
      {"Produto ", "Rendavio", 3, true},
      {" Produto", " Rendavio ", 3, true},
      {"Produto", "Rendavi", 3, false},
      {"produto", "Rendavio", 3, false},
      {"Produto ", "Rendavio", 2, true},
      {"Produto ", "Rendavio", 1, false},  // a column not shown
  };
  for (const auto& c : casos) {
    TabelaGrade g = Listagem({});
    g.Define(0, kColProduto, c.titulo0);
    g.Define(1, kColProduto, c.titulo1);
    g.ColCount = c.colCount;
    EXPECT_EQ(VerificaSeTemColProdutoRendavio(g), c.tem) << c.titulo0 << "|" << c.titulo1 << "|" << c.colCount;
  }
}

// "&Listar" offers the summary when the listing has the product column and its last
// record read is of the loyalty network; another report choice takes the offer back.
TEST_F(RelatorioTeste, ListarHabilitaResumoRendavio) {
  auto rendavio = [](const std::string& produto, const std::string& empresa) {
    RegistroLog r =
        RegistroGerado("PDV00001", 48, 4, kRedeRendavio, "6062820000000003", "000000001000", "101600", empresa);
    r.DefineTexto(kCampoCodigoProcessamento, "003900");
    r.DefineTexto(kCampoProdutoFidelidade, produto);
    return r;
  };
  GeradorLogs g;
  // The two stores get the same kinds of record in opposite order, so the order alone explains why
  // one listing offers the summary and the other does not.
  g.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDV00001", 48, 4), rendavio("PRODB", "LOJA0001")});
  g.Grava("LOJA0002", 2026, 12, 15,
          {rendavio("PRODB", "LOJA0002"), RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010500",
                                                       "101500", "LOJA0002")});
  Relatorio& r = NoDiaGerado("LOJA0001");
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_TRUE(r.ResumodeProdutosRendavio1_habilitado);
  // Rows 0 and 1 are titles and row 2 is the plain sale, which puts the loyalty record at row 3.
  EXPECT_EQ(r.Grade.Celula(3, r.Layout.coluna[COL_PRODUTO]), "PRODB");
  r.transacoesClick();
  EXPECT_FALSE(r.ResumodeProdutosRendavio1_habilitado);

  Relatorio& r2 = NoDiaGerado("LOJA0002");
  ASSERT_EQ(r2.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_FALSE(r2.ResumodeProdutosRendavio1_habilitado) << "the last record is not the loyalty network's";
}
