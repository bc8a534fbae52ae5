// The sort keys of the single-company form: "Empresa" among them, enabled from the start,
// and the two arrow buttons that reorder them (the multi-company form has neither); no
// title-click sort there.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "qt_comum/texto_cp1252.h"
#include "report/single_company/edicao_dalbro.h"
#include "report/views/tf_relat.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

class ChavesDalbro : public FormaRelatorioTeste {
 protected:
  void SetUp() override {
    FormaRelatorioTeste::SetUp();
    // A day of logs wherever either edition looks for them.
    for (const char* empresa : {"LOJA0001", ""})
      g_.Grava(empresa, 2026, 12, 17,
               {RegistroGerado("PDV00002", 48, 4, kRedeHipercard, "6062820000000003", "000000010000", "101502"),
                RegistroGerado("PDV00001", 48, 4, kRedeHipercard, "6062820000000003", "000000002000", "101501")});
    Hoje(2026, 12, 17);
  }
  QStringList Itens() {
    QStringList v;
    auto* lista = Filho<QListWidget>("ListBox2");
    for (int i = 0; i < lista->count(); ++i) v << lista->item(i)->text();
    return v;
  }
};

TEST_F(ChavesDalbro, SoOFormularioDeUmaEmpresaTemAsSetas) {
  Abre(kEdicaoQuorvin);
  // (The search form's own "BitBtn1" is another button.)
  auto* caixa = Filho<QGroupBox>("gb_classifica");
  EXPECT_EQ(caixa->findChild<QPushButton*>("BitBtn1"), nullptr);
  EXPECT_EQ(caixa->findChild<QPushButton*>("BitBtn2"), nullptr);
  EXPECT_EQ(Itens().size(), 4);
  EXPECT_FALSE(Itens().contains("Empresa"));
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

// Up on the first key puts it last, down on the last puts it first; the key keeps its
// check mark and its selection; the listing then sorts by the keys in their new order.
TEST_F(ChavesDalbro, SetasReordenamAsChaves) {
  Abre(kEdicaoDalbro);
  auto* lista = Filho<QListWidget>("ListBox2");
  auto* caixa = Filho<QGroupBox>("gb_classifica");
  auto* sobe = caixa->findChild<QPushButton*>("BitBtn1");
  auto* desce = caixa->findChild<QPushButton*>("BitBtn2");
  ASSERT_NE(sobe, nullptr);
  ASSERT_NE(desce, nullptr);
  EXPECT_TRUE(sobe->isVisibleTo(forma_.get()));
  EXPECT_EQ(ParaCp1252(sobe->toolTip()), "Define a ordem de classifica\xE7\xE3o do campo.");
  EXPECT_EQ(ParaCp1252(desce->toolTip()), "Define a ordem de classifica\xE7\xE3o do campo.");
  EXPECT_TRUE(lista->isEnabled());
  const QString cod = DeCp1252("C\xF3" "d. transa\xE7\xE3o");
  EXPECT_EQ(Itens(), (QStringList{"Empresa", "Produto", "Autorizador", "Pdv", cod}));

  lista->item(0)->setCheckState(Qt::Checked);  // "Empresa"
  lista->setCurrentRow(0);
  QTest::mouseClick(sobe, Qt::LeftButton);
  EXPECT_EQ(Itens(), (QStringList{"Produto", "Autorizador", "Pdv", cod, "Empresa"}));
  EXPECT_EQ(lista->currentRow(), 4);
  EXPECT_EQ(lista->item(4)->checkState(), Qt::Checked);
  EXPECT_EQ(lista->item(0)->checkState(), Qt::Unchecked);
  QTest::mouseClick(sobe, Qt::LeftButton);
  EXPECT_EQ(Itens(), (QStringList{"Produto", "Autorizador", "Pdv", "Empresa", cod}));
  EXPECT_EQ(lista->currentRow(), 3);
  QTest::mouseClick(desce, Qt::LeftButton);
  QTest::mouseClick(desce, Qt::LeftButton);
  EXPECT_EQ(Itens(), (QStringList{"Empresa", "Produto", "Autorizador", "Pdv", cod}));
  EXPECT_EQ(lista->currentRow(), 0);
  EXPECT_EQ(lista->item(0)->checkState(), Qt::Checked);
  EXPECT_TRUE(lista->hasFocus());

  // "Pdv" checked too, then moved above "Empresa": the listing's key follows the list.
  lista->item(3)->setCheckState(Qt::Checked);
  lista->setCurrentRow(3);
  for (int i = 0; i < 3; ++i) QTest::mouseClick(sobe, Qt::LeftButton);
  EXPECT_EQ(Itens(), (QStringList{"Pdv", "Empresa", "Produto", "Autorizador", cod}));
  EXPECT_EQ(rel_->ver_se_classifica(), "-Pdv-Empresa");
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

// The company text is a filter the operator types: Enter upper-cases it.
TEST_F(ChavesDalbro, EnterNaEmpresaPoeEmMaiusculas) {
  Abre(kEdicaoDalbro);
  auto* empresa = Filho<QComboBox>("cb_cod_empresa");
  empresa->lineEdit()->setFocus();
  empresa->lineEdit()->selectAll();
  QTest::keyClicks(empresa->lineEdit(), "loja0001");
  QTest::keyClick(empresa->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(empresa->currentText(), "LOJA0001");
  EXPECT_EQ(rel_->cb_cod_empresa.texto, "LOJA0001");
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

// A click on the "Hora" title (which sorts Quorvin's grid) leaves the grid as listed.
TEST_F(ChavesDalbro, SemOrdenacaoPeloTitulo) {
  Abre(kEdicaoDalbro);
  Lista();
  auto* grade = Filho<QTableView>("StringGrid_relatorio");
  const int coluna = rel_->Layout.coluna[COL_HORA];
  const int terminal = rel_->Layout.coluna[COL_TERMINAL];
  ASSERT_EQ(rel_->Grade.Celula(2, terminal), "PDV00002");
  QHeaderView* titulos = grade->horizontalHeader();
  QTest::mouseClick(titulos->viewport(), Qt::LeftButton, {},
                    QPoint(titulos->sectionViewportPosition(coluna) + 5, 3));
  EXPECT_EQ(rel_->Grade.Celula(2, terminal), "PDV00002");
  EXPECT_TRUE(grade->toolTip().isEmpty());
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

}  // namespace
