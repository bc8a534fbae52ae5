// "Para Impressora Matricial" as the operator reaches it: inactive until a listing, then
// the page-layout form, and the report's raw text on the dot-matrix queue's input (a fake
// `lp` first on the search path); a queue that refuses it is told and nothing follows;
// with CaptArq.ini "Para Arquivo" follows the printing.
#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qt_comum/executor_programas_sistema.h"
#include "report/log/envio_ftp.h"
#include "report/log/impressao_matricial.h"
#include "tests/report/forma_impressao_util.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

class ImpressaoMatricialForma : public FormaRelatorioTeste {
 protected:
  // Today's log of LOJA0001 listed; the item active.
  QAction* Listado() {
    VendaDeHoje();
    Tf_relat& f = Abre();
    f.DefineFilaMatricial([] { return std::string("matricial_1"); });
    return AtivoAposListar("MatricialItem");
  }
  // A fake `lp` (writes its arguments and its input beside itself, ends with `status`)
  // first on the real program starter's search path.
  void LpFalso(int status) {
    bin_ = raiz_.base() + "/lp_falso";
    std::filesystem::create_directories(bin_);
    const std::string lp = bin_ + "/lp";
    std::ofstream(lp, std::ios::trunc) << "#!/bin/sh\n"
                                          "d=$(dirname \"$0\")\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/argumentos\"\n"
                                          "cat > \"$d/entrada\"\n"
                                          "exit " << status << "\n";
    chmod(lp.c_str(), 0755);
    const char* path = std::getenv("PATH");
    sistema_ = std::make_unique<ExecutorProgramasSistema>(bin_ + ":" + (path ? path : "/usr/bin:/bin"));
    executor_.repassa = sistema_.get();
  }
  TfrmFormaImpressao* FormaImpressao() { return forma_->findChild<TfrmFormaImpressao*>("frmFormaImpressao"); }

  std::string bin_;
  std::unique_ptr<ExecutorProgramasSistema> sistema_;
};

}  // namespace

TEST_F(ImpressaoMatricialForma, ImprimeNaFilaDoLp) {
  QAction* matricial = Listado();
  ASSERT_NE(matricial, nullptr);
  LpFalso(0);
  EscolhePaisagem();
  matricial->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_TRUE(FormaImpressao()->Paisagem());
  EXPECT_FALSE(QGuiApplication::overrideCursor()) << "the cursor is back";

  const std::string arquivo = LeArquivo(lst_ + "/LOG_1217.PRN");
  EXPECT_EQ(LeArquivo(bin_ + "/argumentos"), "-o\nraw\n-d\nmatricial_1\n");
  const std::string texto = LeArquivo(bin_ + "/entrada");
  EXPECT_EQ(texto, TextoMatricial(arquivo)) << "the file's text, exactly";
  EXPECT_EQ(texto.rfind("Relatorios de Transa\xE7\xF5" "es do Zelto  - Versao " + MontaVersaoPrograma() +
                            " - pagina [1]\r\n",
                        0),
            0u)
      << texto;
  EXPECT_NE(texto.find("123,45"), std::string::npos) << texto;
  EXPECT_EQ(texto.find('\f'), std::string::npos) << "one page";
}

// The queue refuses the job: its box, the cursor back, and no "Para Arquivo" after it
// although CaptArq.ini is there (its upload would have shown its own box).
TEST_F(ImpressaoMatricialForma, FalhaDaFilaEhAvisada) {
  raiz_.Escreve("config/CaptArq.ini",
                "[Geral]\r\nEnderecoIp=127.0.0.1\r\nPorta=abc\r\nUsuario=U\r\nSenha=P\r\nExtensao=rtf\r\n");
  QAction* matricial = Listado();
  ASSERT_NE(matricial, nullptr);
  LpFalso(1);
  dialogos_.Espera(kTituloMensagens, "Erro ao imprimir na impressora matricial [matricial_1].", IconeDialogo::Erro,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  EscolheRetrato();
  matricial->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_FALSE(LeArquivo(bin_ + "/entrada").empty()) << "lp had the text";
  EXPECT_EQ(LeArquivo(lst_ + "/LOG_1217.RTF").rfind("Relatorios", 0), 0u) << "the printed pages, not exported";
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// The output file cannot be made (a directory in the way): its box, the cursor back, no
// page-layout form and nothing to the queue.
TEST_F(ImpressaoMatricialForma, ArquivoNaoCriadoNadaImprime) {
  QAction* matricial = Listado();
  ASSERT_NE(matricial, nullptr);
  const std::string caminho = lst_ + "/LOG_1217.PRN";
  std::filesystem::create_directories(caminho + "/x");
  dialogos_.Espera(kTituloMensagens, "Erro ao criar arquivo [" + caminho + "].", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  // Were the form shown, it is closed and told.
  bool formaMostrada = false;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (auto* f = qobject_cast<TfrmFormaImpressao*>(QApplication::activeModalWidget())) {
      formaMostrada = true;
      f->reject();
    }
  });
  vigia.start(1);
  matricial->trigger();
  vigia.stop();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_FALSE(formaMostrada);
  EXPECT_TRUE(executor_.comEntrada.empty());
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// With CaptArq.ini the printing is followed by "Para Arquivo": the same file written anew
// in the export format (RTF here) and its upload (a port that is no port: its box). The
// page-layout form closed without a choice does not stop the printing.
TEST_F(ImpressaoMatricialForma, ComCaptArqExportaDepois) {
  raiz_.Escreve("config/CaptArq.ini",
                "[Geral]\r\nEnderecoIp=127.0.0.1\r\nPorta=abc\r\nUsuario=U\r\nSenha=P\r\nExtensao=rtf\r\n");
  QAction* matricial = Listado();
  ASSERT_NE(matricial, nullptr);
  dialogos_.Espera(kTituloMensagens, std::string(MsgNaoConectouFtp), IconeDialogo::Informacao, BotoesDialogo::Ok,
                   RespostaDialogo::Ok);
  FechaSemEscolher();
  matricial->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  ASSERT_EQ(executor_.comEntrada.size(), 1u);
  EXPECT_EQ(executor_.comEntrada[0].programa, "lp");
  EXPECT_EQ(executor_.comEntrada[0].argumentos, (std::vector<std::string>{"-o", "raw", "-d", "matricial_1"}));
  EXPECT_EQ(executor_.comEntrada[0].entrada.rfind("Relatorios", 0), 0u) << "the printed text, not RTF";
  EXPECT_FALSE(FormaImpressao()->Retrato() || FormaImpressao()->Paisagem());
  EXPECT_EQ(LeArquivo(lst_ + "/LOG_1217.RTF").rfind("{\\rtf1\\ansi", 0), 0u) << "then the export";
  EXPECT_FALSE(Filho<QWidget>("pnl_enviando")->isVisible());
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// Coming back from the page-layout form is no activation of the main form: the screen
// (the summary, the totals panel) stays as the printing found it, for the export after
// it and for the operator.
TEST_F(ImpressaoMatricialForma, VoltaDaFormaMantemATela) {
  QAction* matricial = Listado();
  ASSERT_NE(matricial, nullptr);
  const std::vector<std::string> totais = Totais();
  ASSERT_FALSE(totais.empty());
  RespondeFormaImpressao([](TfrmFormaImpressao& f) {
    // As a window manager does: the form takes the focus, and gives it back on closing.
    f.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    ClicaOrientacao(f, "RB_Retrato");
  });
  matricial->trigger();
  forma_->windowHandle()->requestActivate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == forma_->windowHandle(); }));
  EXPECT_EQ(Totais(), totais);
  EXPECT_TRUE(matricial->isEnabled());
  EXPECT_EQ(executor_.comEntrada.size(), 1u);
}
