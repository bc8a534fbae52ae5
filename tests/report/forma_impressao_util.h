// Answers the page-layout form a printing opens: once it is up (modal, shown), the test's
// action runs on it; the printing waits for the answer as the operator's would.
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "report/views/frm_forma_impressao.h"

// `acao` runs on the form the next time one is shown modally.
inline void RespondeFormaImpressao(std::function<void(TfrmFormaImpressao&)> acao) {
  auto* relogio = new QTimer;
  relogio->setInterval(1);
  QObject::connect(relogio, &QTimer::timeout, [relogio, acao = std::move(acao)] {
    auto* f = qobject_cast<TfrmFormaImpressao*>(QApplication::activeModalWidget());
    if (f == nullptr || !f->isVisible()) return;
    relogio->stop();
    relogio->deleteLater();
    acao(*f);
  });
  relogio->start();
}

// A click on one of the two buttons, on its round mark.
inline void ClicaOrientacao(TfrmFormaImpressao& f, const char* nome) {
  auto* b = f.findChild<QRadioButton*>(nome);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

inline void EscolheRetrato() {
  RespondeFormaImpressao([](TfrmFormaImpressao& f) { ClicaOrientacao(f, "RB_Retrato"); });
}
inline void EscolhePaisagem() {
  RespondeFormaImpressao([](TfrmFormaImpressao& f) { ClicaOrientacao(f, "RB_Paisagem"); });
}
// Closed with Escape, no button clicked.
inline void FechaSemEscolher() {
  RespondeFormaImpressao([](TfrmFormaImpressao& f) { QTest::keyClick(&f, Qt::Key_Escape); });
}
