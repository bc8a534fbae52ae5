// The listing grid as the operator works on it: title clicks, double-click and Enter,
// the invalid-records menu, what a running listing refuses, and combos whose drop-down
// list opens and closes without touching the listing.
#include <QAbstractItemView>
#include <QAction>
#include <QBrush>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "qt_comum/texto_cp1252.h"
#include "report/views/painel_totais_widget.h"
#include "report/views/tf_relat.h"
#include "report/views/tf_zlt_pend.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

class GradeForma : public FormaRelatorioTeste {
 protected:
  // Three records of LOJA0001 on 17/12/2026 out of time, amount and terminal order.
  void Dia(int estado = 4, const std::string& empresa = "LOJA0001") {
    g_.Grava(empresa, 2026, 12, 17,
             {RegistroGerado("PDV00002", 48, estado, kRedeHipercard, "6062820000000003", "000000010000", "101502", empresa),
              RegistroGerado("PDV00001", 48, estado, kRedeHipercard, "6062820000000003", "000000002000", "101501", empresa),
              RegistroGerado("PDV00003", 48, estado, kRedeHipercard, "6062820000000003", "000000000500", "101503", empresa)});
    Hoje(2026, 12, 17);
  }
  QTableView* Grade() { return Filho<QTableView>("StringGrid_relatorio"); }
  QStringList Coluna(int campo) {
    const int coluna = rel_->Layout.coluna[static_cast<size_t>(campo)];
    QStringList l;
    for (int i = 0; i < Grade()->model()->rowCount(); ++i)
      l << Grade()->model()->index(i, coluna).data().toString().trimmed();
    return l;
  }
  // A press on the title of a field's column, in the upper or lower title row.
  void ClicaTitulo(int campo, Qt::MouseButton botao, bool linhaDeCima) {
    QHeaderView* h = Grade()->horizontalHeader();
    const int coluna = rel_->Layout.coluna[static_cast<size_t>(campo)];
    const int x = h->sectionViewportPosition(coluna) + h->sectionSize(coluna) / 2;
    const int y = linhaDeCima ? h->height() / 4 : h->height() * 3 / 4;
    QTest::mouseClick(h->viewport(), botao, {}, QPoint(x, y));
  }
  QAction* Acao(const char* nome) {
    QAction* a = forma_->menuBar()->findChild<QAction*>(nome);
    EXPECT_NE(a, nullptr) << nome;
    return a;
  }
};

const char kHoras[] = "10:15:0";
QStringList Horas(std::initializer_list<int> s) {
  QStringList l;
  for (int i : s) l << QString(kHoras) + QString::number(i);
  return l;
}

}  // namespace

// Row 0 of the titles sorts with any button, row 1 with the left one only; the terminal
// column (titled "Idendific. PDV") sorts with none. Outside the pending maintenance a
// double-click or Enter does nothing.
TEST_F(GradeForma, CliqueNoTituloOrdena) {
  Dia();
  Tf_relat& f = Abre();
  QSignalSpy pedidos(&f, &Tf_relat::PendenciaEscolhida);
  Lista();
  ASSERT_EQ(Coluna(COL_HORA), Horas({2, 1, 3}));
  QTest::mouseDClick(Grade()->viewport(), Qt::LeftButton, {}, Grade()->visualRect(Grade()->model()->index(0, 0)).center());
  QTest::keyClick(Grade(), Qt::Key_Return);
  EXPECT_EQ(pedidos.count(), 0);
  ClicaTitulo(COL_HORA, Qt::RightButton, false);
  EXPECT_EQ(Coluna(COL_HORA), Horas({2, 1, 3}));
  ClicaTitulo(COL_HORA, Qt::RightButton, true);
  EXPECT_EQ(Coluna(COL_HORA), Horas({1, 2, 3}));
  // Amounts are blank-padded to one width: as text they come out in amount order.
  ClicaTitulo(COL_VALOR, Qt::LeftButton, false);
  EXPECT_EQ(Coluna(COL_VALOR), (QStringList{"5,00", "20,00", "100,00"}));
  ClicaTitulo(COL_TERMINAL, Qt::LeftButton, true);
  ClicaTitulo(COL_TERMINAL, Qt::LeftButton, false);
  EXPECT_EQ(Coluna(COL_TERMINAL), (QStringList{"PDV00003", "PDV00001", "PDV00002"}));
  ClicaTitulo(COL_HORA, Qt::MiddleButton, true);
  EXPECT_EQ(Coluna(COL_HORA), Horas({1, 2, 3}));
  // The titles stay on the header, the totals on the panel.
  EXPECT_EQ(Grade()->model()->headerData(rel_->Layout.coluna[COL_HORA], Qt::Horizontal).toString().trimmed(), "Hora");
  EXPECT_FALSE(Totais().empty());
}

TEST_F(GradeForma, ExibirEDesprezarInvalidos) {
  RegistroLog ruim = RegistroGerado("PDV00002", 48, 4, kRedeHipercard, "6062820000000003", "000000010000", "101502");
  ruim.DefineTexto(kCampoNsuHost, "1?");
  g_.Grava("LOJA0001", 2026, 12, 17, {RegistroGerado("PDV00001", 48, 4), ruim});
  Hoje(2026, 12, 17);
  Abre();
  QAction* exibir = Acao("Exibir1");
  QAction* desprezar = Acao("Desprezar1");
  ASSERT_TRUE(exibir->isEnabled());
  ASSERT_TRUE(desprezar->isEnabled());
  EXPECT_TRUE(desprezar->isChecked());

  // A sort key checked: no invalid records in a sorted listing.
  auto* chaves = Filho<QListWidget>("ListBox2");
  chaves->item(1)->setCheckState(Qt::Checked);
  dialogos_.Espera(kTituloMensagens, "Os registros inv\xE1lidos n\xE3o s\xE3o apresent\xE1veis na classifica\xE7\xE3o.",
                   IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  exibir->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_FALSE(exibir->isChecked());
  EXPECT_TRUE(desprezar->isChecked());
  chaves->item(1)->setCheckState(Qt::Unchecked);

  exibir->trigger();
  EXPECT_TRUE(exibir->isChecked());
  EXPECT_FALSE(desprezar->isChecked());
  const char kInvalidos[] = "Existe(m) 1 registro(s) inv\xE1lido(s).";
  dialogos_.Espera(kTituloMensagens, kInvalidos, IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  Lista();
  ASSERT_EQ(Coluna(COL_TERMINAL), (QStringList{"PDV00001", "PDV00002"}));
  auto cor = [&](int linha) { return Grade()->model()->index(linha, 0).data(Qt::BackgroundRole).value<QBrush>().color(); };
  EXPECT_EQ(cor(0), QColor(Qt::white));
  EXPECT_EQ(cor(1), QColor(Qt::yellow));
  EXPECT_EQ(Totais().back(), "  Existe(m) 1 registro(s) invalido(s).");

  desprezar->trigger();
  EXPECT_FALSE(exibir->isChecked());
  EXPECT_TRUE(desprezar->isChecked());
  dialogos_.Espera(kTituloMensagens, kInvalidos, IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  Lista();
  EXPECT_EQ(Coluna(COL_TERMINAL), (QStringList{"PDV00001"}));
  EXPECT_EQ(Totais().back(), "  Existe(m) 1 registro(s) invalido(s).");
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

TEST_F(GradeForma, MenuRegistrosInvalidosRecarregaEmpresas) {
  Dia();
  Tf_relat& f = Abre();
  auto* empresa = Filho<QComboBox>("cb_cod_empresa");
  EXPECT_EQ(empresa->findText("LOJA0002"), -1);
  Dia(4, "LOJA0002");
  QMenu* invalidos = f.menuBar()->findChild<QMenu*>("exibe_reg_invalidos");
  ASSERT_NE(invalidos, nullptr);
  emit invalidos->aboutToShow();
  EXPECT_NE(empresa->findText("LOJA0002"), -1);
  EXPECT_EQ(empresa->currentText(), "LOJA0001");
}

// A listing in progress pumps events: every menu is off, the gauge shows, and the grid
// refuses title sorts, double-clicks and Enter (its rows are still being appended).
// Afterwards the pending maintenance takes the selected row by double-click or Enter.
TEST_F(GradeForma, DuranteAListagem) {
  for (int rede : {4, 51})
    g_.Grava("LOJA0001", 2026, 12, 17,
             {RegistroGerado("PDVRED01", 48, 2, rede, "6062820000000003", "000000010000", "101509"),
              RegistroGerado("PDVRED02", 48, 2, rede, "6062820000000003", "000000010000", "101508")},
             rede, "dat", true);
  g_.Grava("LOJA0001", 2026, 12, 17,
           {RegistroGerado("PDVDAT02", 48, 2, kRedeHipercard, "6062820000000003", "000000010000", "101502"),
            RegistroGerado("PDVDAT01", 48, 2, kRedeHipercard, "6062820000000003", "000000010000", "101501")});
  Hoje(2026, 12, 17);
  Tf_relat& f = Abre();
  QSignalSpy pedidos(&f, &Tf_relat::PendenciaEscolhida);
  Acao("ManutenodePendncias1")->trigger();
  ASSERT_FALSE(Filho<QWidget>("pnl_redes")->isHidden());
  ASSERT_EQ(Filho<QComboBox>("cb_redes")->currentText(), "TODOS");
  QTest::mouseDClick(Grade()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(pedidos.count(), 0);  // nothing listed yet

  int tentativas = 0;
  bomba_.aoProcessar = [&] {
    if (rel_->Grade.RowCount() < 3 || tentativas++ > 0) return;
    EXPECT_TRUE(f.Listando());
    for (QAction* a : f.menuBar()->actions()) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(Filho<QWidget>("pnl_em_progresso2")->isHidden());
    const TabelaGrade antes = rel_->Grade;
    ClicaTitulo(COL_HORA, Qt::LeftButton, true);
    QTest::mouseDClick(Grade()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(Grade(), Qt::Key_Return);
    QTest::keyClick(Grade(), Qt::Key_Enter);
    EXPECT_TRUE(rel_->Grade == antes);
    EXPECT_EQ(pedidos.count(), 0);
    // The gauge follows the engine while the listing runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Filho<QProgressBar>("Gauge_em_progresso")->value() == rel_->Gauge; }, 30000));
  };
  Lista();
  EXPECT_EQ(tentativas > 0, true);
  ASSERT_GE(Grade()->model()->rowCount(), 3);
  EXPECT_TRUE(Filho<QWidget>("pnl_em_progresso2")->isHidden());
  EXPECT_TRUE(Acao("Configurar1")->isEnabled());
  EXPECT_TRUE(Acao("Exibir1")->isEnabled());
  EXPECT_TRUE(Acao("ResumodeTransaesParceladas1")->isEnabled());
  EXPECT_FALSE(Acao("ResumodeProdutosRendavio1")->isEnabled());  // no loyalty product listed

  // Another key does nothing.
  Grade()->setCurrentIndex(Grade()->model()->index(1, 0));
  EXPECT_EQ(rel_->LinhaSelecionada, 3);
  // Each opens the maintenance's choice form; "&Desiste" leaves the listing as it was.
  const TabelaGrade listada = rel_->Grade;
  auto desiste = [&] {
    auto* escolha = f.findChild<TF_zlt_pend*>("F_zlt_pend");
    ASSERT_NE(escolha, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return escolha->isVisible(); }));
    QTest::mouseClick(escolha->findChild<QPushButton*>("desiste"), Qt::LeftButton);
    EXPECT_FALSE(escolha->isVisible());
    EXPECT_TRUE(rel_->Grade == listada);
  };
  QTest::mouseDClick(Grade()->viewport(), Qt::LeftButton, {}, Grade()->visualRect(Grade()->model()->index(1, 0)).center());
  desiste();
  QTest::keyClick(Grade(), Qt::Key_Enter);
  desiste();
  QTest::keyClick(Grade(), Qt::Key_Space);
  ASSERT_EQ(pedidos.count(), 2);
  EXPECT_EQ(pedidos[0][0].toInt(), 3);
  EXPECT_EQ(pedidos[1][0].toInt(), 3);
  const QStringList antes = Coluna(COL_HORA);
  ClicaTitulo(COL_HORA, Qt::LeftButton, true);
  QStringList ordenada = antes;
  ordenada.sort();
  EXPECT_EQ(Coluna(COL_HORA), ordenada);
}

// Opening and closing a combo's drop-down list (Escape, or the list closed) is no
// activation of the form: the choice, the listing and its totals stay.
TEST_F(GradeForma, ListaDoComboNaoReativaAForma) {
  Dia();
  Tf_relat& f = Abre();
  Lista();
  auto* pdv = Filho<QComboBox>("cb_ident_pdv");
  ASSERT_GE(pdv->findText("PDV00003"), 0);
  pdv->setCurrentIndex(pdv->findText("PDV00003"));
  Lista();
  ASSERT_EQ(Coluna(COL_TERMINAL), (QStringList{"PDV00003"}));
  const std::vector<std::string> totais = Totais();
  ASSERT_FALSE(totais.empty());
  for (const char* nome : {"cb_ident_pdv", "cb_cod_empresa", "cb_data_log", "cb_produto"}) {
    for (bool escape : {true, false}) {
      auto* combo = Filho<QComboBox>(nome);
      const QString texto = combo->currentText();
      combo->showPopup();
      ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); })) << nome;
      if (escape)
        QTest::keyClick(combo->view(), Qt::Key_Escape);
      else
        combo->hidePopup();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !combo->view()->isVisible(); })) << nome;
      // The focus comes back to the form from the list (some platforms leave that to the
      // window manager, as here).
      if (QGuiApplication::focusWindow() != f.windowHandle()) f.activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == f.windowHandle(); })) << nome;
      QCoreApplication::processEvents();
      EXPECT_EQ(combo->currentText(), texto) << nome;
      EXPECT_EQ(pdv->currentText(), "PDV00003") << nome;
      EXPECT_EQ(Coluna(COL_TERMINAL), (QStringList{"PDV00003"})) << nome;
      EXPECT_EQ(Totais(), totais) << nome;
    }
  }
}
