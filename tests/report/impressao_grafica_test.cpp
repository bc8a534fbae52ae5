// "Para Impressora"'s pages, drawn on a printer that records every job, page and line:
// listings of generated logs in passes of 12 layout columns, the totals panel moved to
// a new page, the sorted file's breaks, the summary's company pages; the page count the
// operator confirms is what the job prints.
#include "report/log/impressao_grafica.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report/log/saida_arquivo.h"
#include "tests/report/relatorio_util.h"

namespace {

struct LinhaDesenhada {
  int linha;
  std::string texto;
};
using Pagina = std::vector<LinhaDesenhada>;
using Trabalho = std::vector<Pagina>;

// Records what is drawn; fails from the `falhaNaLinha`th line drawn on (1 upwards).
class ImpressoraGravada : public Impressora {
 public:
  bool IniciaTrabalho() override {
    if (falhaAoIniciar) return false;
    trabalhos.push_back({Pagina{}});
    return true;
  }
  bool NovaPagina() override {
    trabalhos.back().push_back({});
    return true;
  }
  bool DesenhaLinha(int linha, std::string_view texto) override {
    ++desenhadas;
    if (falhaNaLinha > 0 && desenhadas >= falhaNaLinha) return false;
    trabalhos.back().back().push_back({linha, std::string(texto)});
    return true;
  }
  bool EncerraTrabalho() override { return true; }

  int Paginas() const {
    int n = 0;
    for (const Trabalho& t : trabalhos) n += static_cast<int>(t.size());
    return n;
  }

  std::vector<Trabalho> trabalhos;
  bool falhaAoIniciar = false;
  int falhaNaLinha = 0;
  int desenhadas = 0;
};

std::string Tela(const std::vector<std::string>& chaves) {
  std::string t = "[TELA]\r\n";
  for (const std::string& c : chaves) t += c + "=_\r\n";
  return t + "[IMPRESSORA]\r\nIMPRESSAO=GRAFICA\r\n";
}

// The first `n` fields of the built-in table, then the index column: n + 1 layout
// columns.
std::vector<std::string> Colunas(int n) {
  std::vector<std::string> v;
  for (int c = 0; c < n && c < COL_INDICE; ++c) v.push_back(ChaveColuna(c));
  v.push_back("COL_INDICE");
  return v;
}

bool Contem(const std::string& texto, const std::string& parte) { return texto.find(parte) != std::string::npos; }

// The lines of a page whose text holds `parte`.
int ContaLinhas(const Pagina& p, const std::string& parte) {
  int n = 0;
  for (const LinhaDesenhada& l : p) n += Contem(l.texto, parte);
  return n;
}

class ImpressaoGraficaTeste : public RelatorioTeste {
 protected:
  // `n` purchases (the first `pdv1` of PDV00001, the rest PDV00002) of 15/12/2026 listed
  // through "&Listar" with the layout `tela` (and the sort keys).
  // A company of its own for each listing of a test (`empresa`).
  Relatorio& Listado(int n, const std::vector<std::string>& tela, std::array<bool, 5> chaves = {}, int pdv1 = -1,
                     const std::string& empresa = "LOJA0001") {
    std::vector<RegistroLog> registros;
    for (int i = 0; i < n; ++i) registros.push_back(CompraNumerada(pdv1 < 0 || i < pdv1 ? "PDV00001" : "PDV00002", i));
    g_.Grava(empresa, 2026, 12, 15, registros);
    raiz_.Escreve("config/Dalbro.INI", Tela(tela));
    Relatorio& r = NoDiaGerado(empresa);
    r.cb_ident_pdv.texto = "TODOS";
    r.cb_produto.texto = "TODOS";
    r.ListBox2_marcados = chaves;
    EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
    EXPECT_TRUE(HaDadosParaImpressao(r));
    return r;
  }
  DadosCabecalho Dados(const Relatorio& r) { return MontaDadosCabecalho(r, "9.8.7.6", AgoraZelto()); }

  GeradorLogs g_;
  ImpressoraGravada impressora_;
};

}  // namespace

// A pass's slice: pass 1 up to column 13, each later pass its own 12 columns, the last
// the rest of the line; never the line end.
TEST(FatiaDaLinha, Passes) {
  const std::vector<size_t> tres{4, 7};  // columns 13 and 25 start at 4 and 7 (1-based)
  const struct {
    const char* linha;
    std::vector<size_t> inicios;
    int passe;
    const char* fatia;
  } casos[] = {
      {"abcdefghij\r\n", {}, 1, "abcdefghij"},
      {"abcdefghij\r\n", {4}, 1, "abc"},
      {"abcdefghij\r\n", {4}, 2, "defghij"},
      {"abcdefghij", tres, 1, "abc"},
      {"abcdefghij", tres, 2, "def"},
      {"abcdefghij", tres, 3, "ghij"},
      {"abcde", tres, 3, ""},  // a short line has nothing past its end
      {"", {4}, 2, ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(FatiaDaLinha(c.linha, c.inicios, c.passe), c.fatia) << c.linha << " pass " << c.passe;
}

// 2 + 90 rows: 43 rows a page (header on lines 1-8, rows on 9 to 51), the last 4 rows,
// the underline and the totals on page 3; the confirmation counts those 3 pages.
TEST_F(ImpressaoGraficaTeste, GradeDe90LinhasEmTresPaginas) {
  Relatorio& r = Listado(90, Colunas(11));
  ASSERT_EQ(r.Grade.RowCount(), 92);
  EXPECT_EQ(QtdePaginasImpressao(r), 3);
  ASSERT_TRUE(ImprimeRelatorio(r, Dados(r), impressora_));
  ASSERT_EQ(impressora_.trabalhos.size(), 1u) << "12 layout columns: one pass";
  const Trabalho& t = impressora_.trabalhos[0];
  ASSERT_EQ(t.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    const Pagina& pg = t[static_cast<size_t>(p)];
    ASSERT_GE(pg.size(), 8u);
    EXPECT_TRUE(Contem(pg[0].texto, "Relatorios de Transa\xE7\xF5" "es do Zelto  - Versao 9.8.7.6 - pagina [" +
                                         std::to_string(p + 1) + "]"));
    EXPECT_EQ(pg[0].linha, 1);
    EXPECT_EQ(pg[3].texto, "") << "printer mode: an empty line before the headings";
    EXPECT_EQ(pg[8].linha, 9) << "the first row under the 8 header lines";
    EXPECT_EQ(ContaLinhas(pg, "EFETUADA"), p < 2 ? 43 : 4);
  }
  EXPECT_EQ(t[0].back().linha, 51);
  EXPECT_TRUE(Contem(t[2][12].texto, "____")) << "the underline after the last row";
  EXPECT_EQ(t[2][13].texto, r.ListBox_totais[0]) << "then the totals panel, whole";
  EXPECT_EQ(t[2].size(), 13 + r.ListBox_totais.size());
}

// The underline leaves the line counter at 43: the totals follow on the page; at 44 they
// go to a new page with its own header.
TEST_F(ImpressaoGraficaTeste, TotaisNovaPaginaEm44) {
  for (const auto& [linhas, paginas] : {std::pair{33, 1}, std::pair{34, 2}}) {
    SCOPED_TRACE(linhas);
    Relatorio& r = Listado(linhas, Colunas(5), {}, -1, "LOJA00" + std::to_string(linhas));
    impressora_ = {};
    ASSERT_TRUE(ImprimeRelatorio(r, Dados(r), impressora_));
    ASSERT_EQ(impressora_.trabalhos.size(), 1u);
    const Trabalho& t = impressora_.trabalhos[0];
    ASSERT_EQ(static_cast<int>(t.size()), paginas);
    EXPECT_EQ(QtdePaginasImpressao(r), paginas);
    EXPECT_EQ(t.back().back().texto, r.ListBox_totais.back());
    if (paginas == 2) {
      EXPECT_TRUE(Contem(t[1][0].texto, "pagina [2]"));
      EXPECT_EQ(t[1][8].texto, r.ListBox_totais[0]);
      EXPECT_EQ(t[1][8].linha, 9);
    }
  }
}

// 12 layout columns make one pass; 13 two, the second printing column 13 on its own
// pages with their own headers; 28 three, each pass its own 12 columns (the third is not
// the second again).
TEST_F(ImpressaoGraficaTeste, PassesDe12Colunas) {
  for (const auto& [campos, passes] : {std::pair{11, 1}, std::pair{12, 2}, std::pair{27, 3}}) {
    SCOPED_TRACE(campos);
    Relatorio& r = Listado(3, Colunas(campos), {}, -1, "LOJA00" + std::to_string(campos));
    ASSERT_EQ(r.Layout.ColCount, campos + 1);
    impressora_ = {};
    ASSERT_TRUE(ImprimeRelatorio(r, Dados(r), impressora_));
    ASSERT_EQ(static_cast<int>(impressora_.trabalhos.size()), passes);
    EXPECT_EQ(QtdePaginasImpressao(r), passes);
    std::vector<size_t> inicios;
    const std::string linha = LinhaImpressaoGrade(r, 2, inicios);
    for (int p = 0; p < passes; ++p) {
      const Trabalho& t = impressora_.trabalhos[static_cast<size_t>(p)];
      ASSERT_EQ(t.size(), 1u);
      const Pagina& pg = t[0];
      EXPECT_TRUE(Contem(pg[0].texto, "pagina [1]")) << "each pass counts its own pages";
      EXPECT_EQ(pg[8].texto, FatiaDaLinha(linha, inicios, p + 1));
      EXPECT_EQ(ContaLinhas(pg, r.ListBox_totais[0]), p == 0) << "totals in pass 1 only";
    }
    if (passes == 1) {
      EXPECT_EQ(impressora_.trabalhos[0][0][8].texto, linha);
    }
    if (passes == 2) {
      // Column 13 is the hidden index column: pass 2 prints headers over blank rows.
      EXPECT_EQ(impressora_.trabalhos[1][0][5].texto.find_first_not_of(' '), std::string::npos);
      EXPECT_EQ(impressora_.trabalhos[1][0][8].texto.find_first_not_of(' '), std::string::npos);
    }
    if (passes == 3) {
      // Column 13 (COL_TITCOMPLTRN) opens pass 2, in the headings too.
      EXPECT_TRUE(Contem(impressora_.trabalhos[1][0][5].texto, "Tit")) << impressora_.trabalhos[1][0][5].texto;
      EXPECT_FALSE(Contem(impressora_.trabalhos[1][0][5].texto, "Hora"));
      const std::string p2 = impressora_.trabalhos[1][0][5].texto, p3 = impressora_.trabalhos[2][0][5].texto;
      EXPECT_NE(p2, p3);
      // Column 24 is COL_ESTAB, column 26 COL_AUTORIZ.
      EXPECT_TRUE(Contem(p2, "Estabel")) << p2;
      EXPECT_FALSE(Contem(p3, "Estabel")) << p3;
      EXPECT_FALSE(Contem(p2, "Autorizador")) << p2;
      EXPECT_TRUE(Contem(p3, "Autorizador")) << p3;
    }
  }
}

// The sorted file: every break on a page of its own; a break whose "Quantidade" block
// (the underline, then the line) sits at lines 50 and 51 sends its next line to a new
// page. The confirmation's count is the pages printed.
TEST_F(ImpressaoGraficaTeste, OrdenadaQuantidadeNasLinhas50e51) {
  // Break PDV00001: heading at 9, blank at 10, 38 rows on 11-48, blank at 49.
  Relatorio& r = Listado(40, {"COL_HORA", "COL_EMPRESA", "COL_TERMINAL", "COL_AUTORIZ", "COL_VALOR", "COL_ESTADO", "COL_INDICE"},
                         {false, false, true, false}, 38);
  ASSERT_TRUE(ImprimeRelatorio(r, Dados(r), impressora_));
  ASSERT_EQ(impressora_.trabalhos.size(), 1u);
  const Trabalho& t = impressora_.trabalhos[0];
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(QtdePaginasImpressao(r), 3);
  EXPECT_EQ(calcula_qtd_paginas(r), 3);
  const Pagina& p1 = t[0];
  EXPECT_TRUE(Contem(p1[8].texto, "Classificacao por -Pdv :   PDV00001")) << p1[8].texto;
  ASSERT_GE(p1.size(), 2u);
  EXPECT_TRUE(Contem(p1[p1.size() - 2].texto, "____"));
  EXPECT_EQ(p1[p1.size() - 2].linha, 50);
  EXPECT_TRUE(Contem(p1.back().texto, "Quantidade"));
  EXPECT_EQ(p1.back().linha, 51);
  EXPECT_TRUE(Contem(t[1][8].texto, "Todas")) << "the block's next line on a new page";
  EXPECT_EQ(t[1][8].linha, 9);
  EXPECT_TRUE(Contem(t[2][8].texto, "PDV00002")) << "the next break on its own page";
}

// The summary: a page per company block (header of 4 lines, the block from line 5), and
// a line that fails stops the print.
TEST_F(ImpressaoGraficaTeste, ResumoUmaPaginaPorEmpresa) {
  for (const char* empresa : {"LOJA0001", "LOJA0002"})
    g_.Grava(empresa, 2026, 12, 15,
             {RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010000", "101500", empresa)});
  Relatorio& r = NoDiaGerado("TODAS");
  ASSERT_TRUE(r.Resumodevendas1Click());
  r.cb_data_logChange();
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  ASSERT_TRUE(HaDadosParaImpressao(r));
  ASSERT_TRUE(ImprimeRelatorio(r, Dados(r), impressora_));
  ASSERT_EQ(impressora_.trabalhos.size(), 1u);
  const Trabalho& t = impressora_.trabalhos[0];
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(QtdePaginasImpressao(r), 2);
  for (const Pagina& p : t) {
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(p[3].texto, "");
    EXPECT_EQ(p[4].linha, 5);
    EXPECT_EQ(ContaLinhas(p, "Empresa  Instituicao"), 1);
    for (const LinhaDesenhada& l : p) EXPECT_LE(l.texto.size(), 132u);
  }

  ImpressoraGravada falha;
  falha.falhaNaLinha = 6;
  EXPECT_FALSE(ImprimeRelatorio(r, Dados(r), falha));
  EXPECT_EQ(falha.desenhadas, 6) << "nothing after the line that failed";
}

// Control bytes of a field reach the printer as blanks; a printer that cannot begin its
// job prints nothing and says so; an empty grid has nothing to print.
TEST_F(ImpressaoGraficaTeste, ControlesEFalhas) {
  Relatorio& r = Listado(2, Colunas(3));
  r.Grade.Define(2, 0, std::string("A\x1B" "B\r\nC"));
  ASSERT_TRUE(ImprimeRelatorio(r, Dados(r), impressora_));
  const Pagina& p = impressora_.trabalhos.at(0).at(0);
  EXPECT_EQ(p[8].texto.substr(0, 7), " A B  C");
  for (const LinhaDesenhada& l : p)
    for (char c : l.texto) EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << l.texto;

  ImpressoraGravada semTrabalho;
  semTrabalho.falhaAoIniciar = true;
  EXPECT_FALSE(ImprimeRelatorio(r, Dados(r), semTrabalho));

  LimpaStringGrid(r.Grade);
  EXPECT_FALSE(HaDadosParaImpressao(r));
}
