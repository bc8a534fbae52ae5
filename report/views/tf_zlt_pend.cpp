/*
 * Builds a small modal-style question and leaves its answer in two public flags. Showing the form
 * clears both flags; a click on either action button asks for confirmation, stores the answer in
 * that button's flag and closes the form. The flags must therefore be read after it closes and
 * before it is shown again.
 */
#include "report/views/tf_zlt_pend.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "qt_comum/dialogos.h"
#include "qt_comum/texto_cp1252.h"
#include "report/log/manutencao_pendencias.h"

TF_zlt_pend::TF_zlt_pend(Dialogos& dialogos, QWidget* pai) : QDialog(pai), dialogos_(dialogos) {
  setObjectName("F_zlt_pend");
  setWindowTitle(DeCp1252("Manuten\xE7\xE3o de pend\xEAncias"));
  // Single border, the system menu only.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* v = new QVBoxLayout(this);
  auto* topo = new QHBoxLayout;
  auto* imagem = new QLabel;
  imagem->setObjectName("Image1");
  imagem->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  topo->addWidget(imagem);
  auto* rotulo = new QLabel(DeCp1252("Selecione a opera\xE7\xE3o desejada."));
  rotulo->setObjectName("Label1");
  topo->addWidget(rotulo, 1);
  v->addLayout(topo);
  auto* botoes = new QHBoxLayout;
  // Takes the pointer by reference so that the member itself is set; the tab order and connections
  // below need all three.
  auto botao = [&](QPushButton*& b, const char* nome, const char* texto) {
    b = new QPushButton(DeCp1252(texto));
    b->setObjectName(nome);
    b->setAutoDefault(false);
    botoes->addWidget(b);
  };
  botao(btoklc, "btoklc", "&Efetua local");
  botao(btcblc, "btcblc", "&Cancela local");
  botao(desiste, "desiste", "&Desiste");
  v->addLayout(botoes);
  setTabOrder(desiste, btoklc);
  setTabOrder(btoklc, btcblc);
  connect(btoklc, &QPushButton::clicked, this, &TF_zlt_pend::btoklcClick);
  connect(btcblc, &QPushButton::clicked, this, &TF_zlt_pend::btcblcClick);
  connect(desiste, &QPushButton::clicked, this, &TF_zlt_pend::desisteClick);
  // Comes last because the size hint must already count the buttons.
  setFixedSize(sizeHint());
}

void TF_zlt_pend::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormActivate();
}

void TF_zlt_pend::FormActivate() {
  move(152, 188);
  OpcaoEfetuaLocal = false;
  OpcaoCancelaLocal = false;
  desiste->setFocus();
}

bool TF_zlt_pend::Confirma(const char* texto) {
  CaixaMensagem caixa;
  caixa.titulo = kTituloManutencaoPendencias;
  caixa.texto = texto;
  caixa.icone = IconeDialogo::Pergunta;
  caixa.botoes = BotoesDialogo::SimNao;
  return dialogos_.Mensagem(caixa) == RespostaDialogo::Sim;
}

// A No also closes the form with accept(), so the dialog's result does not tell Yes from No; only
// the flag does.
void TF_zlt_pend::btoklcClick() {
  OpcaoEfetuaLocal = Confirma(kConfirmaEfetuadaLocal);
  accept();
}

void TF_zlt_pend::btcblcClick() {
  OpcaoCancelaLocal = Confirma(kConfirmaCancelamentoLocal);
  accept();
}

// Sets no flag: both stay false, as FormActivate left them.
void TF_zlt_pend::desisteClick() { reject(); }
