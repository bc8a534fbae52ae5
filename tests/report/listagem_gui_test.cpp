// The listing as the operator drives it: report items, "&Listar", the combos, the totals
// panel and the column-layout editor, on generated product roots.
#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "qt_comum/texto_cp1252.h"
#include "report/views/painel_totais_widget.h"
#include "report/views/tf_relat.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

// Drives the report form through its real widgets, found by object name. Each test writes logs and
// sets the date before Abre opens the form, then triggers menu actions or combos, lists with
// Lista, and reads the results from the grid's model, the totals lines and the recorded dialogs.
// An expected dialog is registered before the step that raises it.
class ListagemForma : public FormaRelatorioTeste {
 protected:
  // A day of one company: one record per network file and in the general log.
  void Dia(const std::string& empresa, const std::vector<int>& redes = {}) {
    for (int rede : redes) {
      // Network 4 gives "PDV00004" and 51 gives "PDV00051", so a row's terminal tells which
      // network file it came from.
      char term[16];
      std::snprintf(term, sizeof term, "PDV00%03d", rede);
      g_.Grava(empresa, 2026, 12, 17, {RegistroGerado(term, 48, 4, rede, "6062820000000003", "000000010000", "101500", empresa)},
               rede, "dat", true);
    }
    // PDVDAT01 is written to the general log alone, so seeing it in the grid shows that this log
    // was read.
    g_.Grava(empresa, 2026, 12, 17,
             {RegistroGerado("PDVDAT01", 48, 4, 51, "6062820000000003", "000000010000", "101500", empresa)});
    Hoje(2026, 12, 17);
  }
  // The argument is a position in the grid's model. With the default layout the COL_ constants
  // match it; once a test rewrites the layout, the position has to be given by hand.
  QStringList Coluna(int coluna) {
    auto* grade = Filho<QTableView>("StringGrid_relatorio");
    QStringList l;
    for (int i = 0; i < grade->model()->rowCount(); ++i) l << grade->model()->index(i, coluna).data().toString();
    return l;
  }
  void EscolheEmpresa(const QString& empresa) {
    auto* c = Filho<QComboBox>("cb_cod_empresa");
    // findText gives -1 for a company that is not in the combo, and that index clears the
    // selection instead of failing here.
    c->setCurrentIndex(c->findText(empresa));
  }
};

}  // namespace

TEST_F(ListagemForma, CadaItemMarcaSeEDaOTitulo) {
  Dia("LOJA0001");
  Tf_relat& f = Abre();
  auto* gb = Filho<QGroupBox>("gb_parametros");
  for (const ItemMenuRelatorio& item : kItensTransacoes) {
    QAction* a = f.menuBar()->findChild<QAction*>(item.nome);
    ASSERT_NE(a, nullptr) << item.nome;
    EXPECT_EQ(a->text(), DeCp1252(item.caption));
    a->trigger();
    EXPECT_EQ(rel_->TipoRelatorio, item.tipo);
    EXPECT_EQ(gb->title(), DeCp1252("Loja [12345] - Data da impressao 17/12/2026 - ") + DeCp1252(item.caption));
    // The ticks of all items are checked after each trigger, which also catches an earlier item
    // left ticked. The comparison is by type, not by name.
    for (const ItemMenuRelatorio& outro : kItensTransacoes)
      EXPECT_EQ(f.menuBar()->findChild<QAction*>(outro.nome)->isChecked(), outro.tipo == item.tipo)
          << item.nome << " / " << outro.nome;
  }
  // The pending maintenance, twice: "TODAS" once, no listing item ticked.
  QAction* pend = f.menuBar()->findChild<QAction*>("ManutenodePendncias1");
  EXPECT_EQ(pend->text(), DeCp1252("      &Manuten\xE7\xE3o de Pend\xEAncias"));
  pend->trigger();
  pend->trigger();
  auto* empresa = Filho<QComboBox>("cb_cod_empresa");
  int todas = 0;
  // Counts every match, since findText would stop at the first and miss a duplicate added by the
  // second trigger.
  for (int i = 0; i < empresa->count(); ++i) todas += empresa->itemText(i) == "TODAS";
  EXPECT_EQ(todas, 1);
  EXPECT_EQ(rel_->TipoRelatorio, 8);
  EXPECT_TRUE(gb->title().endsWith("Manutencao de Pendencias"));
  for (const ItemMenuRelatorio& item : kItensTransacoes)
    EXPECT_FALSE(f.menuBar()->findChild<QAction*>(item.nome)->isChecked());
  // The summary hides the grid and the totals; a listing type shows the totals again.
  f.menuBar()->findChild<QAction*>("Resumodevendas1")->trigger();
  // isHidden tells whether the widget itself was hidden, whatever the state of its parents.
  EXPECT_TRUE(Filho<QTableView>("StringGrid_relatorio")->isHidden());
  EXPECT_TRUE(Filho<QWidget>("pnl_tot_geral")->isHidden());
  EXPECT_FALSE(Filho<QListWidget>("ListBox_RESUMO")->isHidden());
  f.menuBar()->findChild<QAction*>("ConsultaAVS1")->trigger();
  EXPECT_FALSE(Filho<QWidget>("pnl_tot_geral")->isHidden());
  EXPECT_TRUE(gb->title().endsWith("Co&nsulta AVS"));
  EXPECT_TRUE(dialogos_.mostradas().empty());
}

// Summary, listing, pending, listing: each screen shows its own panels and lists only,
// and the grid gets its whole height back once the summary list is gone.
TEST_F(ListagemForma, TrocaDeTelaMostraSoOsPaineisDoTipo) {
  Dia("LOJA0001");
  Tf_relat& f = Abre();
  // These pointers are kept across all the screen changes below, so the form has to show and hide
  // the same widgets, not recreate them.
  auto* grade = Filho<QTableView>("StringGrid_relatorio");
  auto* resumo = Filho<QListWidget>("ListBox_RESUMO");
  auto* agrupa = Filho<QGroupBox>("Group_Class_Pdv");
  auto* ordena = Filho<QGroupBox>("gb_classifica");
  EXPECT_EQ(agrupa->title(), "Classifica Por");
  EXPECT_EQ(ordena->title(), "Classificar por:");
  // Each list sits inside its group box, so hiding the box hides the list; that is why confere
  // expects one flag for both.
  EXPECT_EQ(Filho<QListWidget>("list_classifica")->parentWidget(), agrupa);
  EXPECT_EQ(Filho<QListWidget>("ListBox2")->parentWidget(), ordena);
  struct Tela {
    bool grade, resumo, totais, agrupa, ordena;
  };
  // isVisible needs the widget and all its ancestors shown, so this also fails if an enclosing
  // panel stays hidden.
  auto confere = [&](const char* onde, Tela t) {
    EXPECT_EQ(grade->isVisible(), t.grade) << onde;
    EXPECT_EQ(resumo->isVisible(), t.resumo) << onde;
    EXPECT_EQ(Filho<QWidget>("pnl_tot_geral")->isVisible(), t.totais) << onde;
    EXPECT_EQ(agrupa->isVisible(), t.agrupa) << onde;
    EXPECT_EQ(Filho<QListWidget>("list_classifica")->isVisible(), t.agrupa) << onde;
    EXPECT_EQ(ordena->isVisible(), t.ordena) << onde;
    EXPECT_EQ(Filho<QListWidget>("ListBox2")->isVisible(), t.ordena) << onde;
  };
  // Flags follow the order of Tela: grid, summary, totals, "Classifica Por" box, "Classificar
  // por:" box. The pending screen differs from a listing only in the last one.
  const Tela listagem{true, false, true, false, true}, sumario{false, true, false, true, false},
      pendencias{true, false, true, false, false};
  confere("inicio", listagem);
  Lista();
  // Shown and hidden panels ask their layouts to be redone: done here, before measuring.
  auto assenta = [] {
    // Handling one layout request can post another to a parent, so a single pass may leave outer
    // layouts undone; the rounds let the change travel through nested panels.
    for (int i = 0; i < 8; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  };
  assenta();
  // The reference height is taken after a first listing, with layouts settled and no summary on
  // screen; later heights must equal it exactly.
  const int altura = grade->height();
  ASSERT_GT(altura, 0);
  auto alturaInteira = [&](const char* onde) {
    assenta();
    EXPECT_EQ(grade->height(), altura) << onde;
  };
  auto aciona = [&](const char* nome) { f.menuBar()->findChild<QAction*>(nome)->trigger(); };

  aciona("Resumodevendas1");
  confere("resumo", sumario);
  // Panels are checked again after listing, because a run that shows or hides widgets could undo
  // what the menu item set.
  Lista();
  confere("resumo listado", sumario);

  aciona("Todas1");
  confere("listagem depois do resumo", listagem);
  alturaInteira("listagem depois do resumo");
  Lista();
  confere("listagem listada", listagem);
  alturaInteira("listagem listada");
  // Proves that rows really arrived, not just that the right panels are visible.
  EXPECT_EQ(Coluna(COL_TERMINAL), (QStringList{"PDVDAT01"}));

  aciona("ManutenodePendncias1");
  confere("pendencias", pendencias);
  Lista();
  confere("pendencias listadas", pendencias);

  aciona("ComprasCrdito1");
  confere("listagem depois das pendencias", listagem);
  Lista();
  confere("listagem no fim", listagem);
  alturaInteira("listagem no fim");
  EXPECT_TRUE(dialogos_.mostradas().empty());
}

TEST_F(ListagemForma, ListarUmaEmpresaETodas) {
  Dia("LOJA0001");
  Dia("LOJA0002");
  Tf_relat& f = Abre();
  (void)f;
  Lista();
  EXPECT_EQ(Coluna(COL_TERMINAL), (QStringList{"PDVDAT01"}));
  EXPECT_EQ(Coluna(COL_EMPRESA), (QStringList{"LOJA0001"}));
  ASSERT_FALSE(Totais().empty());
  // The amount "000000010000" has two implied decimals, so one sale shows as 100,00 and the two
  // companies together as 200,00.
  EXPECT_EQ(Totais().back(), "  VENDAS VALIDAS[         1]      [          100,00]");
  EXPECT_EQ(Filho<QListWidget>("ListBox_totais")->count(), 12);
  EXPECT_TRUE(Filho<QGroupBox>("gb_parametros")->isEnabled());
  EXPECT_EQ(Filho<QTableView>("StringGrid_relatorio")->toolTip(),
            DeCp1252("Clique em cima do t\xEDtulo da coluna desejada, para ordenar o campo"));

  EscolheEmpresa("TODAS");
  Lista();
  EXPECT_EQ(Coluna(COL_EMPRESA), (QStringList{"LOJA0001", "LOJA0002"}));
  EXPECT_EQ(Totais().back(), "  VENDAS VALIDAS[         2]      [          200,00]");
  // Listing all companies must leave the combo on "TODAS" and enabled, so the operator can list
  // again without choosing anew.
  EXPECT_EQ(Filho<QComboBox>("cb_cod_empresa")->currentText(), "TODAS");
  EXPECT_TRUE(Filho<QComboBox>("cb_cod_empresa")->isEnabled());
}

TEST_F(ListagemForma, PorRedeComTodos) {
  Dia("LOJA0001", {4, 51});
  Abre();
  auto* redes = Filho<QComboBox>("cb_redes");
  EXPECT_FALSE(Filho<QWidget>("pnl_redes")->isHidden());
  EXPECT_EQ(redes->currentText(), "TODOS");
  Lista();
  QStringList t = Coluna(COL_TERMINAL);
  // Sorted because this test checks which files are read, not the order in which their rows
  // arrive.
  t.sort();
  EXPECT_EQ(t, (QStringList{"PDV00004", "PDV00051", "PDVDAT01"}));
  EXPECT_TRUE(redes->isEnabled());
}

TEST_F(ListagemForma, RegistroInvalidoEColunaObrigatoria) {
  RegistroLog ruim = RegistroGerado("PDV00002", 48, 4);
  // The "?" in a numeric field makes this record invalid, while the other one stays valid; the
  // count in both messages is therefore 1.
  ruim.DefineTexto(kCampoNsuHost, "1?");
  g_.Grava("LOJA0001", 2026, 12, 17, {RegistroGerado("PDV00001", 48, 4), ruim});
  Hoje(2026, 12, 17);
  Abre();
  dialogos_.Espera(kTituloMensagens, "Existe(m) 1 registro(s) inv\xE1lido(s).", IconeDialogo::Nenhum, BotoesDialogo::Ok,
                   RespostaDialogo::Ok);
  Lista();
  EXPECT_EQ(Totais().back(), "  Existe(m) 1 registro(s) invalido(s).");

  // The layout is replaced while the form is open and leaves out COL_AUTORIZ; the next listing
  // picks it up.
  raiz_.Escreve("config/DALBRO.ini", "[TELA]\r\nCOL_HORA=_\r\nCOL_EMPRESA=_\r\nCOL_INDICE=_\r\n");
  auto* chaves = Filho<QListWidget>("ListBox2");
  // With a sort key checked the authorizer column becomes mandatory, so the listing answers with a
  // box.
  chaves->item(0)->setCheckState(Qt::Checked);
  dialogos_.Espera(kTituloMensagens, "A coluna do Autorizador \xE9 obrigat\xF3ria ", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  Lista();
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

// The column-layout editor is started by its path beside the program, without a shell;
// the layout it writes shows at the next listing. A missing editor is named.
TEST_F(ListagemForma, ConfigurarCampos) {
  Dia("LOJA0001");
  Tf_relat& f = Abre();
  QAction* configurar = f.menuBar()->findChild<QAction*>("Configurar1");
  ASSERT_NE(configurar, nullptr);
  const std::string pelmor = raiz_.raiz() + "/bin/Pelmor.exe";
  dialogos_.Espera(kTituloMensagens,
                   "Programa [" + pelmor + "] inexistente! N\xE3o ser\xE1 poss\xEDvel configurar campos do relat\xF3rio.",
                   IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  configurar->trigger();
  // A missing program must be noticed before anything is started: the box appears and the executor
  // records no call.
  EXPECT_TRUE(executor_.chamadas.empty());

  // The file only has to exist for the check to pass; the executor here records the call and runs
  // the callback below in the editor's place.
  raiz_.Escreve("bin/Pelmor.exe", "#!/bin/sh\n");
  executor_.aoExecutar = [&] {
    raiz_.Escreve("config/DALBRO.ini", "[TELA]\r\nCOL_VALOR=_\r\nCOL_TERMINAL=_\r\nCOL_INDICE=_\r\n");
  };
  configurar->trigger();
  // Stops the test on a wrong count, since the next lines index the first call.
  ASSERT_EQ(executor_.chamadas.size(), 1u);
  EXPECT_EQ(executor_.chamadas[0].programa, pelmor);
  EXPECT_TRUE(executor_.chamadas[0].argumentos.empty());
  Lista();
  auto* grade = Filho<QTableView>("StringGrid_relatorio");
  // The hidden-looking index column counts too: value, terminal and index make three.
  EXPECT_EQ(grade->model()->columnCount(), 3);
  EXPECT_EQ(grade->model()->headerData(0, Qt::Horizontal).toString().split("\n")[0].trimmed(), "Valor");
  // The terminal is the second key in the new layout, hence position 1 and not COL_TERMINAL.
  EXPECT_EQ(Coluna(1), (QStringList{"PDVDAT01"}));

  // Now the program exists but fails to start, which has its own message, different from the one
  // for a missing file.
  executor_.inicia = false;
  dialogos_.Espera(kTituloMensagens,
                   "Problemas ao acessar [" + pelmor + "]! N\xE3o ser\xE1 poss\xEDvel configurar campos do relat\xF3rio.",
                   IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  configurar->trigger();
}
