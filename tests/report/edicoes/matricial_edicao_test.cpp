// Both editions' dot-matrix pages on the same screens: where the listing and the summary
// begin a page, and where the listing's totals go.
#include <gtest/gtest.h>

#include <filesystem>

#include "report/log/impressao_matricial.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/report/relatorio_util.h"

namespace {

// Prints the same made-up screens under both editions and judges the paging from the text read
// back. The fixture fills a listing grid or a summary list, Imprime prints it and reads the file,
// and the test counts page headers and rows. This text, found once in each page header, stands for
// a page. Its literal is split after \xF5 because the e that follows would be read as another hex
// digit.
const std::string kPrimeiraDoCabecalho = "Relatorios de Transa\xE7\xF5" "es do Zelto  - Versao ";

size_t Conta(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
  return n;
}

struct CasoEdicao {
  const char* caso;
  size_t quorvin, dalbro;
};

class MatricialEdicao : public RelatorioTeste {
 protected:
  Relatorio& Tela(const PoliticaEdicao& edicao) {
    Relatorio& r = Novo(edicao);
    std::filesystem::create_directories(raiz_.raiz() + "/lst");
    r.cb_data_log.texto = "15/12/2026";
    r.cb_cod_empresa.texto = "TODAS";
    r.cb_ident_pdv.texto = "TODOS";
    r.cb_produto.texto = "TODOS";
    return r;
  }
  // A grid listing of `linhas` rows in one column and two totals lines.
  Relatorio& Listagem(const PoliticaEdicao& edicao, int linhas) {
    Relatorio& r = Tela(edicao);
    // No report column keeps a place in the grid, whose single column is filled by hand below.
    r.Layout.coluna.fill(-1);
    r.Grade.ColCount = 1;
    r.Grade.LarguraLinha = 1;
    r.Grade.Limpa();
    r.Grade.Define(0, 0, "Coluna");
    for (int i = 0; i < linhas; ++i) r.Grade.Define(r.Grade.NovaLinha(), 0, "linha" + std::to_string(i));
    r.ListBox_totais = {"Total 1", "Total 2"};
    return r;
  }
  // A summary of `empresas` company blocks, each a heading and `linhas` - 1 lines.
  Relatorio& Resumo(const PoliticaEdicao& edicao, int empresas, int linhas) {
    Relatorio& r = Tela(edicao);
    r.TipoRelatorio = 9;
    for (int e = 0; e < empresas; ++e) {
      r.ListBox_RESUMO.push_back("Empresa  Instituicao  LOJA000" + std::to_string(e + 1));
      for (int i = 1; i < linhas; ++i) r.ListBox_RESUMO.push_back("  resumo " + std::to_string(i));
    }
    return r;
  }
  std::string Imprime(Relatorio& r) {
    std::string caminho, texto;
    EXPECT_TRUE(imprime_matricial(r, "", "1.0", caminho));
    EXPECT_TRUE(LeTextoMatricial(r, caminho, texto));
    // Three headers need two form feeds. With no header at all the unsigned subtraction wraps to a
    // huge number, so an empty print fails here too.
    EXPECT_EQ(Conta(texto, "\f"), Conta(texto, kPrimeiraDoCabecalho) - 1) << "a form feed between pages";
    return texto;
  }
};

TEST_F(MatricialEdicao, PaginasDaListagemEDoResumo) {
  // The test picks these by index, so their order matters. Quorvin's 52 and 35 rows make up the
  // 87; Dalbro's first page takes 47, which leaves 40 for the second and only the totals for the
  // third.
  const CasoEdicao casos[] = {
      {"listing of 87 rows: pages", 2, 3},
      {"rows on its first page", 52, 47},
      {"rows on its last page (the totals alone in Dalbro)", 35, 0},
      {"summary of one company, 200 lines: headers", 4, 1},
      {"summary of two companies of 10 lines: headers", 2, 2},
  };
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    auto confere = [&](const CasoEdicao& c, size_t medido) {
      EXPECT_EQ(medido, dalbro ? c.dalbro : c.quorvin) << c.caso << (dalbro ? " (Dalbro)" : " (Quorvin)");
    };

    const std::string listagem = Imprime(Listagem(*ed, 87));
    // The listing has to break at least once: substr throws when the last break is npos.
    const size_t primeiraQuebra = listagem.find('\f'), ultimaQuebra = listagem.rfind('\f');
    confere(casos[0], Conta(listagem, kPrimeiraDoCabecalho));
    // The line end in the pattern ties each match to the start of a printed line.
    confere(casos[1], Conta(listagem.substr(0, primeiraQuebra), "\r\n linha"));
    const std::string ultima = listagem.substr(ultimaQuebra);
    confere(casos[2], Conta(ultima, "\r\n linha"));
    EXPECT_NE(ultima.find("Total 1"), std::string::npos);

    const std::string umaEmpresa = Imprime(Resumo(*ed, 1, 200));
    confere(casos[3], Conta(umaEmpresa, kPrimeiraDoCabecalho));
    EXPECT_EQ(umaEmpresa.find(kPrimeiraDoCabecalho), 0u) << "the header at the top";
    // Ten lines are far from filling a page, so the second header comes from the change of
    // company, in both editions.
    confere(casos[4], Conta(Imprime(Resumo(*ed, 2, 10)), kPrimeiraDoCabecalho));
  }
}

}  // namespace
