// "Para Impressora" as the operator reaches it, printed to PDF files (one a print job)
// and read back with pdftotext: the confirmed page count is what comes out, passes of
// 12 layout columns, a page per company of the summary, No prints and exports nothing,
// the export follows when CaptArq.ini is there, the cursor comes back on every path.
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "report/log/envio_ftp.h"
#include "report/log/impressao_grafica.h"
#include "report/views/impressora_qt.h"
#include "tests/report/forma_impressao_util.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

namespace fs = std::filesystem;

const std::string kConfirma3 = "Total de p\xE1ginas a imprimir : 3 . Confirma impress\xE3o do relat\xF3rio?";

std::string Tela(int campos) {
  std::string t = "[TELA]\r\n";
  for (int c = 0; c < campos; ++c) t += std::string(ChaveColuna(c)) + "=_\r\n";
  return t + "COL_INDICE=_\r\n[IMPRESSORA]\r\nIMPRESSAO=GRAFICA\r\n";
}

RegistroLog Compra(int i, const std::string& empresa = "LOJA0001") {
  char valor[16], hora[32];
  std::snprintf(valor, sizeof valor, "%012d", 1000 + 137 * i);
  std::snprintf(hora, sizeof hora, "%02d%02d%02d", 8 + i / 60, i % 60, i % 7);
  return RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", valor, hora, empresa);
}

// A PDF's pages as pdftotext reads them (its pages end with a form feed).
std::vector<std::string> Paginas(const fs::path& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
  EXPECT_TRUE(p.waitForFinished(60000));
  const std::string texto = p.readAllStandardOutput().toStdString();
  std::vector<std::string> paginas;
  size_t inicio = 0, ff;
  while ((ff = texto.find('\f', inicio)) != std::string::npos) {
    paginas.push_back(texto.substr(inicio, ff - inicio));
    inicio = ff + 1;
  }
  return paginas;
}

// Whether the PDF's pages are wider than high (pdfinfo's "Page size: W x H pts").
bool Paisagem(const fs::path& pdf) {
  QProcess p;
  p.start("pdfinfo", {QString::fromStdString(pdf.string())});
  EXPECT_TRUE(p.waitForFinished(60000));
  const std::string info = p.readAllStandardOutput().toStdString();
  double largura = 0, altura = 0;
  const size_t i = info.find("Page size:");
  EXPECT_NE(i, std::string::npos) << info;
  EXPECT_EQ(std::sscanf(info.c_str() + i, "Page size: %lf x %lf", &largura, &altura), 2) << info;
  return largura > altura;
}

int Conta(const std::string& texto, const std::string& parte) {
  int n = 0;
  for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

class ImpressaoForma : public FormaRelatorioTeste {
 protected:
  void SetUp() override {
    FormaRelatorioTeste::SetUp();
    pdf_ = raiz_.raiz() + "/pdf";
    fs::create_directories(pdf_);
    setenv(kVariavelImpressoraPdf, pdf_.c_str(), 1);
    lst_ = raiz_.raiz() + "/lst";
    fs::create_directories(lst_);
  }
  void TearDown() override {
    unsetenv(kVariavelImpressoraPdf);
    FormaRelatorioTeste::TearDown();
  }

  // Today's `n` purchases listed with `campos` fields and the index column.
  QAction* Listado(int n, int campos = 11) {
    std::vector<RegistroLog> registros;
    for (int i = 0; i < n; ++i) registros.push_back(Compra(i));
    g_.Grava("LOJA0001", 2026, 12, 17, registros);
    raiz_.Escreve("config/Dalbro.INI", Tela(campos));
    Hoje(2026, 12, 17);
    Abre();
    return AtivoAposListar("Impressora1");
  }
  void Confirma(const std::string& texto, RespostaDialogo resposta) {
    dialogos_.Espera(kTituloMensagens, texto, IconeDialogo::Nenhum, BotoesDialogo::SimNao, resposta);
  }
  // The PDF files written, in job order.
  std::vector<fs::path> Pdfs() const {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(pdf_)) v.push_back(e.path());
    std::sort(v.begin(), v.end());
    return v;
  }
  std::string pdf_;
};

}  // namespace

// 2 + 90 rows: the confirmation says 3, and 3 pages of 43, 43 and 4 rows come out, the
// totals on the last; no export without CaptArq.ini.
TEST_F(ImpressaoForma, NoventaLinhasEmTresPaginas) {
  QAction* imprime = Listado(90);
  ASSERT_NE(imprime, nullptr);
  Confirma(kConfirma3, RespostaDialogo::Sim);
  FechaSemEscolher();
  imprime->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_FALSE(QGuiApplication::overrideCursor()) << "the cursor is back";
  const auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pdfs[0].filename(), "impressao_001.pdf");
  const auto paginas = Paginas(pdfs[0]);
  ASSERT_EQ(paginas.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(Conta(paginas[static_cast<size_t>(p)], "EFETUADA"), p < 2 ? 43 : 4) << paginas[static_cast<size_t>(p)];
    EXPECT_EQ(Conta(paginas[static_cast<size_t>(p)], "pagina [" + std::to_string(p + 1) + "]"), 1);
  }
  EXPECT_EQ(Conta(paginas[2], "VENDAS VALIDAS"), 1) << paginas[2];
  EXPECT_TRUE(fs::is_empty(lst_)) << "no CaptArq.ini: no report file";
}

// 34 rows leave the line counter at 44 after the underline: the totals go to page 2,
// under a page header of their own, and the confirmation counts that page.
TEST_F(ImpressaoForma, TotaisNaPaginaSeguinteEm44) {
  QAction* imprime = Listado(34, 5);
  ASSERT_NE(imprime, nullptr);
  Confirma("Total de p\xE1ginas a imprimir : 2 . Confirma impress\xE3o do relat\xF3rio?", RespostaDialogo::Sim);
  FechaSemEscolher();
  imprime->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  const auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  const auto paginas = Paginas(pdfs[0]);
  ASSERT_EQ(paginas.size(), 2u);
  EXPECT_EQ(Conta(paginas[0], "HiperCard"), 34) << paginas[0];
  EXPECT_EQ(Conta(paginas[0], "VENDAS VALIDAS"), 0) << paginas[0];
  EXPECT_EQ(Conta(paginas[1], "pagina [2]"), 1) << paginas[1];
  EXPECT_EQ(Conta(paginas[1], "HiperCard"), 0) << paginas[1];
  EXPECT_EQ(Conta(paginas[1], "VENDAS VALIDAS"), 1) << paginas[1];
}

// 12 layout columns print in one job; 13 in two, the second holding column 13 (here the
// hidden index column: blank) under page headers of its own, without the totals.
TEST_F(ImpressaoForma, TrezeColunasEmDoisTrabalhos) {
  for (const auto& [campos, passes] : {std::pair{11, 1}, std::pair{12, 2}}) {
    SCOPED_TRACE(campos);
    for (const auto& p : Pdfs()) fs::remove(p);
    QAction* imprime = Listado(2, campos);
    ASSERT_NE(imprime, nullptr);
    Confirma("Total de p\xE1ginas a imprimir : " + std::to_string(passes) +
                 " . Confirma impress\xE3o do relat\xF3rio?",
             RespostaDialogo::Sim);
    FechaSemEscolher();
    imprime->trigger();
    EXPECT_TRUE(dialogos_.TodasMostradas());
    const auto pdfs = Pdfs();
    ASSERT_EQ(static_cast<int>(pdfs.size()), passes);
    const auto primeiro = Paginas(pdfs[0]);
    ASSERT_EQ(primeiro.size(), 1u);
    EXPECT_EQ(Conta(primeiro[0], "Hora"), 1);
    EXPECT_EQ(Conta(primeiro[0], "Tit"), 0) << primeiro[0];
    if (passes == 2) {
      const auto segundo = Paginas(pdfs[1]);
      ASSERT_EQ(segundo.size(), 1u);
      EXPECT_EQ(Conta(segundo[0], "pagina [1]"), 1);
      EXPECT_EQ(Conta(segundo[0], "Hora"), 0) << segundo[0];
      EXPECT_EQ(Conta(segundo[0], "EFETUADA"), 0) << segundo[0];
      EXPECT_EQ(Conta(segundo[0], "VENDAS VALIDAS"), 0) << "the totals in pass 1 only";
    }
    forma_.reset();
  }
}

// The summary of two companies: a page each, then "Impressão concluída.".
TEST_F(ImpressaoForma, ResumoUmaPaginaPorEmpresa) {
  for (const char* empresa : {"LOJA0001", "LOJA0002"}) g_.Grava(empresa, 2026, 12, 17, {Compra(1, empresa)});
  Hoje(2026, 12, 17);
  Abre();
  forma_->menuBar()->findChild<QAction*>("Resumodevendas1")->trigger();
  auto* empresa = Filho<QComboBox>("cb_cod_empresa");
  empresa->setCurrentIndex(empresa->findText("TODAS"));
  Lista();
  Confirma("Total de p\xE1ginas a imprimir : 2 . Confirma impress\xE3o do relat\xF3rio?", RespostaDialogo::Sim);
  dialogos_.Espera(kTituloMensagens, kImpressaoConcluida, IconeDialogo::Nenhum, BotoesDialogo::Ok,
                   RespostaDialogo::Ok);
  FechaSemEscolher();
  forma_->menuBar()->findChild<QAction*>("Impressora1")->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  const auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  const auto paginas = Paginas(pdfs[0]);
  ASSERT_EQ(paginas.size(), 2u);
  // pdftotext lays the blanks out anew: the heading "Empresa  Instituicao" by its word.
  for (int i = 0; i < 2; ++i) {
    const std::string& p = paginas[static_cast<size_t>(i)];
    EXPECT_EQ(Conta(p, "Instituicao"), 1) << p;
    EXPECT_EQ(Conta(p, i == 0 ? "LOJA0001" : "LOJA0002"), 1) << p;
  }
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// No: nothing printed and no export, though CaptArq.ini is there. Yes: printed, then
// "Para Arquivo" with its upload (a port that is no port: its box, nothing sent).
TEST_F(ImpressaoForma, NaoNadaSimImprimeEExporta) {
  raiz_.Escreve("config/CaptArq.ini",
                "[Geral]\r\nEnderecoIp=127.0.0.1\r\nPorta=abc\r\nUsuario=U\r\nSenha=P\r\nExtensao=txt\r\n");
  QAction* imprime = Listado(90);
  ASSERT_NE(imprime, nullptr);
  Confirma(kConfirma3, RespostaDialogo::Nao);
  imprime->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_TRUE(Pdfs().empty());
  EXPECT_TRUE(fs::is_empty(lst_));
  EXPECT_FALSE(QGuiApplication::overrideCursor());

  Confirma(kConfirma3, RespostaDialogo::Sim);
  dialogos_.Espera(kTituloMensagens, std::string(MsgNaoConectouFtp), IconeDialogo::Informacao, BotoesDialogo::Ok,
                   RespostaDialogo::Ok);
  FechaSemEscolher();
  imprime->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_EQ(Pdfs().size(), 1u);
  EXPECT_TRUE(fs::exists(lst_ + "/LOG_1217.PRN"));
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// The orientation chosen goes to the printer and holds: landscape, then portrait, then
// the form closed without a choice keeps portrait.
TEST_F(ImpressaoForma, OrientacaoEscolhidaMantida) {
  QAction* imprime = Listado(2);
  ASSERT_NE(imprime, nullptr);
  const std::string confirma = "Total de p\xE1ginas a imprimir : 1 . Confirma impress\xE3o do relat\xF3rio?";
  const struct {
    void (*resposta)();
    bool paisagem;
  } passos[] = {{EscolhePaisagem, true}, {EscolheRetrato, false}, {FechaSemEscolher, false}};
  for (const auto& passo : passos) {
    Confirma(confirma, RespostaDialogo::Sim);
    passo.resposta();
    imprime->trigger();
    EXPECT_TRUE(dialogos_.TodasMostradas());
    ASSERT_FALSE(Pdfs().empty());
    EXPECT_EQ(Paisagem(Pdfs().back()), passo.paisagem) << Pdfs().back();
  }
  EXPECT_EQ(Pdfs().size(), 3u);
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}
