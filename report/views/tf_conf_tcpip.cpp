/*
 * Edits the one server address the engine holds, through a small dialog with a text field and two
 * buttons. A showing by the program reloads the parameters, so text typed but not confirmed is
 * gone at the next opening. Confirming passes the text to the engine in CP1252 and runs its
 * handler.
 */
#include "report/views/tf_conf_tcpip.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "qt_comum/texto_cp1252.h"
#include "report/log/relatorio.h"

TfrmConf_Tcpip::TfrmConf_Tcpip(Relatorio& relatorio, QWidget* pai) : QDialog(pai), rel_(relatorio) {
  setObjectName("frmConf_Tcpip");
  setWindowTitle(DeCp1252("Configura\xE7\xE3o de Comunica\xE7\xE3o "));
  // The system menu only: no help button, no resizing.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* v = new QVBoxLayout(this);
  // The layout pins the dialog to its size hint, so its border cannot be dragged.
  v->setSizeConstraint(QLayout::SetFixedSize);
  auto* grupo = new QGroupBox(DeCp1252("Comunica\xE7\xE3o TCP/IP "));
  auto* g = new QGridLayout(grupo);
  g->addWidget(new QLabel(DeCp1252("Endere\xE7o TCP/IP")), 0, 0);
  ed_end_tcpip = new QLineEdit;
  ed_end_tcpip->setObjectName("ed_end_tcpip");
  ed_end_tcpip->setMinimumWidth(160);
  g->addWidget(ed_end_tcpip, 0, 1);
  v->addWidget(grupo);
  auto* botoes = new QHBoxLayout;
  bt_confirma = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "&Confirma");
  bt_confirma->setObjectName("bt_confirma");
  bt_confirma->setDefault(true);
  bt_encerra = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "&Encerra");
  bt_encerra->setObjectName("bt_encerra");
  botoes->addStretch();
  botoes->addWidget(bt_confirma);
  botoes->addWidget(bt_encerra);
  botoes->addStretch();
  v->addLayout(botoes);
  connect(bt_confirma, &QPushButton::clicked, this, &TfrmConf_Tcpip::bt_confirmaClick);
  connect(bt_encerra, &QPushButton::clicked, this, &TfrmConf_Tcpip::bt_encerraClick);
}

void TfrmConf_Tcpip::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous show comes from the window system, as when a minimised window is restored;
  // reloading then would wipe what the operator is typing.
  if (e->spontaneous()) return;
  // Centred on the screen, not over the main form.
  if (const QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
  FormActivate();
}

void TfrmConf_Tcpip::FormActivate() {
  rel_.LeParamRel();
  ed_end_tcpip->setText(DeCp1252(rel_.ed_end_tcpip));
  ed_end_tcpip->setFocus();
}

void TfrmConf_Tcpip::bt_confirmaClick() {
  rel_.ed_end_tcpip = ParaCp1252(ed_end_tcpip->text());
  rel_.bt_confirmaClick();
  // The field shows what the engine holds after its handler, which need not be the text typed.
  ed_end_tcpip->setText(DeCp1252(rel_.ed_end_tcpip));
}

void TfrmConf_Tcpip::bt_encerraClick() { reject(); }
