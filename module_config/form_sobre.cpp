/*
 * Builds the fixed-size modal About box and fills in its two titles. The constructor places the
 * title labels blank, so FormActivate has to run before the box can show a name or version. Each
 * title is a pair of labels holding the same text, which must change together.
 */
#include "module_config/form_sobre.h"

#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

#include "module_config/textos_tesken.h"
#include "qt_comum/texto_cp1252.h"

namespace {

QLabel* Titulo(QWidget* pai, const char* nome, int x, int y, const QColor& cor) {
  auto* l = new QLabel(pai);
  l->setObjectName(nome);
  l->setGeometry(x, y, 330, 34);
  QFont f("Times New Roman", 18, QFont::Bold, true);
  l->setFont(f);
  // The transparent background lets the shadow label show around the letters of the title drawn
  // over it.
  l->setStyleSheet(QString("color: %1; background: transparent").arg(cor.name()));
  return l;
}

}  // namespace

TF_about::TF_about(QWidget* dono) : QDialog(dono) {
  setObjectName("F_about");
  setWindowTitle("Sobre o produto");
  setModal(true);
  setFixedSize(370, 200);
  auto* painel = new QFrame(this);
  painel->setGeometry(8, 8, 354, 184);
  painel->setFrameShape(QFrame::Panel);
  painel->setStyleSheet("background: silver");
  // Shadows first: the titles are drawn over them.
  lbl_sombra = Titulo(painel, "lbl_sombra", 14, 14, Qt::gray);
  // Sits 2 pixels up and left of its shadow: 12,12 against 14,14.
  lbl_titulo = Titulo(painel, "lbl_titulo", 12, 12, Qt::darkBlue);
  lbl_sombra2 = Titulo(painel, "lbl_sombra2", 14, 54, Qt::gray);
  lbl_titulo2 = Titulo(painel, "lbl_titulo2", 12, 52, Qt::darkBlue);
  auto* direitos = new QLabel(painel);
  direitos->setGeometry(12, 110, 330, 60);
  direitos->setWordWrap(true);
  direitos->setFrameShape(QFrame::Panel);
  direitos->setText(DeCp1252("Zelto TEF - Todos os direitos reservados.\nEste programa \xE9 "
                             "protegido pelas leis de direitos autorais."));
}

void TF_about::FormActivate(const std::string& titulo_aplicacao) {
  lbl_titulo->setText(DeCp1252(titulo_aplicacao));
  lbl_sombra->setText(DeCp1252(titulo_aplicacao));
  const QString versao = DeCp1252(std::string("Vers\xE3o ") + kVersaoTesken);
  lbl_titulo2->setText(versao);
  lbl_sombra2->setText(versao);
}

// QDialog's own key handling is bypassed, so Esc also ends with Accepted instead of Rejected.
void TF_about::keyPressEvent(QKeyEvent*) { accept(); }
