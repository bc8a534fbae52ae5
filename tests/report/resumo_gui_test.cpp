// "Resumo de Movimento" as the operator runs it: the menu item, "&Listar", the summary
// list in the grid's place, by product and, with "Autorizador" ticked, by network.
#include <QAction>
#include <QListWidget>
#include <QMenuBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include "qt_comum/texto_cp1252.h"
#include "report/views/tf_relat.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

class ResumoForma : public FormaRelatorioTeste {
 protected:
  // One credit sale of 100,00 (function 48) and one payment of 30,00 (function 64). The log and
  // the clock share the same day, and the test itself picks no date before listing.
  void Dia(const std::string& empresa) {
    g_.Grava(empresa, 2026, 12, 17,
             {RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010000", "101500", empresa),
              RegistroGerado("PDV00001", 64, 4, 51, "6062820000000003", "000000003000", "101600", empresa)});
    Hoje(2026, 12, 17);
  }
  // Copies the texts as they are now, so it must be called again after each listing.
  QStringList Linhas() {
    auto* l = Filho<QListWidget>("ListBox_RESUMO");
    QStringList v;
    for (int i = 0; i < l->count(); ++i) v << l->item(i)->text();
    return v;
  }
};

const QString kCabecalho1 =
    "Empresa  Instituicao      Cartao    Operacao  Transacoes      Completas  Transacoes      Pendentes          Valor";
const QString kCabecalho2 =
    "                                              Quantidade          Valor  Quantidade          Valor          Saque";

}  // namespace

TEST_F(ResumoForma, ListarMostraOResumo) {
  Dia("LOJA0001");
  Tf_relat& f = Abre();
  f.menuBar()->findChild<QAction*>("Resumodevendas1")->trigger();
  Lista();
  EXPECT_TRUE(dialogos_.mostradas().empty());
  EXPECT_FALSE(Filho<QListWidget>("ListBox_RESUMO")->isHidden());
  EXPECT_TRUE(Filho<QTableView>("StringGrid_relatorio")->isHidden());
  QStringList l = Linhas();
  // Stops the test here when the list is short, as the indexes below would run past its end.
  ASSERT_GE(l.size(), 6);
  EXPECT_EQ(l[0], kCabecalho1);
  EXPECT_EQ(l[1], kCabecalho2);
  EXPECT_EQ(l[3].trimmed(), "LOJA0001");
  char linha[160];
  // In code page 1252 the \xC0 is a single byte, so the padding, which counts bytes, gives the
  // right width; the line is converted to a QString only afterwards. The empty last fields are
  // padded as well, because contains() compares whole items.
  std::snprintf(linha, sizeof linha, "%-9s%-17s%-10s%-10s%9s%15s%12s%15s%15s", "", "HiperCard", "Credito", "\xC0 vista ",
                "1", "100,00", "", "", "");
  EXPECT_TRUE(l.contains(DeCp1252(linha))) << l.join("\n").toStdString();
  EXPECT_FALSE(l.contains("Autorizador", Qt::CaseSensitive));
  // filter() matches part of an item, so the padding around the label does not matter.
  EXPECT_TRUE(l.filter("Total Pagamento").size() == 1);

  // By network: the heading's "Autorizador" line and the network's name line.
  auto* classifica = Filho<QListWidget>("list_classifica");
  classifica->item(2)->setCheckState(Qt::Checked);
  Lista();
  l = Linhas();
  ASSERT_GE(l.size(), 8);
  EXPECT_EQ(l[0], kCabecalho1);
  EXPECT_EQ(l[3].trimmed(), "Autorizador");
  // The network heading takes the company's former place at index 3 and moves the company down two
  // lines.
  EXPECT_EQ(l[5].trimmed(), "LOJA0001");
  EXPECT_EQ(l[7].trimmed(), "HiperCard");
  EXPECT_TRUE(dialogos_.mostradas().empty());
}
