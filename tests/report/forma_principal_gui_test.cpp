/*
 * Drives the main report form against a temporary directory tree and checks what the operator
 * would see. Each test lays out directories and, where needed, logs and configuration, builds a
 * Relatorio and hands it to a Tf_relat, then calls FormCreate to fill the screen. Widgets are
 * found by object name, so those names are part of what the tests hold fixed. The last test relies
 * on real window activation instead of calling FormActivate itself.
 */
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTableView>

#include <gtest/gtest.h>

#include <filesystem>

#include "qt_comum/texto_cp1252.h"
#include "report/views/tf_relat.h"
#include "tests/report/executor_falso.h"
#include "tests/report/relatorio_util.h"

namespace {

class FormaPrincipal : public RelatorioTeste {
 protected:
  ExecutorFalso executor_;
  // Expected texts are written as Windows-1252 bytes and must become QString before they are
  // compared with what Qt shows.
  QString Texto(const char* cp1252) { return DeCp1252(cp1252); }
  QStringList Itens(QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
    return l;
  }
};

}  // namespace

TEST_F(FormaPrincipal, InicioNaRaiz) {
  Comunic("12345");
  // The companies and days are written out of order, so the sorted lists expected below cannot
  // come from creation order. The 16/12 log belongs to LOJA0002 and must not appear among the
  // dates of LOJA0001.
  GeradorLogs g;
  g.Grava("LOJA0002", 2026, 12, 16, {RegistroGerado("PDV00001", 48, 4)});
  g.Grava("LOJA0001", 2026, 12, 17, {RegistroGerado("PDV00001", 48, 4)});
  g.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDV00001", 48, 4)});
  // A directory whose name is no company code must stay out of the company list.
  std::filesystem::create_directories(raiz_.raiz() + "/log/Empresas/lixo.txt.d");
  Hoje(2026, 12, 17);

  Relatorio rel(dialogos_, bomba_);
  Tf_relat f(rel, raiz_.raiz() + "/bin", executor_, raiz_.raiz() + "/bin");
  f.FormCreate();
  f.show();
  f.FormActivate();

  // The literal is split after \xF5 because the "e" that follows is a hexadecimal digit and would
  // be taken into the escape.
  EXPECT_EQ(f.windowTitle(),
            Texto("Relatorios de Transa\xE7\xF5" "es do Zelto Por Empresas - Vers\xE3o ") +
                QString::fromStdString(MontaVersaoPrograma()));
  // The title above is built with the same version function, so this separately requires it to end
  // in four dotted numbers.
  EXPECT_TRUE(f.windowTitle().contains(QRegularExpression("\\d+\\.\\d+\\.\\d+\\.\\d+$")));
  auto* gb = f.findChild<QGroupBox*>("gb_parametros");
  ASSERT_NE(gb, nullptr);
  EXPECT_EQ(gb->title(), Texto("Loja [12345] - Data da impressao 17/12/2026 - &Todas as Transa\xE7\xF5" "es"));
  auto* empresa = f.findChild<QComboBox*>("cb_cod_empresa");
  EXPECT_EQ(Itens(empresa), (QStringList{"LOJA0001", "LOJA0002", "TODAS"}));
  EXPECT_EQ(empresa->currentText(), "LOJA0001");
  auto* data = f.findChild<QComboBox*>("cb_data_log");
  EXPECT_EQ(Itens(data), (QStringList{"15/12/2026", "17/12/2026"}));
  EXPECT_EQ(data->currentText(), "17/12/2026");
  EXPECT_EQ(f.findChild<QComboBox*>("cb_ident_pdv")->currentText(), "TODOS");

  auto* grade = f.findChild<QTableView*>("StringGrid_relatorio");
  ASSERT_EQ(grade->model()->columnCount(), 28);
  EXPECT_EQ(grade->model()->headerData(COL_EMPRESA, Qt::Horizontal).toString(), "Codigo \nempresa");
  EXPECT_EQ(grade->model()->headerData(COL_CARTAO, Qt::Horizontal).toString(),
            Texto("Numero_cartao \nou Banco Ag\xEAncia Conta"));
  EXPECT_EQ(grade->columnWidth(COL_CARTAO), 180);
  // The index column counts among the 28 but is hidden from the operator.
  EXPECT_TRUE(grade->isColumnHidden(COL_INDICE));
  EXPECT_FALSE(grade->isColumnHidden(COL_HORA));

  auto* menu = f.menuBar();
  auto* todas = menu->findChild<QAction*>("Todas1");
  ASSERT_NE(todas, nullptr);
  EXPECT_TRUE(todas->isChecked());
  EXPECT_TRUE(todas->isEnabled());
  EXPECT_TRUE(menu->findChild<QAction*>("Encerra1")->isEnabled());
  EXPECT_TRUE(dialogos_.mostradas().empty());
}

TEST_F(FormaPrincipal, SemComunic) {
  std::filesystem::create_directories(raiz_.raiz() + "/log/Empresas/LOJA0001");
  Relatorio rel(dialogos_, bomba_);
  Tf_relat f(rel, raiz_.raiz() + "/bin", executor_, raiz_.raiz() + "/bin");
  const std::string titulo = "Relatorios de Transa\xE7\xF5" "es do Zelto Por Empresas - Vers\xE3o " +
                             MontaVersaoPrograma();
  // Registered before FormCreate, because the box comes up during that call.
  dialogos_.Espera(titulo, "Problemas ao acessar arquivo de configura\xE7\xE3o", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  f.FormCreate();
  // The 36 characters end inside the year, after "17/12/20"; the empty brackets are the missing
  // store number.
  EXPECT_EQ(f.findChild<QGroupBox*>("gb_parametros")->title().left(36),
            "Loja [] - Data da impressao 17/12/20");
  // The company directory holds no log, so there is no day to offer.
  EXPECT_EQ(f.findChild<QComboBox*>("cb_data_log")->currentText(), "01/01/0001");
}

// The card switches of RELZELTO.INI are read again whenever the form becomes active
// again after another form of the program; coming back from a message box does not
// count (it would reset the screen).
TEST_F(FormaPrincipal, ChaveMudadaValeNaReativacao) {
  Comunic("12345");
  std::filesystem::create_directories(raiz_.raiz() + "/log/Empresas/LOJA0001");
  Relatorio rel(dialogos_, bomba_);
  Tf_relat f(rel, raiz_.raiz() + "/bin", executor_, raiz_.raiz() + "/bin");
  f.FormCreate();
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  EXPECT_FALSE(rel.Chaves.MostraCartaoCentralCard);
  // Written after the first activation, so only a later one can pick up the switch.
  raiz_.Escreve("config/RELZELTO.INI", "[ConsultaCartao]\r\n38=1\r\n");

  // Activation is asynchronous, so each change of window is waited for; otherwise the form might
  // never lose focus and the return would prove nothing.
  auto volta = [&](QWidget& outra) {
    outra.show();
    outra.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&outra));
    outra.hide();
    f.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
  };
  // QMessageBox derives from QDialog, so the form must tell the two apart by more than being a
  // dialog.
  QMessageBox caixa(QMessageBox::Information, "t", "x");
  volta(caixa);
  EXPECT_FALSE(rel.Chaves.MostraCartaoCentralCard) << "a message box is no form";
  QDialog dialogo;
  volta(dialogo);
  EXPECT_TRUE(rel.Chaves.MostraCartaoCentralCard);
}
