// The instalment report in pages and text lines, and its text export: the file compared
// byte for byte with tests/report/dados/parcelas.prn (ZELTO_GRAVA_DADOS=1 writes it
// again; read the difference before keeping it), the same file twice, the empty report,
// where the file goes and what a failure leaves.
#include "report/log/exporta_parcelas.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/report/relatorio_util.h"

namespace {

namespace fs = std::filesystem;

TabelaGrade GradeDe(const std::vector<std::vector<std::string>>& linhas) {
  TabelaGrade g = NovaGradeParcelas();
  for (const auto& x : linhas) {
    const int l = g.NovaLinha();
    for (int c = 0; c < kColunasParcelas; ++c) g.Define(l, c, x[static_cast<size_t>(c)]);
  }
  return g;
}

// Two companies; the second's first product runs over a page.
TabelaGrade GradeDeDuasPaginas() {
  std::vector<std::vector<std::string>> linhas = {
      {"00000001", "Cielo", "04", "10 vezes", "1", "8,00"},
      {"00000001", "HiperCard", "04", "03 vezes", "4", "99.999,99"},
      {"00000001", "HiperCard", "05", "03 vezes", "1", "0,01"}};
  for (int i = 2; i < 36; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "%02d vezes", i);
    linhas.push_back({"00000002", "MASTERCARD CREDITO PARCELADO 30", "05", n, std::to_string(i), "1.000,00"});
  }
  linhas.push_back({"00000002", "VISA", "04", "100 vezes", "1", "12.345.678,90"});
  return GradeDe(linhas);
}

class ExportaParcelas : public RelatorioTeste {
 protected:
  Relatorio& Pronto(const TabelaGrade& grade) {
    Relatorio& r = Novo();
    fs::create_directories(raiz_.raiz() + "/lst");
    r.grade_parcelas = grade;
    r.cb_data_log.texto = "15/12/2026";
    return r;
  }
  static std::vector<std::string> Linhas(const std::string& bytes) {
    std::vector<std::string> v;
    size_t i = 0;
    while (i < bytes.size()) {
      const size_t f = bytes.find("\r\n", i);
      if (f == std::string::npos) {
        v.push_back(bytes.substr(i) + "<sem fim de linha>");
        break;
      }
      v.push_back(bytes.substr(i, f - i));
      i = f + 2;
    }
    return v;
  }
};

}  // namespace

TEST(PaginasParcelas, GruposEPaginas) {
  auto banda = [](TipoBandaParcelas t) {
    BandaParcelas b;
    b.tipo = t;
    return b;
  };
  const BandaParcelas cab = banda(TipoBandaParcelas::Cabecalho), det = banda(TipoBandaParcelas::Detalhe),
                      tot = banda(TipoBandaParcelas::Total);
  // A layout as a string: C heading, D detail, T total, '.' the empty line; '|' a new page.
  auto desenho = [](const std::vector<PaginaParcelas>& paginas) {
    std::string s;
    for (size_t p = 0; p < paginas.size(); ++p) {
      if (p > 0) s += '|';
      for (const LinhaPaginaParcelas& l : paginas[p])
        s += l.banda == nullptr ? '.'
             : l.banda->tipo == TipoBandaParcelas::Cabecalho ? 'C'
             : l.banda->tipo == TipoBandaParcelas::Detalhe  ? 'D'
                                                             : 'T';
    }
    return s;
  };
  auto grupo = [&](std::vector<BandaParcelas>& v, int detalhes) {
    v.push_back(cab);
    v.insert(v.end(), static_cast<size_t>(detalhes), det);
    v.push_back(tot);
  };
  EXPECT_EQ(desenho(PaginasParcelas({})), "") << "an empty report has its first page";
  EXPECT_EQ(PaginasParcelas({}).size(), 1u);
  std::vector<BandaParcelas> dois;
  grupo(dois, 2);
  grupo(dois, 1);
  EXPECT_EQ(desenho(PaginasParcelas(dois)), "CDDT.CDT");

  // 35 lines, then a heading whose empty line would not fit: it opens the next page.
  std::vector<BandaParcelas> cheio;
  grupo(cheio, 33);
  grupo(cheio, 1);
  EXPECT_EQ(desenho(PaginasParcelas(cheio)), "C" + std::string(33, 'D') + "T|CDT");
  // A group longer than a page goes on over the next.
  std::vector<BandaParcelas> longo;
  grupo(longo, kLinhasPaginaParcelas);
  EXPECT_EQ(desenho(PaginasParcelas(longo)), "C" + std::string(35, 'D') + "|DT");
}

TEST_F(ExportaParcelas, ArquivoComoOGabaritoDuasVezesIgual) {
  Hoje(2026, 12, 17);
  Relatorio& r = Pronto(GradeDeDuasPaginas());
  std::string caminho;
  ASSERT_TRUE(ExportaResumoParcelas(r, caminho));
  EXPECT_EQ(caminho, raiz_.raiz() + "/lst/Log_1215.prn");
  const std::string primeira = LeArquivo(caminho);
  const std::string gabarito = std::string(ZELTO_SOURCE_DIR) + "/tests/report/dados/parcelas.prn";
  if (std::getenv("ZELTO_GRAVA_DADOS") != nullptr) std::ofstream(gabarito, std::ios::binary) << primeira;
  EXPECT_EQ(primeira, LeArquivo(gabarito));

  struct stat st {};
  ASSERT_EQ(::stat(caminho.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string outro;
  ASSERT_TRUE(ExportaResumoParcelas(r, outro));
  EXPECT_EQ(outro, caminho);
  EXPECT_EQ(LeArquivo(caminho), primeira) << "the report run again writes the same file";
  // Nothing else in lst (no temporary file left), and the export itself shows no box.
  EXPECT_EQ(std::distance(fs::directory_iterator(raiz_.raiz() + "/lst"), fs::directory_iterator()), 1);
  EXPECT_TRUE(dialogos_.mostradas().empty());

  // Page after page: each page begins with its heading, numbered.
  const std::vector<std::string> l = Linhas(primeira);
  std::vector<size_t> titulos;
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].starts_with(kTituloResumoParcelas)) titulos.push_back(i);
  ASSERT_EQ(titulos.size(), 2u);
  EXPECT_EQ(titulos[1], static_cast<size_t>(kLinhasCabecalhoParcelas + kLinhasPaginaParcelas));
  EXPECT_TRUE(l[titulos[1]].ends_with("P\xE1g.: 2"));
  EXPECT_EQ(l.back(), std::string(kColTotalParcelas, ' ') + "Total" + std::string(9, ' ') + "1" +
                          std::string(kLarguraParcelas - kColQtdeParcelas - 1 - 13, ' ') + "12.345.678,90");
}

// A listing that found no instalment purchase leaves one empty row: the page heading and
// one group line with no company and product, no detail, no total.
TEST_F(ExportaParcelas, RelatorioVazio) {
  Hoje(2026, 12, 17);
  Relatorio& r = Pronto(NovaGradeParcelas());
  std::string caminho;
  ASSERT_TRUE(ExportaResumoParcelas(r, caminho));
  const std::vector<std::string> l = Linhas(LeArquivo(caminho));
  const std::vector<std::string> esperadas = {
      "Relat\xF3rio do Zelto - Resumo de Transa\xE7\xF5" "es Parceladas" + std::string(41, ' ') + "P\xE1g.: 1",
      "Data do Movimento : 15/12/2026" + std::string(54, ' ') + "Data: 17/12/2026",
      "",
      "Empresa" + std::string(11, ' ') + "Institui\xE7\xE3o" + std::string(21, ' ') + "Tipo Trn  No. Parcelas" +
          std::string(2, ' ') + "Quantidades" + std::string(10, ' ') + "Valor",
      std::string(kLarguraParcelas, '-'),
      ""};
  EXPECT_EQ(l, esperadas);
}

TEST_F(ExportaParcelas, OndeVaiOArquivoEOQueUmaFalhaDeixa) {
  Relatorio& r = Pronto(GradeDeDuasPaginas());
  std::string caminho;
  // The listing's report file of the day under another case is the same file.
  std::ofstream(raiz_.raiz() + "/lst/LOG_1215.PRN") << "antigo";
  ASSERT_TRUE(ExportaResumoParcelas(r, caminho));
  EXPECT_EQ(caminho, raiz_.raiz() + "/lst/LOG_1215.PRN");
  EXPECT_NE(LeArquivo(caminho), "antigo");

  // No lst directory: false, no file, nothing shown.
  fs::remove_all(raiz_.raiz() + "/lst");
  EXPECT_FALSE(ExportaResumoParcelas(r, caminho));
  EXPECT_FALSE(fs::exists(raiz_.raiz() + "/lst"));
  EXPECT_TRUE(dialogos_.mostradas().empty());

  // A base directory deeper than 200 characters: the path is never cut.
  const std::string fundo = raiz_.raiz() + "/" + std::string(120, 'a') + "/" + std::string(120, 'b') + "/";
  fs::create_directories(fundo + "lst");
  r.DiretorioBase = fundo;
  r.cb_data_log.texto = "01/02/2027";
  ASSERT_TRUE(ExportaResumoParcelas(r, caminho));
  EXPECT_EQ(caminho, fundo + "lst/Log_0201.prn");
  EXPECT_GT(caminho.size(), 200u);
  EXPECT_TRUE(fs::exists(caminho));

  // A name that does not fit the file system fails whole, as a missing directory does.
  r.DiretorioBase = fundo + std::string(300, 'c') + "/";
  EXPECT_FALSE(ExportaResumoParcelas(r, caminho));
  EXPECT_EQ(std::distance(fs::directory_iterator(fundo + "lst"), fs::directory_iterator()), 1);
}
