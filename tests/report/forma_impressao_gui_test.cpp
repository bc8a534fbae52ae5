// The page-layout form: what it looks like, and the orientation it hands a printing
// across several printings (the choice is kept; closing without a click changes nothing).
#include <QGroupBox>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <optional>

#include "qt_comum/texto_cp1252.h"
#include "report/views/frm_forma_impressao.h"
#include "tests/report/forma_impressao_util.h"

namespace {

TEST(FormaImpressao, TituloEBotoesArialNegrito) {
  TfrmFormaImpressao f;
  EXPECT_EQ(f.windowTitle(), DeCp1252("Layout da P\xE1gina "));
  EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
  auto* r = f.findChild<QRadioButton*>("RB_Retrato");
  auto* p = f.findChild<QRadioButton*>("RB_Paisagem");
  ASSERT_TRUE(r && p);
  EXPECT_EQ(r->text(), "Retrato");
  EXPECT_EQ(p->text(), "Paisagem");
  for (QRadioButton* b : {r, p}) {
    EXPECT_EQ(b->parentWidget(), f.findChild<QGroupBox*>("GroupBox1"));
    EXPECT_TRUE(b->font().bold());
    EXPECT_EQ(b->font().family(), "Arial");
    EXPECT_FALSE(b->isChecked());
  }
}

TEST(FormaImpressao, OrientacaoEntreImpressoes) {
  TfrmFormaImpressao f;
  // Never chosen: the printer keeps its own orientation.
  FechaSemEscolher();
  EXPECT_EQ(f.Escolhe(), std::nullopt);
  EXPECT_FALSE(f.Retrato() || f.Paisagem());

  EscolheRetrato();
  EXPECT_EQ(f.Escolhe(), QPageLayout::Portrait);
  EXPECT_TRUE(f.Retrato());
  EXPECT_FALSE(f.Paisagem());

  // The next printing shows both buttons unchecked; closed without a click, portrait holds.
  bool desmarcados = false;
  RespondeFormaImpressao([&](TfrmFormaImpressao& forma) {
    desmarcados = !forma.findChild<QRadioButton*>("RB_Retrato")->isChecked() &&
                  !forma.findChild<QRadioButton*>("RB_Paisagem")->isChecked();
    QTest::keyClick(&forma, Qt::Key_Escape);
  });
  EXPECT_EQ(f.Escolhe(), QPageLayout::Portrait);
  EXPECT_TRUE(desmarcados);

  EscolhePaisagem();
  EXPECT_EQ(f.Escolhe(), QPageLayout::Landscape);
  EXPECT_FALSE(f.Retrato());
  EXPECT_TRUE(f.Paisagem());

  // A click on the button already chosen before is a choice too.
  EscolheRetrato();
  EXPECT_EQ(f.Escolhe(), QPageLayout::Portrait);
  EscolheRetrato();
  EXPECT_EQ(f.Escolhe(), QPageLayout::Portrait);
  EXPECT_FALSE(f.isVisible());
}

}  // namespace
