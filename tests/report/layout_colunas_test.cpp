/*
 * Checks how the grid's columns, titles and widths are derived from the [TELA] section of
 * DALBRO.ini. monta_titulos_grade writes the file with the default columns when there is none, and
 * otherwise lets the order of its keys decide the positions. Both paths run in a temporary root,
 * so no layout leaks from one case to the next.
 */
#include "report/log/layout_colunas.h"

#include <gtest/gtest.h>

#include "basico/os2/perfil.h"
#include "tests/comum/raiz_util.h"

TEST(LayoutColunas, ArquivoNovoComOPadrao) {
  RaizTemporaria raiz;
  const LayoutGrade g = monta_titulos_grade(raiz.raiz() + "/config");
  const CaminhoResolvido arq(raiz.raiz() + "/config/DALBRO.ini");
  EXPECT_EQ(PerfilListaNomes(arq, "TELA").size(), 28u);
  EXPECT_EQ(PerfilLeString(arq, "IMPRESSORA", "IMPRESSAO"), "GRAFICA");
  EXPECT_EQ(g.ColCount, 28) << "27 visible columns and the hidden index";
  // With the default file a field's number is also its grid column; an edited file breaks that
  // identity.
  for (int c = 0; c < kQtdeColunas; ++c) EXPECT_EQ(g.coluna[c], c) << ChaveColuna(c);
  EXPECT_EQ(g.titulo0[COL_EMPRESA], "Codigo ");
  EXPECT_EQ(g.titulo1[COL_EMPRESA], "empresa");
  EXPECT_EQ(g.titulo0[COL_CARTAO], "Numero_cartao ");
  EXPECT_EQ(g.titulo1[COL_CARTAO], "ou Banco Ag\xEAncia Conta");
  EXPECT_EQ(g.larguras[COL_CARTAO], 180);
  EXPECT_EQ(g.titulo0[COL_INDICE], "Indice");
  EXPECT_EQ(g.larguras[COL_INDICE], -1);
  EXPECT_EQ(TabColunas()[0], "COL_HORA        =_ Hora");
  EXPECT_EQ(TabColunas()[19], "COL_TAXAEMBARQUE=_ Taxa Embarque");
}

TEST(LayoutColunas, LayoutsDoOperador) {
  // Key order sets the column and the text after "=" does not matter, as "COL_VALOR=x" shows. For
  // a repeated key the last position wins: COL_HORA at 0 and 2 ends at 2. Fields without a key are
  // numbered after the listed ones, so COL_NOMEPROD gets 4 there.
  struct Caso {
    const char* nome;
    const char* tela;
    int colCount;
    std::vector<std::pair<IndiceColuna, int>> colunas;
    std::vector<std::string> titulo0;
  } casos[] = {
      {"tres chaves", "COL_VALOR=x\r\nCOL_HORA=_\r\nCOL_INDICE=_\r\n", 3,
       {{COL_VALOR, 0}, {COL_HORA, 1}, {COL_INDICE, 2}, {COL_NOMEPROD, 3}, {COL_VALOR_MIRBELA, 27}},
       {"Valor", "Hora", "Indice"}},
      {"chave repetida", "COL_HORA=_\r\nCOL_VALOR=_\r\nCOL_HORA=_\r\nCOL_INDICE=_\r\n", 4,
       {{COL_HORA, 2}, {COL_VALOR, 1}, {COL_INDICE, 3}, {COL_NOMEPROD, 4}},
       {"Hora", "Valor", "Hora", "Indice"}},
      {"indice no meio", "COL_HORA=_\r\nCOL_INDICE=_\r\nCOL_VALOR=_\r\n", 3,
       {{COL_HORA, 0}, {COL_INDICE, 1}, {COL_VALOR, 2}},
       {"Hora", "Indice", ""}},
      {"sem indice", "COL_HORA=_\r\nCOL_VALOR=_\r\n", 3,
       {{COL_HORA, 0}, {COL_VALOR, 1}, {COL_NOMEPROD, 2}, {COL_INDICE, 27}},
       {"Hora", "Valor", ""}},
      {"chave desconhecida", "COL_XYZ=_\r\nCOL_HORA=_\r\nCOL_INDICE=_\r\n", 3,
       {{COL_HORA, 1}, {COL_INDICE, 2}},
       {"OL_XYZ", "Hora", "Indice"}},
  };
  for (const auto& c : casos) {
    RaizTemporaria raiz;
    // The name differs in case from DALBRO.ini and must still be found; otherwise the defaults
    // would apply and the operator's order would be lost.
    raiz.Escreve("config/Dalbro.INI", std::string("[TELA]\r\n") + c.tela + "[IMPRESSORA]\r\nIMPRESSAO=GRAFICA\r\n");
    const LayoutGrade g = monta_titulos_grade(raiz.raiz() + "/config");
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(g.ColCount, c.colCount);
    for (const auto& [k, v] : c.colunas) EXPECT_EQ(g.coluna[k], v) << ChaveColuna(k);
    EXPECT_EQ(g.titulo0, c.titulo0);
    EXPECT_GE(g.LarguraLinha(), kQtdeColunas) << "every field keeps a cell";
    EXPECT_EQ(raiz.Le("config/Dalbro.INI").substr(0, 8), "[TELA]\r\n") << "never rewritten";
  }
}

TEST(LayoutColunas, Larguras) {
  EXPECT_EQ(define_width_grade("Tit compl trans"), 110);
  EXPECT_EQ(define_width_grade("CodRede"), 1);
  // A title that is not known gets width 0 instead of failing.
  EXPECT_EQ(define_width_grade("OL_XYZ"), 0);
}
