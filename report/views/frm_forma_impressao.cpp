/*
 * Asks for a page orientation in a modal dialog. Escolhe runs the event loop; showEvent centres
 * the form and unchecks both radio buttons; a click sets the two flags and accepts, which ends the
 * loop. Escolhe then reads the flags, not the result of exec, so they carry the choice from one
 * showing to the next.
 */
#include "report/views/frm_forma_impressao.h"

#include <QFont>
#include <QGroupBox>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "qt_comum/texto_cp1252.h"

TfrmFormaImpressao::TfrmFormaImpressao(QWidget* pai) : QDialog(pai) {
  setObjectName("frmFormaImpressao");
  setWindowTitle(DeCp1252("Layout da P\xE1gina "));
  // No border icons: the operator answers with a click.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* v = new QVBoxLayout(this);
  v->setSizeConstraint(QLayout::SetFixedSize);
  auto* grupo = new QGroupBox;
  grupo->setObjectName("GroupBox1");
  QFont fonte("Arial");
  fonte.setBold(true);
  grupo->setFont(fonte);
  auto* g = new QVBoxLayout(grupo);
  RB_Retrato = new QRadioButton("Retrato");
  RB_Retrato->setObjectName("RB_Retrato");
  RB_Paisagem = new QRadioButton("Paisagem");
  RB_Paisagem->setObjectName("RB_Paisagem");
  g->addWidget(RB_Retrato);
  g->addWidget(RB_Paisagem);
  v->addWidget(grupo);
  // `clicked`, not `toggled`: unchecking them at each showing is no choice.
  connect(RB_Retrato, &QRadioButton::clicked, this, &TfrmFormaImpressao::RB_RetratoClick);
  connect(RB_Paisagem, &QRadioButton::clicked, this, &TfrmFormaImpressao::RB_PaisagemClick);
  // Comes after both buttons exist: FormActivate dereferences them.
  FormCreate();
}

void TfrmFormaImpressao::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous show comes from the window system, such as a restore after minimising; it must
  // not move the form again.
  if (e->spontaneous()) return;
  // With a 1920x1040 area at the origin and a 200x100 form: (959,519) - (99,49) = (860,470).
  if (const QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
  FormActivate();
}

void TfrmFormaImpressao::FormCreate() { FormActivate(); }

void TfrmFormaImpressao::FormActivate() {
  // Radio buttons of one group never all uncheck on their own.
  for (QRadioButton* b : {RB_Retrato, RB_Paisagem}) {
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
  }
}

void TfrmFormaImpressao::RB_RetratoClick() {
  // Both flags are written, so at most one is true whichever was chosen before.
  retrato_ = true;
  paisagem_ = false;
  accept();
}

void TfrmFormaImpressao::RB_PaisagemClick() {
  paisagem_ = true;
  retrato_ = false;
  accept();
}

std::optional<QPageLayout::Orientation> TfrmFormaImpressao::Escolhe() {
  exec();
  if (retrato_) return QPageLayout::Portrait;
  if (paisagem_) return QPageLayout::Landscape;
  return std::nullopt;
}
