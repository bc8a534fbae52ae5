/*
 * Turns a toolkit-neutral box description into a QMessageBox, runs it modally and maps the clicked
 * button back to the program's own answer. The two switch helpers translate icon and buttons on
 * the way in; SemBotao supplies the answer when no known button comes out.
 */
#include "qt_comum/dialogos_qt.h"

#include <QMessageBox>

#include "qt_comum/texto_cp1252.h"

namespace {

QMessageBox::Icon IconeQt(IconeDialogo i) {
  switch (i) {
    case IconeDialogo::Informacao: return QMessageBox::Information;
    case IconeDialogo::Aviso: return QMessageBox::Warning;
    case IconeDialogo::Erro: return QMessageBox::Critical;
    case IconeDialogo::Pergunta: return QMessageBox::Question;
    // With no default label, the compiler can warn when a new icon is left out.
    case IconeDialogo::Nenhum: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BotoesQt(BotoesDialogo b) {
  switch (b) {
    case BotoesDialogo::OkCancela: return QMessageBox::Ok | QMessageBox::Cancel;
    case BotoesDialogo::SimNao: return QMessageBox::Yes | QMessageBox::No;
    case BotoesDialogo::SimNaoCancela:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case BotoesDialogo::Ok: break;
  }
  return QMessageBox::Ok;
}

// The answer of a box closed without a button.
RespostaDialogo SemBotao(BotoesDialogo b) {
  switch (b) {
    case BotoesDialogo::OkCancela:
    case BotoesDialogo::SimNaoCancela: return RespostaDialogo::Cancela;
    case BotoesDialogo::SimNao: return RespostaDialogo::Nao;
    case BotoesDialogo::Ok: break;
  }
  return RespostaDialogo::Ok;
}

}  // namespace

RespostaDialogo DialogosQt::Mensagem(const CaixaMensagem& caixa) {
  // dono_ is read for each box, so DefineDono takes effect from the next one; null gives a box
  // without a parent.
  QMessageBox box(IconeQt(caixa.icone), DeCp1252(caixa.titulo), DeCp1252(caixa.texto),
                  BotoesQt(caixa.botoes), caixa.semJanelaDona ? nullptr : dono_);
  // Qt would otherwise guess the format and could render text that looks like HTML as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
  // With no clicked button, standardButton gives NoButton, which takes the default branch to
  // SemBotao.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return RespostaDialogo::Ok;
    case QMessageBox::Yes: return RespostaDialogo::Sim;
    case QMessageBox::No: return RespostaDialogo::Nao;
    case QMessageBox::Cancel: return RespostaDialogo::Cancela;
    default: break;
  }
  return SemBotao(caixa.botoes);
}
