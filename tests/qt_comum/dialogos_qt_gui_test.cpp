/*
 * Tests the real Qt message boxes and the scripted fake that stands in for them. The Qt cases open
 * a modal QMessageBox, which a timer queued beforehand inspects and closes from inside its event
 * loop. The fake's cases provoke its failures on purpose and catch them with GoogleTest's own
 * macros.
 */
#include "qt_comum/dialogos_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "qt_comum/texto_cp1252.h"
#include "tests/qt_comum/dialogos_falsos.h"

namespace {

// What the box looked like while it was up, copied out so that it can be checked after Mensagem
// has returned.
struct Visto {
  QString titulo, texto;
  QMessageBox::Icon icone = QMessageBox::NoIcon;
  QMessageBox::StandardButtons botoes;
  QWidget* dono = nullptr;
};

// Shows `caixa` through DialogosQt; once it is up, records it and presses `botao`
// (NoButton: closes it with Escape).
RespostaDialogo MostraEResponde(DialogosQt& d, const CaixaMensagem& caixa,
                                QMessageBox::StandardButton botao, Visto& visto) {
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      ADD_FAILURE() << "no box";
      return;
    }
    visto = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
             box->parentWidget()};
    if (botao == QMessageBox::NoButton)
      box->reject();
    else
      box->button(botao)->click();
  });
  // Blocks until the lambda above closes the box, so the locals it captured by reference are still
  // alive when it runs.
  return d.Mensagem(caixa);
}

}  // namespace

TEST(DialogosQt, LegendaTextoIconeBotoesEResposta) {
  QWidget janela;
  DialogosQt d(&janela);
  struct Caso {
    IconeDialogo icone;
    BotoesDialogo botoes;
    QMessageBox::StandardButton aperta;
    QMessageBox::Icon iconeQt;
    QMessageBox::StandardButtons botoesQt;
    RespostaDialogo resposta;
  } casos[] = {
      {IconeDialogo::Erro, BotoesDialogo::Ok, QMessageBox::Ok, QMessageBox::Critical,
       QMessageBox::Ok, RespostaDialogo::Ok},
      {IconeDialogo::Pergunta, BotoesDialogo::SimNao, QMessageBox::No, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No, RespostaDialogo::Nao},
      {IconeDialogo::Nenhum, BotoesDialogo::SimNaoCancela, QMessageBox::Yes,
       QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       RespostaDialogo::Sim},
      {IconeDialogo::Informacao, BotoesDialogo::OkCancela, QMessageBox::NoButton,
       QMessageBox::Information, QMessageBox::Ok | QMessageBox::Cancel,
       RespostaDialogo::Cancela},
      {IconeDialogo::Aviso, BotoesDialogo::SimNao, QMessageBox::NoButton,
       QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, RespostaDialogo::Nao},
  };
  // The two NoButton rows fix the answer to Escape: Cancela for OkCancela, but Nao for SimNao,
  // which has no cancel button.
  for (const auto& c : casos) {
    // The texts go in as CP1252 bytes and must come out as Unicode: byte F3 is shown as ó.
    CaixaMensagem caixa{"Relat\xF3rios do Zelto Por Empresas",
                        "Problemas ao acessar arquivo de configura\xE7\xE3o", c.icone, c.botoes};
    Visto v;
    EXPECT_EQ(MostraEResponde(d, caixa, c.aperta, v), c.resposta);
    EXPECT_EQ(v.titulo, QString::fromUtf8("Relatórios do Zelto Por Empresas"));
    EXPECT_EQ(v.texto, QString::fromUtf8("Problemas ao acessar arquivo de configuração"));
    EXPECT_EQ(v.icone, c.iconeQt);
    EXPECT_EQ(v.botoes, c.botoesQt);
    EXPECT_EQ(v.dono, &janela);
  }
  // The last field, semJanelaDona, drops the parent although d was made with janela.
  CaixaMensagem solta{"FALHA DE SISTEMA", "x", IconeDialogo::Erro, BotoesDialogo::Ok, true};
  Visto v;
  MostraEResponde(d, solta, QMessageBox::Ok, v);
  EXPECT_EQ(v.dono, nullptr) << "shown without owner window";
}

TEST(DialogosFalsos, RespondeOQueORoteiroDiz) {
  DialogosFalsos d;
  d.Espera("T", "pergunta?", IconeDialogo::Pergunta, BotoesDialogo::SimNao,
           RespostaDialogo::Sim);
  EXPECT_EQ(d.Mensagem({"T", "pergunta?", IconeDialogo::Pergunta, BotoesDialogo::SimNao}),
            RespostaDialogo::Sim);
  EXPECT_TRUE(d.TodasMostradas());
  // ASSERT rather than EXPECT, because the next line indexes the first element.
  ASSERT_EQ(d.mostradas().size(), 1u);
  EXPECT_EQ(d.mostradas()[0].texto, "pergunta?");
}

TEST(DialogosFalsos, CaixaInesperadaOuDiferenteFalha) {
  DialogosFalsos d;
  const CaixaMensagem erro{"T", "x", IconeDialogo::Erro, BotoesDialogo::Ok};
  // Same title and text as erro, so only icon and buttons differ. SimNao makes the fallback answer
  // Nao, which cannot be confused with the scripted Ok.
  const CaixaMensagem pergunta{"T", "x", IconeDialogo::Aviso, BotoesDialogo::SimNao};
  RespostaDialogo r = RespostaDialogo::Ok;
  // The macro passes only if the statement raises one non-fatal failure containing this text; the
  // failure itself does not count against the test.
  EXPECT_NONFATAL_FAILURE(d.Mensagem(erro), "unexpected box");
  d.Espera(erro, RespostaDialogo::Ok);
  EXPECT_NONFATAL_FAILURE(r = d.Mensagem(pergunta), "box expected");
  EXPECT_EQ(r, RespostaDialogo::Nao) << "answered as a box closed without a button";
  // The failure comes from the destructor, so the fake has to be created and destroyed within the
  // checked statement.
  auto nuncaMostrada = [&] {
    DialogosFalsos nunca;
    nunca.Espera(erro, RespostaDialogo::Ok);
  };
  EXPECT_NONFATAL_FAILURE(nuncaMostrada(), "box never shown");
}
