// The single-company edition's instalment items as the operator reaches them: the menu
// items' names, the preview after the listing's files (one window), the export item off
// at start, on after the preview, off again when "Imprimir" opens without the instalment
// summary; its file and box; "Para Arquivo" inert meanwhile. The multi-company edition
// has no export item.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "report/single_company/edicao_dalbro.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

namespace fs = std::filesystem;

class ExportaParcelasForma : public FormaRelatorioTeste {
 protected:
  // Today's instalment purchases in a .dat and a .pol log, where either edition looks for
  // them: the company's directory and the log directory itself.
  void DiaComParceladas() {
    auto compra = [](const std::string& parcelas, const std::string& valor) {
      RegistroLog r = RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", valor);
      r.DefineTexto(kCampoCodigoProcessamento, "003000");
      r.CopiaTexto(kCampoParcelas, parcelas);
      return r;
    };
    for (const std::string empresa : {"LOJA0001", ""}) {
      g_.Grava(empresa, 2026, 12, 17, {compra("03", "000000010000"), compra("10", "000000001000")});
      g_.Grava(empresa, 2026, 12, 17, {compra("03", "000000005000")}, 51, "pol");
    }
    Hoje(2026, 12, 17);
    lst_ = raiz_.raiz() + "/lst";
    fs::create_directories(lst_);
  }
  QAction* Item(const char* nome) { return forma_->menuBar()->findChild<QAction*>(nome); }
  static std::vector<QPrintPreviewDialog*> Previas() {
    std::vector<QPrintPreviewDialog*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<QPrintPreviewDialog*>(w); p != nullptr && p->isVisible()) v.push_back(p);
    return v;
  }
  std::string lst_;
};

}  // namespace

TEST_F(ExportaParcelasForma, ItensDoResumoParceladoEExportacao) {
  DiaComParceladas();
  Abre(kEdicaoDalbro);
  EXPECT_EQ(Item("ResumodeTransaesParceladas1"), nullptr);
  EXPECT_EQ(Item("ResumodeProdutosRendavio1"), nullptr);
  ASSERT_NE(Item("ResumodeProdutoRendavio1"), nullptr);
  QAction* parceladas = Item("ResTrnParc");
  QAction* exporta = Item("ParaArquivoResumodeTrnsParceladas1");
  QAction* arquivo = Item("Arquivo1");
  auto* imprimir = forma_->menuBar()->findChild<QMenu*>("Imprimir1");
  ASSERT_TRUE(parceladas != nullptr && exporta != nullptr && arquivo != nullptr && imprimir != nullptr);
  EXPECT_EQ(exporta->text(), "Para Arquivo - Resumo de Trns Parceladas");
  EXPECT_TRUE(imprimir->actions().contains(exporta));
  EXPECT_FALSE(exporta->isEnabled()) << "off at start";

  parceladas->trigger();
  EXPECT_TRUE(parceladas->isChecked());
  Lista();
  ASSERT_TRUE(QTest::qWaitFor([] { return !Previas().empty(); }));
  EXPECT_EQ(Previas().size(), 1u) << "the preview after the second file is the first one's window";
  EXPECT_TRUE(exporta->isEnabled());
  for (QPrintPreviewDialog* p : Previas()) p->close();

  // "Para Arquivo" does nothing while the instalment summary is ticked: no file, no box.
  ASSERT_TRUE(arquivo->isEnabled());
  arquivo->trigger();
  EXPECT_FALSE(fs::exists(lst_ + "/RSM_1217.PRN"));
  EXPECT_TRUE(dialogos_.mostradas().empty());

  const std::string caminho = lst_ + "/Log_1217.prn";
  dialogos_.Espera("Relat\xF3rio do Zelto", "Arquivo  " + caminho + " criado com sucesso.", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  exporta->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  ASSERT_TRUE(fs::exists(caminho));
  EXPECT_GT(fs::file_size(caminho), 0u);

  // Opening "Imprimir" keeps the item while the instalment summary is ticked, and turns
  // it off once another report is chosen.
  emit imprimir->aboutToShow();
  EXPECT_TRUE(exporta->isEnabled());
  Item("Resumodevendas1")->trigger();
  EXPECT_FALSE(parceladas->isChecked());
  EXPECT_TRUE(exporta->isEnabled()) << "until Imprimir is opened";
  emit imprimir->aboutToShow();
  EXPECT_FALSE(exporta->isEnabled());

  // Without its "lst" directory the export fails silently and leaves no file.
  parceladas->trigger();
  Lista();
  ASSERT_TRUE(QTest::qWaitFor([] { return !Previas().empty(); }));
  for (QPrintPreviewDialog* p : Previas()) p->close();
  fs::remove_all(lst_);
  ASSERT_TRUE(exporta->isEnabled());
  exporta->trigger();
  EXPECT_FALSE(fs::exists(lst_));
  EXPECT_EQ(dialogos_.mostradas().size(), 1u) << "only the earlier export's box";
}

TEST_F(ExportaParcelasForma, EdicaoDeVariasEmpresasSemExportacao) {
  DiaComParceladas();
  Abre();
  EXPECT_EQ(Item("ParaArquivoResumodeTrnsParceladas1"), nullptr);
  EXPECT_EQ(Item("ResTrnParc"), nullptr);
  ASSERT_NE(Item("ResumodeTransaesParceladas1"), nullptr);
  ASSERT_NE(Item("ResumodeProdutosRendavio1"), nullptr);
}
