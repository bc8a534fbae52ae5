// "Para Impressora Matricial" in the engine: the raw stream read back from the written
// pages (form feeds between pages, lines cut at 255, no control byte of a field), and the
// printer's queue program fed with it: a fake `lp` first on the search path takes the
// arguments and the text, and its failure is told.
#include "report/log/impressao_matricial.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qt_comum/executor_programas_sistema.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/report/relatorio_util.h"

namespace {

constexpr char kVersao[] = "9.8.7.6";
const std::string kPrimeiraDoCabecalho = "Relatorios de Transa\xE7\xF5" "es do Zelto  - Versao ";

std::vector<std::string> Linhas(const std::string& texto) {
  std::vector<std::string> v;
  for (size_t i = 0; i < texto.size();) {
    const size_t fim = texto.find("\r\n", i);
    if (fim == std::string::npos) {
      v.push_back(texto.substr(i));
      break;
    }
    v.push_back(texto.substr(i, fim - i));
    i = fim + 2;
  }
  return v;
}

size_t Conta(const std::string& texto, const std::string& parte) {
  size_t n = 0;
  for (size_t i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
  return n;
}

// Read back: lines to CR LF whatever their end, cut at 255, control bytes blank, a form
// feed before each later "Relat" line.
TEST(TextoMatricial, LinhasDoArquivo) {
  const std::string longa(300, 'x');
  struct Caso {
    const char* caso;
    std::string arquivo, texto;
  } casos[] = {
      {"empty file", "", ""},
      {"first line a header: no form feed", "Relatorios 1\r\nlinha\r\n", "Relatorios 1\r\nlinha\r\n"},
      {"later headers: one form feed each", "Relat 1\r\na\r\nRelat 2\r\nRelat 3\r\n",
       "Relat 1\r\na\r\n\fRelat 2\r\n\fRelat 3\r\n"},
      {"\"Relat\" only at the start", "a\r\n Relat\r\nrelat\r\nRela\r\n", "a\r\n Relat\r\nrelat\r\nRela\r\n"},
      {"summary without a header first", "a\r\nRelat\r\n", "a\r\n\fRelat\r\n"},
      {"LF ends and a last line without one", "a\nb\r\nc", "a\r\nb\r\nc\r\n"},
      {"cut at 255", longa + "\r\n" + longa, longa.substr(0, 255) + "\r\n" + longa.substr(0, 255) + "\r\n"},
      {"control bytes blank", std::string("a\x1B" "E\tb\x7F\0c\rd\r\n", 12), std::string("a E b  c d\r\n")},
      {"CP1252 kept", "Transa\xE7\xF5" "es\r\n", "Transa\xE7\xF5" "es\r\n"},
  };
  for (const Caso& c : casos) EXPECT_EQ(TextoMatricial(c.arquivo), c.texto) << c.caso;
}

class ImpressaoMatricial : public RelatorioTeste {
 protected:
  // A grid of `linhas` rows (one column, no layout key: the cell as it is; the lines as
  // wide as the title `titulo`) and two totals lines, on the day 15/12/2026.
  Relatorio& Grade(int linhas, const PoliticaEdicao& edicao = kEdicaoQuorvin, const std::string& titulo = "Coluna") {
    Relatorio& r = Novo(edicao);
    std::filesystem::create_directories(raiz_.raiz() + "/lst");
    r.cb_data_log.texto = "15/12/2026";
    r.cb_cod_empresa.texto = "TODAS";
    r.cb_ident_pdv.texto = "TODOS";
    r.cb_produto.texto = "TODOS";
    r.NumeroLoja = "12345";
    r.Layout.coluna.fill(-1);
    r.Grade.ColCount = 1;
    r.Grade.LarguraLinha = 1;
    r.Grade.Limpa();
    r.Grade.Define(0, 0, titulo);
    for (int i = 0; i < linhas; ++i) r.Grade.Define(r.Grade.NovaLinha(), 0, "linha " + std::to_string(i));
    r.ListBox_totais = {"Total 1", "Total 2"};
    return r;
  }
  // The printout's raw stream.
  std::string Imprime(Relatorio& r) {
    std::string caminho, texto;
    EXPECT_TRUE(imprime_matricial(r, "", kVersao, caminho));
    EXPECT_EQ(caminho, raiz_.raiz() + "/lst/" + (r.TipoRelatorio == 9 ? "RSM_1215.PRN" : "LOG_1215.PRN"));
    EXPECT_TRUE(LeTextoMatricial(r, caminho, texto));
    return texto;
  }
};

// A listing of two pages: one form feed, right before the second page's header; a row
// wider than 255 characters cut there (the file keeps it whole); a field's control bytes
// arrive as blanks.
TEST_F(ImpressaoMatricial, ListagemDeDuasPaginas) {
  Relatorio& r = Grade(70, kEdicaoQuorvin, std::string(300, 'T'));
  const std::string larga = "inicio" + std::string(290, '-') + "fim";
  r.Grade.Define(5, 0, larga);
  r.Grade.Define(6, 0, std::string("esc\x1B" "E\r\nfim"));
  const std::string texto = Imprime(r);

  EXPECT_EQ(Conta(texto, "\f"), 1u);
  EXPECT_EQ(Conta(texto, kPrimeiraDoCabecalho), 2u);
  EXPECT_EQ(texto.find(kPrimeiraDoCabecalho), 0u);
  EXPECT_EQ(texto.find('\f'), texto.find(kPrimeiraDoCabecalho, 1) - 1);
  EXPECT_NE(texto.find("\r\n linha 51 "), std::string::npos);
  EXPECT_LT(texto.find("\r\n linha 51 "), texto.find('\f')) << "52 rows on the first page";
  EXPECT_GT(texto.find("\r\n linha 52 "), texto.find('\f'));

  const std::vector<std::string> linhas = Linhas(texto);
  for (const std::string& l : linhas) EXPECT_LE(l.size(), 255u) << l;
  const std::string cortada = (" " + larga).substr(0, 255);
  EXPECT_NE(std::find(linhas.begin(), linhas.end(), cortada), linhas.end());
  EXPECT_NE(LeArquivo(raiz_.raiz() + "/lst/LOG_1215.PRN").find(" " + larga + " "), std::string::npos)
      << "the file keeps the whole line";
  EXPECT_NE(texto.find("\r\n esc E  fim"), std::string::npos);
  EXPECT_EQ(texto.find('\x1B'), std::string::npos);
  // The only control bytes: the line ends and the one form feed.
  size_t controles = 0;
  for (unsigned char c : texto) controles += (c < 0x20 && c != '\r' && c != '\n') || c == 0x7F;
  EXPECT_EQ(controles, 1u);
}

// The output file cannot be read back (gone meanwhile): its box, nothing to print.
TEST_F(ImpressaoMatricial, ArquivoQueNaoSeLe) {
  Relatorio& r = Grade(1);
  const std::string caminho = raiz_.raiz() + "/lst/LOG_1215.PRN";
  dialogos_.Espera(kTituloMensagens, "Erro ao abrir arquivo [" + caminho + "].", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  std::string texto;
  EXPECT_FALSE(LeTextoMatricial(r, caminho, texto));
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

// The queue program is found on the search path as the shell would find it: a fake `lp`
// in front of the real one writes its arguments and its input beside itself, and ends
// with the status the test gives.
class FilaMatricial : public RelatorioTeste {
 protected:
  void SetUp() override {
    RelatorioTeste::SetUp();
    bin_ = raiz_.base() + "/lp_falso";
    std::filesystem::create_directories(bin_);
  }
  void LpFalso(int status) {
    const std::string lp = bin_ + "/lp";
    std::ofstream(lp, std::ios::trunc) << "#!/bin/sh\n"
                                          "d=$(dirname \"$0\")\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/argumentos\"\n"
                                          "cat > \"$d/entrada\"\n"
                                          "exit " << status << "\n";
    chmod(lp.c_str(), 0755);
  }
  ExecutorProgramasSistema Executor() const {
    const char* path = std::getenv("PATH");
    return ExecutorProgramasSistema(bin_ + ":" + (path ? path : "/usr/bin:/bin"));
  }
  std::string bin_;
};

TEST_F(FilaMatricial, LpRecebeArgumentosETexto) {
  LpFalso(0);
  Relatorio& r = Novo();
  ExecutorProgramasSistema executor = Executor();
  const std::string texto = "Relat 1\r\nTransa\xE7\xE3o\r\n\fRelat 2\r\n" + std::string(100000, 'x') + "\r\n";
  EXPECT_TRUE(EnviaTextoMatricial(r, executor, "matricial_1", texto));
  EXPECT_EQ(LeArquivo(bin_ + "/argumentos"), "-o\nraw\n-d\nmatricial_1\n");
  EXPECT_EQ(LeArquivo(bin_ + "/entrada"), texto);
  // No queue known: lp's own default destination.
  EXPECT_TRUE(EnviaTextoMatricial(r, executor, "", "a\r\n"));
  EXPECT_EQ(LeArquivo(bin_ + "/argumentos"), "-o\nraw\n");
}

// The queue refuses the job (exit status 1) or there is no queue program: a box with the
// edition's caption says the printing failed.
TEST_F(FilaMatricial, FalhaDoLpEhAvisada) {
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    Relatorio& r = Novo(*ed);
    LpFalso(1);
    ExecutorProgramasSistema executor = Executor();
    dialogos_.Espera(ed->tituloMensagens, "Erro ao imprimir na impressora matricial [fila].", IconeDialogo::Erro,
                     BotoesDialogo::Ok, RespostaDialogo::Ok);
    EXPECT_FALSE(EnviaTextoMatricial(r, executor, "fila", "a\r\n"));
    EXPECT_EQ(LeArquivo(bin_ + "/entrada"), "a\r\n") << "it had the text";
    std::filesystem::remove(bin_ + "/lp");
    ExecutorProgramasSistema semLp(bin_);
    dialogos_.Espera(ed->tituloMensagens, "Erro ao imprimir na impressora matricial.", IconeDialogo::Erro,
                     BotoesDialogo::Ok, RespostaDialogo::Ok);
    EXPECT_FALSE(EnviaTextoMatricial(r, semLp, "", "a\r\n"));
    EXPECT_TRUE(dialogos_.TodasMostradas());
  }
}

}  // namespace
