/*
 * Edits one search by NSU, amount or time range and starts its listing. The radio buttons decide
 * which edits are visible; Sincroniza copies the chosen type and both texts into rel_.Pesquisa,
 * while the times get there through the Exit methods after a check. Keys and focus changes of the
 * edits pass through eventFilter first. The button synchronises once more, checks the times when
 * they are the choice, and calls listar_; closing the form ends the search through FormClose.
 */
#include "report/views/frm_pesquisa.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "qt_comum/texto_cp1252.h"
#include "report/log/pesquisa.h"
#include "report/log/relatorio.h"
#include "report/views/frm_interv_horario.h"

TfrmPesquisa::TfrmPesquisa(Relatorio& relatorio, std::function<void()> listar, QWidget* pai)
    : QDialog(pai), rel_(relatorio), listar_(std::move(listar)) {
  setObjectName("frmPesquisa");
  setWindowTitle("Pesquisa");
  setSizeGripEnabled(false);
  auto* grade = new QGridLayout(this);
  grade->setSizeConstraint(QLayout::SetFixedSize);  // single border
  auto* cabecalho = new QLabel(DeCp1252(relatorio.Edicao.tituloPesquisa));
  cabecalho->setObjectName("lbl_pesquisa");
  grade->addWidget(cabecalho, 0, 0, 1, 3);
  rb_nsuhost = new QRadioButton("&NsuHost");
  rb_nsuhost->setObjectName("rb_nsuhost");
  rb_valor = new QRadioButton("&Valor");
  rb_valor->setObjectName("rb_valor");
  rb_horario = new QRadioButton(DeCp1252("&Hor\xE1rio"));
  rb_horario->setObjectName("rb_horario");
  rb_nsuhost->setChecked(true);
  grade->addWidget(rb_nsuhost, 1, 0);
  grade->addWidget(rb_valor, 1, 1);
  grade->addWidget(rb_horario, 1, 2);
  ed_nsuhost = new QLineEdit;
  ed_nsuhost->setObjectName("ed_nsuhost");
  ed_nsuhost->setMaxLength(9);
  msk_valor = new QLineEdit;
  msk_valor->setObjectName("msk_valor");
  grade->addWidget(ed_nsuhost, 2, 0, 1, 3);
  grade->addWidget(msk_valor, 3, 0, 1, 3);
  lbl_hora_inicial = new QLabel("Hora Inicial");
  lbl_hora_final = new QLabel("Hora Final");
  msk_hora_inicial = NovaEdicaoHora("msk_hora_inicial");
  msk_hora_final = NovaEdicaoHora("msk_hora_final");
  grade->addWidget(lbl_hora_inicial, 4, 0);
  grade->addWidget(msk_hora_inicial, 4, 1);
  grade->addWidget(lbl_hora_final, 5, 0);
  grade->addWidget(msk_hora_final, 5, 1);
  BitBtn1 = new QPushButton("&Pesquisar");
  BitBtn1->setObjectName("BitBtn1");
  grade->addWidget(BitBtn1, 6, 0, 1, 3, Qt::AlignCenter);

  for (QLineEdit* e : {ed_nsuhost, msk_valor, msk_hora_inicial, msk_hora_final}) e->installEventFilter(this);
  // setChecked does not emit clicked, so FormActivate can check rb_nsuhost without running its
  // handler.
  connect(rb_nsuhost, &QRadioButton::clicked, this, &TfrmPesquisa::rb_nsuhostClick);
  connect(rb_valor, &QRadioButton::clicked, this, &TfrmPesquisa::rb_valorClick);
  connect(rb_horario, &QRadioButton::clicked, this, &TfrmPesquisa::rb_horarioClick);
  // textEdited, unlike textChanged, is not emitted by setText; msk_valorKeyUp rewrites the text
  // and could otherwise trigger itself.
  connect(msk_valor, &QLineEdit::textEdited, this, &TfrmPesquisa::msk_valorKeyUp);
  // textChanged also reports clear() and setText, so the engine sees an emptied or reformatted
  // text too.
  connect(ed_nsuhost, &QLineEdit::textChanged, this, &TfrmPesquisa::Sincroniza);
  connect(msk_valor, &QLineEdit::textChanged, this, &TfrmPesquisa::Sincroniza);
  connect(BitBtn1, &QPushButton::clicked, this, &TfrmPesquisa::BitBtn1Click);
  connect(this, &QDialog::finished, this, &TfrmPesquisa::FormClose);
}

void TfrmPesquisa::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormActivate();
}

void TfrmPesquisa::FormActivate() {
  msk_valor->clear();
  ed_nsuhost->clear();
  rb_nsuhost->setChecked(true);
  msk_valor->hide();
  ed_nsuhost->show();
  for (QLineEdit* e : {msk_hora_inicial, msk_hora_final}) {
    e->clear();
    e->hide();
  }
  lbl_hora_inicial->hide();
  lbl_hora_final->hide();
  ed_nsuhost->setFocus();
  // setChecked emits no clicked, and clearing an empty edit emits no textChanged: after a time
  // search with both texts empty, only this call puts the type back to NsuHost.
  Sincroniza();
}

void TfrmPesquisa::FormClose() { rel_.PesquisaAtiva = false; }

void TfrmPesquisa::Sincroniza() {
  PesquisaRegistros& p = rel_.Pesquisa;
  // With neither of the other two buttons checked the type is NsuHost. Both texts are copied
  // whatever the type; HoraInicial and HoraFinal are left alone.
  p.Tipo = rb_horario->isChecked() ? TipoPesquisa::Horario
           : rb_valor->isChecked() ? TipoPesquisa::Valor
                                   : TipoPesquisa::NsuHost;
  p.NsuHost = ParaCp1252(ed_nsuhost->text());
  p.Valor = ParaCp1252(msk_valor->text());
}

void TfrmPesquisa::rb_nsuhostClick() {
  if (!rb_nsuhost->isChecked()) return;
  for (QWidget* w : std::initializer_list<QWidget*>{msk_valor, msk_hora_inicial, msk_hora_final,
                                                     lbl_hora_inicial, lbl_hora_final})
    w->hide();
  ed_nsuhost->show();
  ed_nsuhost->clear();
  ed_nsuhost->setFocus();
  Sincroniza();
}

void TfrmPesquisa::rb_valorClick() {
  for (QWidget* w : std::initializer_list<QWidget*>{ed_nsuhost, msk_hora_inicial, msk_hora_final,
                                                     lbl_hora_inicial, lbl_hora_final})
    w->hide();
  msk_valor->show();
  msk_valor->clear();
  msk_valor->setFocus();
  // Needed even when the amount was already empty: clear() then emits nothing, and the new type
  // would not reach the engine.
  Sincroniza();
}

void TfrmPesquisa::rb_horarioClick() {
  ed_nsuhost->hide();
  msk_valor->hide();
  msk_valor->clear();
  for (QWidget* w : std::initializer_list<QWidget*>{msk_hora_inicial, msk_hora_final, lbl_hora_inicial,
                                                     lbl_hora_final})
    w->show();
  msk_hora_inicial->setFocus();
  Sincroniza();
}

// The whole text goes through ValorDigitado after each edit, not just the last key. setText leaves
// the cursor at the end.
void TfrmPesquisa::msk_valorKeyUp() { msk_valor->setText(DeCp1252(ValorDigitado(ParaCp1252(msk_valor->text())))); }

bool TfrmPesquisa::msk_hora_inicialExit() {
  const QString hora = ConfereEdicaoHora(rel_, msk_hora_inicial, kHoraInicialVazia, kHoraInicialInvalida);
  // Only an accepted time reaches the engine; after a refused one the earlier value stays there.
  if (!hora.isEmpty()) rel_.Pesquisa.HoraInicial = ParaCp1252(hora);
  return !hora.isEmpty();
}

bool TfrmPesquisa::msk_hora_finalExit() {
  const QString hora = ConfereEdicaoHora(rel_, msk_hora_final, kHoraFinalVazia, kHoraFinalInvalida);
  if (!hora.isEmpty()) rel_.Pesquisa.HoraFinal = ParaCp1252(hora);
  return !hora.isEmpty();
}

bool TfrmPesquisa::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress && (objeto == ed_nsuhost || objeto == msk_valor)) {
    // Only digits and Backspace are typed; other characters are dropped.
    const QString t = static_cast<QKeyEvent*>(evento)->text();
    // Keys without printable text, such as arrows, Tab and Backspace, pass. Codes from 128 up
    // become 0 before the cast, because narrowing could turn them into a digit: U+0131 would end
    // up as 0x31, '1'.
    if (!t.isEmpty() && t[0].isPrint() && !TeclaDaPesquisa(static_cast<char>(t[0].unicode() < 128 ? t[0].unicode() : 0)))
      return true;
  } else if (isVisible() && SaidaDaEdicao(evento) && rb_horario->isChecked()) {
    // A time that is no time never reaches the listing.
    if (objeto == msk_hora_inicial) msk_hora_inicialExit();
    else if (objeto == msk_hora_final) msk_hora_finalExit();
  }
  return QDialog::eventFilter(objeto, evento);
}

void TfrmPesquisa::BitBtn1Click() {
  Sincroniza();
  // Enter in an edit can click the button without a focus change, so the exit check may not have
  // run yet. The first bad time stops here: the second is not checked and one box appears.
  if (rb_horario->isChecked() && (!msk_hora_inicialExit() || !msk_hora_finalExit())) return;
  if (!ed_nsuhost->text().isEmpty() || !msk_valor->text().isEmpty()) {
    listar_();
  } else if (!rb_horario->isChecked()) {
    rel_.Mensagem(kCampoVazio);
  } else {
    // A time range has no text to test; the flag is set before listar_ so that it already holds
    // when the listing starts.
    rel_.HorarioInformado = true;
    listar_();
  }
}
