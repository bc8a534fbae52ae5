// The search form and the time-interval form as the operator drives them, on a
// generated product root.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "qt_comum/texto_cp1252.h"
#include "report/log/pesquisa.h"
#include "report/views/frm_interv_horario.h"
#include "report/views/frm_pesquisa.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

class PesquisaForma : public FormaRelatorioTeste {
 protected:
  // The day: a sale at midnight, one settled at the last second, one at 10:15 whose
  // host NSU is 12345, and one whose time is not a time.
  void Dia() {
    RegistroLog nsu = RegistroGerado("PDV00002", 48, 4, 51, "6062820000000003", "000000001234", "101500");
    nsu.DefineTexto(kCampoNsuHost, "12345");
    g_.Grava("LOJA0001", 2026, 12, 17,
             {RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010000", "000000"), nsu,
              RegistroGerado("PDV00003", 48, 132, 51, "6062820000000003", "000000010000", "235959"),
              RegistroGerado("PDV00004", 48, 4, 51, "6062820000000003", "000000010000", "1015")});
    Hoje(2026, 12, 17);
  }
  std::vector<std::string> Terminais() const {
    std::vector<std::string> v;
    for (int l = 2; l < rel_->Grade.RowCount(); ++l)
      if (const std::string t = rel_->Grade.Celula(l, rel_->Layout.coluna[COL_TERMINAL]); !t.empty()) v.push_back(t);
    return v;
  }
  template <typename T>
  T* Em(QWidget* pai, const char* nome) {
    T* w = pai->findChild<T*>(nome);
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  // A form shown over the main form, with the focus.
  void Ativa(QWidget* forma) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return forma->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forma));
    forma->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == forma->windowHandle(); }));
  }
  TfrmPesquisa* AbrePesquisa() {
    forma_->menuBar()->findChild<QAction*>("Pesquisar1")->trigger();
    auto* p = forma_->findChild<TfrmPesquisa*>("frmPesquisa");
    EXPECT_NE(p, nullptr);
    if (p != nullptr) Ativa(p);
    return p;
  }
  // Types `texto` into a time edit and leaves it with Tab.
  void DigitaHora(QLineEdit* e, const char* texto) {
    e->setFocus();
    e->setCursorPosition(0);
    QTest::keyClicks(e, texto);
    QTest::keyClick(e, Qt::Key_Tab);
  }
  void Espera(const char* texto) {
    dialogos_.Espera(kTituloMensagens, texto, IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  }
};

}  // namespace

TEST_F(PesquisaForma, EdicoesSoTomamDigitos) {
  Dia();
  Abre();
  TfrmPesquisa* p = AbrePesquisa();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->windowTitle(), "Pesquisa");
  EXPECT_EQ(forma_->findChild<QComboBox*>("cb_ident_pdv")->currentText(), "TODOS");
  EXPECT_TRUE(rel_->PesquisaAtiva);
  auto* nsu = Em<QLineEdit>(p, "ed_nsuhost");
  auto* valor = Em<QLineEdit>(p, "msk_valor");
  QTest::keyClicks(nsu, "12a-b.3");
  EXPECT_EQ(nsu->text(), "123");
  QTest::keyClick(nsu, Qt::Key_Backspace);
  EXPECT_EQ(nsu->text(), "12");
  Em<QRadioButton>(p, "rb_valor")->click();
  EXPECT_TRUE(nsu->isHidden());
  EXPECT_FALSE(valor->isHidden());
  QStringList vistos;
  for (const char* tecla : {"1", "x", "2", ",", "3", "4"}) {
    QTest::keyClicks(valor, tecla);
    vistos << valor->text();
  }
  EXPECT_EQ(vistos, (QStringList{"0,01", "0,01", "0,12", "0,12", "1,23", "12,34"}));
  // The search lists the record of that amount only, whatever the report type.
  QTest::mouseClick(Em<QPushButton>(p, "BitBtn1"), Qt::LeftButton);
  EXPECT_EQ(Terminais(), (std::vector<std::string>{"PDV00002"}));
  // Closed, the search ends: the report type decides again.
  p->close();
  EXPECT_FALSE(rel_->PesquisaAtiva);
  forma_->menuBar()->findChild<QAction*>("EfetuadaLocal1")->trigger();
  Lista();
  EXPECT_EQ(Terminais(), (std::vector<std::string>{"PDV00003"}));
}

TEST_F(PesquisaForma, NsuHorarioECampoVazio) {
  Dia();
  Abre();
  TfrmPesquisa* p = AbrePesquisa();
  ASSERT_NE(p, nullptr);
  auto* nsu = Em<QLineEdit>(p, "ed_nsuhost");
  auto* bt = Em<QPushButton>(p, "BitBtn1");
  Espera(kCampoVazio);
  QTest::mouseClick(bt, Qt::LeftButton);
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_EQ(Terminais(), std::vector<std::string>{});
  // The host NSU is found only with its nine digits.
  QTest::keyClicks(nsu, "12345");
  QTest::mouseClick(bt, Qt::LeftButton);
  EXPECT_EQ(Terminais(), std::vector<std::string>{});
  nsu->clear();
  QTest::keyClicks(nsu, "000012345");
  QTest::mouseClick(bt, Qt::LeftButton);
  EXPECT_EQ(Terminais(), (std::vector<std::string>{"PDV00002"}));

  // A time range with both times empty: the whole day, both ends included; the record
  // whose time is no time is not listed.
  Em<QRadioButton>(p, "rb_horario")->click();
  auto* inicial = Em<QLineEdit>(p, "msk_hora_inicial");
  auto* final_ = Em<QLineEdit>(p, "msk_hora_final");
  EXPECT_FALSE(inicial->isHidden());
  EXPECT_TRUE(nsu->isHidden());
  EXPECT_EQ(inicial->displayText(), "  :  :  ");
  nsu->clear();  // the hidden edit keeps its text otherwise
  QTest::mouseClick(bt, Qt::LeftButton);
  EXPECT_EQ(inicial->text(), "00:00:00");
  EXPECT_EQ(final_->text(), "23:59:59");
  EXPECT_EQ(Terminais(), (std::vector<std::string>{"PDV00001", "PDV00002", "PDV00003"}));

  // An impossible time gives the box and an empty edit, and lists nothing.
  Espera(kHoraInicialInvalida);
  DigitaHora(inicial, "990000");
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_EQ(inicial->displayText(), "  :  :  ");
  // A time never left is checked by the button too.
  DigitaHora(inicial, "101500");
  final_->setText("24:00:00");
  Espera(kHoraFinalInvalida);
  bt->click();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_EQ(final_->displayText(), "  :  :  ");
  EXPECT_EQ(Terminais(), (std::vector<std::string>{"PDV00001", "PDV00002", "PDV00003"}));
  final_->setText("23:59:59");
  bt->click();
  EXPECT_EQ(Terminais(), (std::vector<std::string>{"PDV00002", "PDV00003"}));
  p->close();
}

TEST_F(PesquisaForma, IntervaloPedidoPeloListar) {
  Dia();
  raiz_.Escreve("config/RELZELTO.INI", "[Geral]\r\nSelecionarHorario=Sim\r\n");
  Abre();
  Lista();
  auto* h = forma_->findChild<Tfrm_interv_horario*>("frm_interv_horario");
  ASSERT_NE(h, nullptr);
  Ativa(h);
  EXPECT_EQ(h->windowTitle(), "Intervalo por Hora");
  EXPECT_EQ(Terminais(), std::vector<std::string>{});
  auto* inicial = Em<QLineEdit>(h, "msk_hora_inicial");
  auto* final_ = Em<QLineEdit>(h, "msk_hora_final");
  Espera(kHoraInicialInvalida);
  DigitaHora(inicial, "250000");
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_EQ(inicial->displayText(), "  :  :  ");
  EXPECT_TRUE(inicial->hasFocus());
  // Leaving it empty gives the start of the day; the interval ends at 10:15:00, included.
  QTest::keyClick(inicial, Qt::Key_Return);
  EXPECT_EQ(inicial->text(), "00:00:00");
  EXPECT_TRUE(final_->hasFocus());
  DigitaHora(final_, "101500");
  QTest::mouseClick(Em<QPushButton>(h, "bt_pesquisar"), Qt::LeftButton);
  EXPECT_EQ(Terminais(), (std::vector<std::string>{"PDV00001", "PDV00002"}));
  EXPECT_TRUE(h->isVisible());
  // Again from the same form: the same interval.
  QTest::mouseClick(Em<QPushButton>(h, "bt_pesquisar"), Qt::LeftButton);
  EXPECT_EQ(Terminais(), (std::vector<std::string>{"PDV00001", "PDV00002"}));
  h->close();
  EXPECT_FALSE(rel_->FiltroHorarioAtivo);
}
