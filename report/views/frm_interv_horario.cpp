/*
 * Collects a start and an end time and hands them to the engine before a listing. Leaving an edit
 * by Tab, Enter or a click passes through eventFilter to its Exit method, which checks and
 * rewrites the text with ConfereEdicaoHora; the button repeats both checks, calls InformaHorario
 * and then listar_. The three free functions at the top carry the edit rules and also serve the
 * search form.
 */
#include "report/views/frm_interv_horario.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "qt_comum/texto_cp1252.h"
#include "report/log/pesquisa.h"
#include "report/log/relatorio.h"

// Returned without a parent: the caller must put it in a layout or delete it.
QLineEdit* NovaEdicaoHora(const char* nome) {
  auto* e = new QLineEdit;
  e->setObjectName(nome);
  // The hour's first digit may be left out; the blanks show as spaces.
  e->setInputMask("09:99:99; ");
  e->setMaximumWidth(90);
  return e;
}

QString ConfereEdicaoHora(Relatorio& relatorio, QLineEdit* edicao, const char* vazia, const char* invalida) {
  // displayText keeps the mask's blanks, so the positions stay fixed: a time without its first
  // digit reads " 9:30:00", while text() would give "9:30:00".
  const std::optional<std::string> hora = HoraDaEdicao(ParaCp1252(edicao->displayText()), vazia);
  if (hora) {
    edicao->setText(DeCp1252(*hora));
    return DeCp1252(*hora);
  }
  relatorio.Mensagem(invalida);
  edicao->clear();
  edicao->setFocus();
  return {};
}

bool SaidaDaEdicao(QEvent* evento) {
  if (evento->type() != QEvent::FocusOut) return false;
  // Losing the focus to another window or to a popup menu is no exit, so the message box raised by
  // a check does not start a second check.
  const Qt::FocusReason motivo = static_cast<QFocusEvent*>(evento)->reason();
  return motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason;
}

Tfrm_interv_horario::Tfrm_interv_horario(Relatorio& relatorio, std::function<void()> listar, QWidget* pai)
    : QDialog(pai), rel_(relatorio), listar_(std::move(listar)) {
  setObjectName("frm_interv_horario");
  setWindowTitle("Intervalo por Hora");
  auto* grade = new QGridLayout(this);
  msk_hora_inicial = NovaEdicaoHora("msk_hora_inicial");
  msk_hora_final = NovaEdicaoHora("msk_hora_final");
  grade->addWidget(new QLabel("Hora Inicial"), 0, 0);
  grade->addWidget(msk_hora_inicial, 0, 1);
  grade->addWidget(new QLabel("Hora Final"), 1, 0);
  grade->addWidget(msk_hora_final, 1, 1);
  bt_pesquisar = new QPushButton("&Pesquisar");
  bt_pesquisar->setObjectName("bt_pesquisar");
  // Enter moves the focus on, also from the button.
  bt_pesquisar->setAutoDefault(false);
  grade->addWidget(bt_pesquisar, 2, 0, 1, 2, Qt::AlignCenter);
  msk_hora_inicial->installEventFilter(this);
  msk_hora_final->installEventFilter(this);
  connect(bt_pesquisar, &QPushButton::clicked, this, &Tfrm_interv_horario::bt_pesquisarClick);
  // Left without listing: no interval holds for the next listing.
  connect(this, &QDialog::finished, this, [this] { rel_.CancelaHorario(); });
}

void Tfrm_interv_horario::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) FormActivate();
}

void Tfrm_interv_horario::FormActivate() {
  msk_hora_inicial->clear();
  msk_hora_final->clear();
  msk_hora_inicial->setFocus();
}

void Tfrm_interv_horario::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // The edit loses the focus as if by Tab, so Enter also runs the time check.
    focusNextChild();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool Tfrm_interv_horario::eventFilter(QObject* objeto, QEvent* evento) {
  if (isVisible() && SaidaDaEdicao(evento)) {
    if (objeto == msk_hora_inicial) msk_hora_inicialExit();
    else if (objeto == msk_hora_final) msk_hora_finalExit();
  }
  // The base class decides the result, so the edit still handles its own FocusOut.
  return QDialog::eventFilter(objeto, evento);
}

bool Tfrm_interv_horario::msk_hora_inicialExit() {
  return !ConfereEdicaoHora(rel_, msk_hora_inicial, kHoraInicialVazia, kHoraInicialInvalida).isEmpty();
}

bool Tfrm_interv_horario::msk_hora_finalExit() {
  return !ConfereEdicaoHora(rel_, msk_hora_final, kHoraFinalVazia, kHoraFinalInvalida).isEmpty();
}

void Tfrm_interv_horario::bt_pesquisarClick() {
  // The edits are checked again: a time typed without leaving its edit is not listed
  // unchecked.
  if (!msk_hora_inicialExit() || !msk_hora_finalExit()) return;
  // Both edits now hold complete times, so text() has no blanks to drop. The engine gets the
  // interval before listar_ starts the listing; listar_ must hold a callable, as an empty
  // std::function throws.
  rel_.InformaHorario(ParaCp1252(msk_hora_inicial->text()), ParaCp1252(msk_hora_final->text()));
  listar_();
}
