#include "qt_comum/traducoes_qt.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

QString SemAtalho(QString t) { return t.remove('&'); }

}  // namespace

// The standard buttons of boxes and dialogs read Portuguese once the programs load Qt's
// translation at start (without it they read Yes/No/Cancel).
TEST(TraducoesQt, BotoesPadraoEmPortugues) {
  QTranslator* traducao = CarregaTraducoesQt();
  ASSERT_NE(traducao, nullptr) << "Qt's Portuguese translation (qt6-translations-l10n) is missing";
  {
    QMessageBox box(QMessageBox::Question, "t", "x",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    EXPECT_EQ(SemAtalho(box.button(QMessageBox::Yes)->text()), "Sim");
    EXPECT_EQ(SemAtalho(box.button(QMessageBox::No)->text()), QString::fromUtf8("N\u00e3o"));
    EXPECT_EQ(SemAtalho(box.button(QMessageBox::Cancel)->text()), "Cancelar");
    EXPECT_EQ(SemAtalho(box.button(QMessageBox::Ok)->text()), "OK");
    QDialogButtonBox botoes(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(SemAtalho(botoes.button(QDialogButtonBox::Ok)->text()), "OK");
    EXPECT_EQ(SemAtalho(botoes.button(QDialogButtonBox::Cancel)->text()), "Cancelar");
  }
  // The other tests of this program keep Qt's own texts.
  QCoreApplication::removeTranslator(traducao);
  delete traducao;
}
