/*
 * Runs the configurator's main window as a cycle: access prompt, loading, editing, saving, and
 * then a new prompt (multi-company) or the end (mono-company). The first show checks the library
 * version and starts FormActivate, which resets everything and picks the prompt; an accepted
 * password leads through TrataSenha to Trata_arquivo, which fills the controls. Saving goes from
 * grava_dados through Grava_Arquivo_INI to GravaValoresTela and then reloads. The steps are held
 * together by flags: painel_acesso_ while a prompt is up, tratando_ during a check, carregando_
 * while loading, configuracao_modificada_ for unsaved edits and encerrada_ once closing.
 */
#include "module_config/form_conf.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <span>

#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "comunic/comunic.h"
#include "module_config/acesso.h"
#include "module_config/form_bins.h"
#include "module_config/form_sobre.h"
#include "module_config/ligacao_trevalin.h"
#include "module_config/senha_empresa.h"
#include "module_config/textos_tesken.h"
#include "qt_comum/texto_cp1252.h"

namespace {

constexpr char kSenhaNaoConfere[] = "Senha n\xE3o confere.";
constexpr char kConfigModificada[] = "Configura\xE7\xE3o modificada. Grava nova configura\xE7\xE3o?";
// The whole communication file the program looks at: the header and 417 records.
constexpr size_t kMaxBytesComunicTesken = kTamCabecalhoComunic + 417 * kTamRegistroComunic;

// The left panel: 255 fills of a shrinking green, each 2 pixels higher than the one before,
// so the bottom ends bright and the colour darkens upwards.
class PainelDegrade : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {  // FadeForm
    QPainter p(this);
    // With a height of 412, the first fill covers the whole panel in green 255 and the second
    // stops 2 pixels higher in green 254. Fill 206 is the last to touch the panel, so the top row
    // ends in green 49; the later ones fall above it.
    int topo = 0, base = height();
    for (int k = 0; k < 255; ++k) {
      p.fillRect(QRect(QPoint(0, topo), QPoint(width(), base)), QColor(0, 255 - k, 0));
      topo -= 2;
      base -= 2;
    }
  }
};

template <typename W>
W* Novo(QWidget* pai, const char* nome, int x, int y, int w, int h) {
  auto* c = new W(pai);
  c->setObjectName(nome);
  c->setGeometry(x, y, w, h);
  return c;
}

QLabel* Rotulo(QWidget* pai, const char* nome, const char* texto, int x, int y, int w, int h) {
  auto* l = Novo<QLabel>(pai, nome, x, y, w, h);
  l->setText(DeCp1252(texto));
  return l;
}

QLabel* PainelTitulo(QWidget* pai, const char* nome, const char* texto, int x, int y, int w, int h) {
  auto* l = Rotulo(pai, nome, texto, x, y, w, h);
  l->setStyleSheet("background: navy; color: white; font-weight: bold");
  return l;
}

QCheckBox* Caixa(QWidget* pai, const char* nome, const char* texto, int x, int y) {
  auto* c = Novo<QCheckBox>(pai, nome, x, y, 250, 22);
  c->setText(DeCp1252(texto));
  return c;
}

// Arrows, Shift and the function keys carry no text; Backspace does, so it counts as a character
// here.
bool TeclaDeCaractere(const QKeyEvent* k) { return !k->text().isEmpty(); }

}  // namespace

TF_CONF::TF_CONF(Dialogos& dialogos, LigacaoTrevalin& trevalin, const std::string& dirConfig)
    : dialogos_(dialogos), trevalin_(trevalin), dirConfig_(dirConfig),
      arquivos_(ArquivosAbaixo(dirConfig)) {
  // The controls come first because the callback and the dialogs work on a finished form. Both
  // dialogs are children of the form and not of its central widget, so the key filter installed in
  // MontaTela and the field clearing in LimpaTela do not reach them.
  MontaTela();
  bins_ = new TFrm_bins(dialogos_, [this] { Modificada(); }, this);
  sobre_ = new TF_about(this);
}

TF_CONF::~TF_CONF() = default;

void TF_CONF::MontaTela() {
  setObjectName("F_CONF");
  setWindowTitle("Configurador");
  auto* fundo = new QWidget(this);
  setCentralWidget(fundo);
  fundo->setFixedSize(681, 412);

  img_zelto = Novo<PainelDegrade>(fundo, "img_zelto", 0, 0, 180, 412);
  const char* letras = "ZELTOHIPER";
  for (int i = 0; i < 10; ++i) {
    // Five letters to a row: i = 7 gives column 2 and row 1, so x = 12 + 2 * 31 = 74 and y = 40 +
    // 52 = 92.
    auto* l = Novo<QLabel>(img_zelto, "", 12 + (i % 5) * 31, 40 + (i / 5) * 52, 34, 50);
    l->setObjectName(QString("lbl_logo%1").arg(i + 1));
    l->setText(QString(QChar(letras[i])));
    l->setFont(QFont("Times New Roman", 28, QFont::Bold, true));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(i < 5 ? "color: white" : "color: yellow");
  }
  QFont direitos("Times New Roman", 16, QFont::Bold, true);
  // The shadow is created first and lies 2 pixels right and down, so the coloured text is painted
  // over it.
  lbl_copyrigth_sombra = Novo<QLabel>(img_zelto, "lbl_copyrigth_sombra", 47, 252, 90, 150);
  lbl_copyrigth = Novo<QLabel>(img_zelto, "lbl_copyrigth", 45, 250, 90, 150);
  for (QLabel* l : {lbl_copyrigth_sombra, lbl_copyrigth}) {
    l->setFont(direitos);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  }
  lbl_copyrigth_sombra->setStyleSheet("color: black");
  lbl_copyrigth->setStyleSheet("color: white");

  // Never shown to the operator: it keeps the company codes found at the start of the cycle for
  // the commands that work on every company.
  Lst_cod_empresa = Novo<QListWidget>(fundo, "Lst_cod_empresa", 190, 10, 80, 60);
  Lst_cod_empresa->hide();

  gb_fundo = Novo<QGroupBox>(fundo, "gb_fundo", 190, 6, 483, 365);
  Notebook1 = Novo<QStackedWidget>(gb_fundo, "Notebook1", 8, 16, 467, 341);
  TabSet_trn = Novo<QTabBar>(fundo, "TabSet_trn", 190, 374, 483, 30);
  TabSet_trn->addTab("Geral");
  // The literal is split after \xF5 because a hex escape takes in every hex digit that follows,
  // and the "e" of the word is one. The other split texts have the same reason.
  TabSet_trn->addTab(DeCp1252("Transa\xE7\xF5""es Habilitadas"));
  TabSet_trn->addTab(DeCp1252("&Comunica\xE7\xE3o"));

  auto* geral = new QWidget;
  Rotulo(geral, "lbl_estabelecimento", "C\xF3""digo do Estabelecimento", 40, 60, 250, 22);
  mskCodigoEstabelecimento = Novo<QLineEdit>(geral, "mskCodigoEstabelecimento", 40, 84, 200, 26);
  mskCodigoEstabelecimento->setMaxLength(15);
  bt_bins = Novo<QPushButton>(geral, "bt_bins", 40, 140, 120, 30);
  bt_bins->setText("&Bins...");
  Notebook1->addWidget(geral);

  auto* trn = new QWidget;
  cb_credito_vista = Caixa(trn, "cb_credito_vista", "\xC0 Vista", 20, 16);
  cb_parc_juros_emissor = Caixa(trn, "cb_parc_juros_emissor", "Parcelado Juros Emissor", 20, 42);
  cb_parc_juros_estab = Caixa(trn, "cb_parc_juros_estab", "Parcelado Juros Estabelecimento", 20, 68);
  cb_canc = Caixa(trn, "cb_canc", "Cancelamento", 20, 94);
  cb_capt_pre = Caixa(trn, "cb_capt_pre", "Pr\xE9 Autoriza\xE7\xE3o", 20, 120);
  cb_cod_seg = Caixa(trn, "cb_cod_seg", "C\xF3""digo Seguran\xE7""a", 20, 146);
  cb_captura_tx_servico = Caixa(trn, "cb_captura_tx_servico", "Captura Taxa de Servi\xE7o", 20, 172);
  Rotulo(trn, "lbl_tx_servico", "Percentual M\xE1ximo Taxa", 40, 200, 200, 22);
  ed_taxa_servico = Novo<QLineEdit>(trn, "ed_taxa_servico", 250, 198, 70, 26);
  // Five characters hold at most "99,99", the form the field shows.
  ed_taxa_servico->setMaxLength(5);
  Rotulo(trn, "lbl_num_parc", "N\xFAmero M\xE1ximo de Parcelas", 20, 240, 220, 22);
  ed_num_parc = Novo<QLineEdit>(trn, "ed_num_parc", 250, 238, 40, 26);
  ed_num_parc->setMaxLength(2);
  Notebook1->addWidget(trn);

  auto* comunicacao = new QWidget;
  auto* grupo = Novo<QGroupBox>(comunicacao, "GroupBox2", 8, 4, 451, 330);
  grupo->setTitle(DeCp1252("Comunica\xE7\xE3o"));
  Memo1 = Novo<QPlainTextEdit>(grupo, "Memo1", 10, 22, 431, 250);
  Memo1->setReadOnly(true);
  botao_configura_transacoes_fin = Novo<QPushButton>(grupo, "botao_configura_transacoes_fin",
                                                     130, 284, 190, 32);
  botao_configura_transacoes_fin->setText(DeCp1252("Co&nfigurar Comunica\xE7\xE3o"));
  Notebook1->addWidget(comunicacao);

  // The access panel lies over the settings area.
  Group_multiempresa = Novo<QGroupBox>(fundo, "Group_multiempresa", 190, 6, 483, 365);
  Group_multiempresa->setAutoFillBackground(true);  // hides the settings below it
  gb_monoempresa = Novo<QGroupBox>(Group_multiempresa, "gb_monoempresa", 121, 94, 250, 170);
  auto* p38 = PainelTitulo(gb_monoempresa, "Panel38", "               Identifica\xE7\xE3o da Senha",
                           8, 16, 234, 28);
  auto* cadeado = Novo<QLabel>(p38, "img_panel38", 4, 4, 20, 20);
  cadeado->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
  Rotulo(gb_monoempresa, "Panel39", "Digite a senha", 8, 54, 110, 26);
  Edit_senha = Novo<QLineEdit>(gb_monoempresa, "Edit_senha", 120, 54, 120, 26);
  Edit_senha->setMaxLength(8);
  Edit_senha->setEchoMode(QLineEdit::Password);
  BitBtn_senha_ok = Novo<QPushButton>(gb_monoempresa, "BitBtn_senha_ok", 20, 120, 100, 32);
  BitBtn_senha_ok->setText("&Confirma");
  BitBtn2 = Novo<QPushButton>(gb_monoempresa, "BitBtn2", 130, 120, 100, 32);
  BitBtn2->setText("&Cancela");

  gb_multiempresa = Novo<QGroupBox>(Group_multiempresa, "gb_multiempresa", 71, 84, 340, 190);
  pnl_identificacao = PainelTitulo(gb_multiempresa, "pnl_identificacao", "", 8, 16, 324, 28);
  img_empresa = Novo<QLabel>(pnl_identificacao, "img_empresa", 4, 4, 20, 20);
  img_empresa->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(20, 20));
  img_senha = Novo<QLabel>(pnl_identificacao, "img_senha", 30, 4, 20, 20);
  img_senha->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(20, 20));
  img_senha->hide();
  pnl_empresa = Rotulo(gb_multiempresa, "pnl_empresa", "Forne\xE7""a o c\xF3""digo da empresa", 8, 56, 200, 26);
  EDT_CODIGO_EMPRESA = Novo<QLineEdit>(gb_multiempresa, "EDT_CODIGO_EMPRESA", 216, 56, 116, 26);
  EDT_CODIGO_EMPRESA->setMaxLength(8);
  pnl_senha = Rotulo(gb_multiempresa, "pnl_senha", "Digite a senha", 8, 92, 200, 26);
  Edit_senha_atual = Novo<QLineEdit>(gb_multiempresa, "Edit_senha_atual", 216, 92, 116, 26);
  Edit_senha_atual->setMaxLength(8);
  Edit_senha_atual->setEchoMode(QLineEdit::Password);
  // The multi-company prompt has two stages in one box: the password row stays hidden until
  // localiza_cadastra_empresa finds the company's file.
  pnl_senha->hide();
  Edit_senha_atual->hide();
  BitBtn_empresa_ok = Novo<QPushButton>(gb_multiempresa, "BitBtn_empresa_ok", 60, 140, 100, 32);
  BitBtn_empresa_ok->setText("&Confirma");
  BitBtn_cancel = Novo<QPushButton>(gb_multiempresa, "BitBtn_cancel", 180, 140, 100, 32);
  BitBtn_cancel->setText("&Cancela");
  Group_multiempresa->hide();

  Salvar1 = menuBar()->addMenu("&Salvar");
  Salvar1->setObjectName("Salvar1");
  Gravaconfigurao1 = Salvar1->addAction(DeCp1252("&Grava configura\xE7\xE3o"));
  Gravaconfigurao1->setObjectName("Gravaconfigurao1");
  Excluir1 = menuBar()->addAction("&Excluir");
  Excluir1->setObjectName("Excluir1");
  Excluirconfigurao1 = menuBar()->addAction("&Excluir Trns Habilitadas ");
  Excluirconfigurao1->setObjectName("Excluirconfigurao1");
  Sobre1 = menuBar()->addAction("S&obre");
  Sobre1->setObjectName("Sobre1");
  Finalizar1 = menuBar()->addAction("&Finalizar");
  Finalizar1->setObjectName("Finalizar1");

  connect(Gravaconfigurao1, &QAction::triggered, this, [this] { Gravaconfigurao1Click(); });
  connect(Excluir1, &QAction::triggered, this, [this] { Excluir1Click(); });
  connect(Excluirconfigurao1, &QAction::triggered, this, [this] { Excluirconfigurao1Click(); });
  connect(Sobre1, &QAction::triggered, this, [this] { Sobre1Click(); });
  connect(Finalizar1, &QAction::triggered, this, [this] { Finalizar1Click(); });
  // tabBarClicked comes only from a mouse click, so TabSet_trnClick can set the bar's current tab
  // without calling itself again.
  connect(TabSet_trn, &QTabBar::tabBarClicked, this, [this](int i) { TabSet_trnClick(i); });
  connect(bt_bins, &QPushButton::clicked, this, [this] { bt_binsClick(); });
  connect(botao_configura_transacoes_fin, &QPushButton::clicked, this,
          [this] { botao_configura_transacoes_finClick(); });
  connect(BitBtn_senha_ok, &QPushButton::clicked, this, [this] { Trata_senha_monoempresa(); });
  connect(BitBtn_empresa_ok, &QPushButton::clicked, this,
          [this] { Trata_empresa_senha_multiempresa(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { Fecha(); });
  connect(BitBtn_cancel, &QPushButton::clicked, this, [this] { Fecha(); });
  // cb_captura_tx_servicoClick: every change of the box, also by loading, empties the fee.
  connect(cb_captura_tx_servico, &QCheckBox::toggled, this, [this] {
    ed_taxa_servico->clear();
    ed_taxa_servico->setFocus();
  });

  // Key preview: the form sees every key of its controls first.
  for (QWidget* w : fundo->findChildren<QWidget*>()) w->installEventFilter(this);
  Memo1->viewport()->installEventFilter(this);
  setFixedSize(sizeHint());
}

// Returning true swallows the event; every other path goes on to the base class and the control
// still gets it. Several rules may apply to one key, so the order of the tests matters.
bool TF_CONF::eventFilter(QObject* alvo, QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
      // Tested before Enter is swallowed, so Enter on this button checks the password as well. The
      // company button is tested after it, so there Enter only moves the focus.
      if (alvo == BitBtn_senha_ok) Trata_senha_monoempresa();  // any key down
      if (enter) {  // FormKeyPress: Enter never reaches a field
        focusNextChild();
        return true;
      }
      if (!TeclaDeCaractere(k)) break;
      if (alvo == BitBtn_empresa_ok) Trata_empresa_senha_multiempresa();
      if (alvo == BitBtn2) Fecha();
      if (alvo == mskCodigoEstabelecimento || alvo == ed_num_parc) Modificada();
      if (alvo == ed_taxa_servico) {
        Modificada();
        const QString t = k->text();
        // Only a single digit or Backspace reaches the fee field. The comma is not typed: it is
        // put in when the key is released.
        if (k->key() != Qt::Key_Backspace && !(t.size() == 1 && t[0].isDigit())) return true;
      }
      break;
    }
    case QEvent::KeyRelease:
      // The whole text is formatted again after each key, so typing 1, 5, 0 ends as "1,50".
      if (alvo == ed_taxa_servico)
        ed_taxa_servico->setText(DeCp1252(formata_valor(ParaCp1252(ed_taxa_servico->text()))));
      break;
    case QEvent::FocusIn:
      // Reaching a check box already counts as a change, whether or not it is toggled. carregando_
      // keeps the focus moves made while loading from counting.
      if (alvo == cb_canc || alvo == cb_parc_juros_estab || alvo == cb_parc_juros_emissor ||
          alvo == cb_credito_vista || alvo == cb_captura_tx_servico || alvo == cb_cod_seg ||
          alvo == cb_capt_pre) {
        if (!carregando_) Modificada();
      }
      break;
    case QEvent::FocusOut: {
      const auto motivo = static_cast<QFocusEvent*>(e)->reason();
      // Another window or a popup taking the focus is not the operator leaving the field. Without
      // this, the message box of a failed check would itself ask for another check.
      if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason) break;
      // Leaving a field checks it once the focus has moved, so a check that moves the
      // focus itself (to the next prompt) has the last word.
      if (alvo == Edit_senha)
        QTimer::singleShot(0, this, [this] { Trata_senha_monoempresa(); });
      // Both fields share one method, which tells the stage by which of them is hidden. The timer
      // is bound to the form, so a pending check is dropped if the form is destroyed.
      if (alvo == EDT_CODIGO_EMPRESA || alvo == Edit_senha_atual)
        QTimer::singleShot(0, this, [this] { Trata_empresa_senha_multiempresa(); });
      break;
    }
    case QEvent::MouseButtonDblClick:
      // Mouse events of a scrolling text control arrive at its viewport, not at the control
      // itself.
      if (alvo == Memo1->viewport()) {  // Memo1DblClick
        botao_configura_transacoes_fin->click();
        return true;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(alvo, e);
}

void TF_CONF::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // A window can be shown more than once, for instance after being hidden. Only the first show
  // starts the cycle; later cycles are started by TerminaCiclo.
  if (mostrada_) return;
  mostrada_ = true;
  if (FormShow()) FormActivate();
}

void TF_CONF::Mensagem(const std::string& texto) {
  dialogos_.Mensagem({kTituloTesken, texto, IconeDialogo::Nenhum, BotoesDialogo::Ok});
}

RespostaDialogo TF_CONF::Pergunta(const std::string& texto, IconeDialogo icone,
                                  BotoesDialogo botoes) {
  // The title comes from titulo_aplicacao_, which FormActivate sets, so questions belong after it
  // has run. Mensagem uses the constant and has no such need.
  return dialogos_.Mensagem({titulo_aplicacao_, texto, icone, botoes});
}

bool TF_CONF::Multi() const { return ModoMultiEmpresa(tipo_conf_); }

// ---- Library ------------------------------------------------------------------------

bool TF_CONF::FormShow() {
  // Only the low 16 bits are compared: a result of 0x00020001 counts as 1, whatever the upper half
  // holds.
  if ((trevalin_.Versao() & 0xFFFF) >= kVersaoMinimaTrevalin) return true;
  CaixaMensagem c{"FALHA DE SISTEMA", "Trevalin.dll n\xE3o esta com a vers\xE3o correta.",
                  IconeDialogo::Erro, BotoesDialogo::Ok, true};
  dialogos_.Mensagem(c);
  encerrada_ = true;
  // The form is still inside its show event here, so closing waits for the event loop. encerrada_
  // is set at once and keeps the password checks from running meanwhile.
  QTimer::singleShot(0, this, [this] { close(); });
  return false;
}

bool TF_CONF::le_arquivo_comunicacao() {
  // The old contents go first, so a failed read leaves no records of an earlier one behind.
  comunic_.clear();
  registrosComunic_ = 0;
  std::ifstream f(arquivos_.comunic, std::ios::binary);
  if (!f) return false;
  std::vector<uint8_t> b(kMaxBytesComunicTesken);
  f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  // A file shorter than the buffer sets the stream's fail and end flags but not bad, so it is
  // accepted and cut to the bytes read. An empty file counts as a failure, like a missing one.
  if (f.bad() || f.gcount() <= 0) return false;
  b.resize(static_cast<size_t>(f.gcount()));
  comunic_ = std::move(b);
  registrosComunic_ = comunic_.size() / kTamRegistroComunic;
  return true;
}

void TF_CONF::botao_configura_transacoes_finClick() {
  // The flag is raised before the library's dialog opens, so the visit counts as a change whatever
  // the operator does there.
  Modificada();
  trevalin_.ConfigComunicEx(this, kTituloTesken, arquivos_.comunic.c_str(), kRedeHipercard,
                            kModuloHipercard, 2, "R6");
  // The buffer starts zeroed, so the memo is simply empty if the library writes nothing.
  std::vector<char> texto(kTamTextoPegaConfigComunic, '\0');
  trevalin_.PegaConfigComunic(this, arquivos_.comunic.c_str(), kRedeHipercard, kModuloHipercard,
                              texto.data());
  // The library's text ends at its NUL, or at the buffer's end when it wrote none.
  Memo1->setPlainText(DeCp1252(std::string(texto.data(), strnlen(texto.data(), texto.size()))));
}

// ---- Access ---------------------------------------------------------------------------

void TF_CONF::FormActivate() {
  // The old value comes back at each return, which also lets this nest with the guard in
  // Trata_arquivo.
  const QScopedValueRollback<bool> carregando(carregando_, true);
  Excluirconfigurao1->setEnabled(false);
  std::tm agora{};
  HoraLocalAgora(agora);
  char direitos[96];
  std::snprintf(direitos, sizeof direitos, "\xA9 1998-%04d Zelto", agora.tm_year + 1900);
  lbl_copyrigth->setText(DeCp1252(direitos));
  lbl_copyrigth_sombra->setText(DeCp1252(direitos));
  titulo_aplicacao_ = kTituloTesken;
  setWindowTitle(DeCp1252(titulo_aplicacao_ + " - vers\xE3o " + kVersaoTesken));
  codigo_estabelecimento_.clear();
  Salvar1->setEnabled(false);
  Salvar1->menuAction()->setEnabled(false);
  Excluir1->setEnabled(false);
  // The answer given at the end of the last cycle must not carry over, or closeEvent would skip
  // its question about the edits of the next company.
  encerramento_tratado_ = false;
  arq_empresa_.clear();
  arquivos_ = ArquivosAbaixo(dirConfig_);  // files made since the last cycle are found
  bins_->LimpaLista();
  Edit_senha->clear();
  configuracao_modificada_ = false;
  LimpaTela();
  Lst_cod_empresa->clear();
  for (const std::string& c : GetDirList(arquivos_.dirEmpresas)) Lst_cod_empresa->addItem(DeCp1252(c));
  // The mode is read again in each cycle and decides the prompt. It needs arquivos_ rebuilt first,
  // since that holds the path of the file.
  tipo_conf_ = Consulta_ini(arquivos_);
  if (!Multi()) {
    Tratamento_monoempresa();
    return;
  }
  // From here the password and company checks are live; they return at once while this flag is
  // false. TrataSenha clears it when a password is accepted.
  painel_acesso_ = true;
  Group_multiempresa->show();
  gb_multiempresa->show();
  gb_monoempresa->hide();
  Edit_senha_atual->clear();
  Edit_senha_atual->hide();
  pnl_senha->hide();
  pnl_empresa->show();
  EDT_CODIGO_EMPRESA->show();
  img_empresa->show();
  img_senha->hide();
  pnl_identificacao->setText(DeCp1252("         Identifica\xE7\xE3o da Empresa"));
  // Both prompt fields start empty, and an empty field makes the check return quietly, so the
  // focus moves made here cannot bring up an error box.
  EDT_CODIGO_EMPRESA->clear();
  EDT_CODIGO_EMPRESA->setFocus();
}

void TF_CONF::Tratamento_monoempresa() {
  painel_acesso_ = true;
  Group_multiempresa->show();
  gb_monoempresa->move(121, 94);
  gb_monoempresa->show();
  gb_multiempresa->hide();
  // Mono-company asks for no code: the fixed code of eight zeros names the company file that holds
  // the password.
  codigo_empresa_ = "00000000";
  const std::string arq = arquivos_.ArquivoEmpresa(codigo_empresa_);
  // Without that file there is no password to compare, so the operator is told to run the other
  // configurator and the form closes. arq_empresa_ stays empty in that case.
  if (access(arq.c_str(), F_OK) == 0) {
    arq_empresa_ = arq;
    Edit_senha->setFocus();
    return;
  }
  Mensagem("Antes de efetuar a esta configura\xE7\xE3o \xE9 necess\xE1rio efetuar a configura\xE7\xE3o "
           "para o Zelto. Utilizar o configurador Zelto. ");
  Fecha();
}

bool TF_CONF::le_arquivo_empresa(BufferSegredo& buffer) const {
  std::ifstream f(arq_empresa_, std::ios::binary);
  if (!f) return false;
  f.read(reinterpret_cast<char*>(buffer.bytes().data()),
         static_cast<std::streamsize>(buffer.bytes().size()));
  // A short file is accepted: one byte read is enough, and only an empty file or a read error
  // fails.
  return !f.bad() && f.gcount() > 0;
}

// Compares the typed password with the deciphered one from the company file and, when asked to,
// with the password of the day; either match is enough. The field is emptied on every attempt,
// right or wrong, so a retry starts from nothing.
bool TF_CONF::ConfereSenha(QLineEdit* campo, bool semCaixa, bool aceitaSenhaDoDia) {
  std::string texto = ParaCp1252(campo->text());
  SenhaSegura digitada(texto);
  // The plain copy is wiped as soon as digitada has taken the text. explicit_bzero is used because
  // the compiler may drop an ordinary memset on a string that is not read again.
  explicit_bzero(texto.data(), texto.size());
  campo->clear();

  BufferSegredo arquivo(kTamArquivoEmpresa);
  if (!le_arquivo_empresa(arquivo)) return false;
  // The span points into the file buffer, so deciphering changes the bytes in place and the copy
  // below must come after it.
  std::span<uint8_t> campoSenha(arquivo.bytes().data() + kPosSenhaEmpresa, kTamSenhaEmpresa);
  decifra_senha(campoSenha);
  SenhaSegura cadastrada(copia_ate_nulo(campoSenha.data(), kTamSenhaEmpresa + 1));
  bool aceita = SenhasIguais(digitada.texto(), cadastrada.texto(), semCaixa);
  // Only the mono-company prompt asks for this. The day's password counts only when regra.aceita
  // is set, and its comparison does not follow semCaixa: it passes false whatever the caller
  // chose.
  if (aceitaSenhaDoDia) {
    const RegraSenhaDoDia regra = LeRegraSenhaDoDia(arquivos_.zeltocfg);
    SenhaSegura doDia(gera_senha_do_dia(AgoraZelto(), regra.chave));
    aceita = (SenhasIguais(digitada.texto(), doDia.texto(), false) && regra.aceita) || aceita;
  }
  return aceita;
}

void TF_CONF::Trata_senha_monoempresa() {
  // The button, a key on it and leaving the field all lead here, often for one and the same
  // action. The empty test absorbs the repeats, since each attempt clears the field; tratando_
  // stops a second check while the message box of the first is open.
  if (tratando_ || encerrada_ || !painel_acesso_ || Edit_senha->text().isEmpty()) return;
  tratando_ = true;
  TrataSenha(Edit_senha, false, true);
  tratando_ = false;
}

void TF_CONF::TrataSenha(QLineEdit* campo, bool semCaixa, bool aceitaSenhaDoDia) {
  // A company file that cannot be read leaves the operator at the prompt, without a box.
  const bool legivel = access(arq_empresa_.c_str(), R_OK) == 0;
  const bool aceita = legivel && ConfereSenha(campo, semCaixa, aceitaSenhaDoDia);
  if (legivel && !aceita) {
    Mensagem(kSenhaNaoConfere);
    campo->setFocus();
  } else if (aceita) {
    // The flag falls before the panel is hidden, because hiding it moves the focus and may queue
    // another check, which then finds the prompt over and returns.
    painel_acesso_ = false;
    Group_multiempresa->hide();
    ini_hipercard_empresa_ = arquivos_.HipercardEmpresa(codigo_empresa_);
    Trata_arquivo();
  }
}

void TF_CONF::Trata_empresa_senha_multiempresa() {
  if (tratando_ || encerrada_ || !painel_acesso_ || !Multi()) return;
  tratando_ = true;
  // isHidden tells whether this field itself was hidden, even when a parent is not on screen. A
  // visible code field means the first stage, a hidden one the password stage.
  if (!EDT_CODIGO_EMPRESA->isHidden()) {
    const std::string codigo = ParaCp1252(EDT_CODIGO_EMPRESA->text());
    if (!codigo.empty()) {
      // The code names a file and a directory: only 8 letters and digits may do that.
      if (CodigoEmpresaValido(codigo)) {
        // codigo_empresa_ becomes part of file and directory names, so it is set only after the
        // test above has passed.
        codigo_empresa_ = codigo;
        localiza_cadastra_empresa();
      } else {
        Mensagem("O c\xF3""digo da empresa deve ter 8 d\xEDgitos.");
        EDT_CODIGO_EMPRESA->clear();
        EDT_CODIGO_EMPRESA->setFocus();
      }
    }
  } else if (!Edit_senha_atual->text().isEmpty()) {
    TrataSenha(Edit_senha_atual, true, false);  // the day code never opens a company
  }
  tratando_ = false;
}

// Despite its name it registers nothing: it looks for the company's file and, when found, turns
// the prompt to its password stage. An unknown code leaves arq_empresa_ as it was and asks for the
// code again.
void TF_CONF::localiza_cadastra_empresa() {
  const std::string arq = arquivos_.ArquivoEmpresa(codigo_empresa_);
  if (access(arq.c_str(), F_OK) != 0) {
    Mensagem("Empresa n\xE3o cadastrada.");
    EDT_CODIGO_EMPRESA->clear();
    EDT_CODIGO_EMPRESA->setFocus();
    return;
  }
  arq_empresa_ = arq;
  // Hiding the focused field may queue one more check. That check sees the password stage with an
  // empty field and does nothing.
  pnl_empresa->hide();
  EDT_CODIGO_EMPRESA->hide();
  pnl_senha->show();
  Edit_senha_atual->show();
  Edit_senha_atual->clear();
  pnl_identificacao->setText(DeCp1252("         Identifica\xE7\xE3o da Senha"));
  img_empresa->hide();
  // The company icon is gone, so this one moves to the left edge in its place.
  img_senha->move(2, img_senha->y());
  img_senha->show();
  Edit_senha_atual->setFocus();
}

// ---- Settings ---------------------------------------------------------------------------

void TF_CONF::MostraValores(const ValoresTela& v) {
  TabSet_trnClick(1);
  cb_cod_seg->setChecked(v.codigoSeguranca);
  cb_captura_tx_servico->setChecked(v.capturaTaxaServico);
  // The fee must be set after its check box: a change of the box empties the field, so in the
  // opposite order a stored "01,50" would be lost.
  ed_taxa_servico->setText(DeCp1252(v.taxaServico));
  cb_credito_vista->setChecked(v.creditoVista);
  cb_parc_juros_emissor->setChecked(v.parcJurosEmissor);
  cb_parc_juros_estab->setChecked(v.parcJurosEstab);
  cb_capt_pre->setChecked(v.preAutorizacao);
  ed_num_parc->setText(DeCp1252(v.numeroParcelas));
  cb_canc->setChecked(v.cancelamento);
}

ValoresTela TF_CONF::ValoresDaTela() const {
  ValoresTela v;
  // The code comes from the member, not from the field, so a caller must copy the field into the
  // member first, as Grava_Arquivo_INI does.
  v.codigoEstabelecimento = codigo_estabelecimento_;
  v.creditoVista = cb_credito_vista->isChecked();
  v.capturaTaxaServico = cb_captura_tx_servico->isChecked();
  v.taxaServico = ParaCp1252(ed_taxa_servico->text());
  v.parcJurosEmissor = cb_parc_juros_emissor->isChecked();
  v.parcJurosEstab = cb_parc_juros_estab->isChecked();
  v.numeroParcelas = ParaCp1252(ed_num_parc->text());
  v.cancelamento = cb_canc->isChecked();
  v.codigoSeguranca = cb_cod_seg->isChecked();
  v.preAutorizacao = cb_capt_pre->isChecked();
  return v;
}

void TF_CONF::Trata_arquivo() {
  // Pages shown and hidden while loading move the focus across the check boxes: that is
  // not the operator's doing.
  const QScopedValueRollback<bool> carregando(carregando_, true);
  // Without a general file the list is left alone: it is empty after FormActivate, and after a
  // save it keeps what the operator entered.
  if (access(arquivos_.hipercardGeral.c_str(), F_OK) == 0) bins_->DefineBins(LeBinsTela(arquivos_));
  const ValoresTela v = LeValoresTela(arquivos_, codigo_empresa_, Multi());
  codigo_estabelecimento_ = v.codigoEstabelecimento;
  MostraValores(v);
  mskCodigoEstabelecimento->setText(DeCp1252(codigo_estabelecimento_));
  // The settings are already on the form here, but without a readable communication file they
  // cannot be used: the form reports it and closes, with the menus not yet enabled.
  if (!le_arquivo_comunicacao()) {
    Mensagem("Antes de efetuar esta configura\xE7\xE3o \xE9 necess\xE1rio efetuar a configura\xE7\xE3o "
             "da comunica\xE7\xE3o. Utilizar o Configurador de Comunica\xE7\xE3o. ");
    Fecha();
    return;
  }
  carrega_informacoes_tela();
  // MostraValores left the second page in front, so the first one is brought back before its field
  // gets the focus.
  TabSet_trnClick(0);
  mskCodigoEstabelecimento->setFocus();
  // Only multi-company can enable this command, and only when a listed company has something to
  // remove. In mono-company it stays disabled, as FormActivate left it.
  if (Multi()) Excluirconfigurao1->setEnabled(VerificaSeExisteConfig(arquivos_, [this] {
    std::vector<std::string> codigos;
    for (int i = 0; i < Lst_cod_empresa->count(); ++i)
      codigos.push_back(ParaCp1252(Lst_cod_empresa->item(i)->text()));
    return codigos;
  }()));
}

void TF_CONF::carrega_informacoes_tela() {
  tipo_conf_ = Consulta_ini(arquivos_);
  std::string titulo = titulo_aplicacao_ + " - vers\xE3o " + kVersaoTesken;
  if (Multi()) titulo += " - Empresa [" + codigo_empresa_ + "]";
  setWindowTitle(DeCp1252(titulo));
  Salvar1->setEnabled(true);
  Salvar1->menuAction()->setEnabled(true);
  Excluir1->setEnabled(true);
  // Only the entry field is emptied; the list was loaded just before by Trata_arquivo and must
  // stay.
  bins_->LimpaEntrada();
  std::vector<char> texto(kTamTextoPegaConfigComunic, '\0');
  trevalin_.PegaConfigComunic(this, arquivos_.comunic.c_str(), kRedeHipercard, kModuloHipercard,
                              texto.data());
  Memo1->setPlainText(DeCp1252(std::string(texto.data(), strnlen(texto.data(), texto.size()))));
}

void TF_CONF::LimpaTela() {
  TabSet_trnClick(1);
  // Unchecking the service fee box also empties the fee through its toggled handler. The fields
  // cleared below include the code and password prompts, which lie in the central widget too.
  for (QCheckBox* c : findChildren<QCheckBox*>()) c->setChecked(false);
  for (QLineEdit* e : centralWidget()->findChildren<QLineEdit*>()) e->clear();
}

void TF_CONF::TabSet_trnClick(int indice) {
  // A click on the bar beside the tabs arrives as -1 and is ignored. The page and the tab are then
  // set together, so they always show the same index.
  if (indice < 0 || indice >= Notebook1->count()) return;
  Notebook1->setCurrentIndex(indice);
  TabSet_trn->setCurrentIndex(indice);
}

// Returns true only when everything was written. The callers rely on this: after a failure they
// stay on the form with the edits and the modified flag intact.
bool TF_CONF::grava_dados() {
  if (mskCodigoEstabelecimento->text().isEmpty()) {
    Mensagem("O c\xF3""digo do estabelecimento deve ser diferente de brancos. ");
    TabSet_trnClick(0);
    mskCodigoEstabelecimento->setFocus();
    return false;
  }
  // A fee that is not a number and a write error come back as the same false, so both show this
  // message.
  if (!Grava_Arquivo_INI()) {
    Mensagem("Erro na grava\xE7\xE3o da configura\xE7\xE3o.");
    return false;
  }
  configuracao_modificada_ = false;
  return true;
}

bool TF_CONF::Grava_Arquivo_INI() {
  // This must come before ValoresDaTela, which reads the member and would otherwise save the
  // previous code.
  codigo_estabelecimento_ = ParaCp1252(mskCodigoEstabelecimento->text()).substr(0, 25);
  if (Multi()) {
    // The companies' directory is made before the company's own, which lies inside it. A failure
    // is only reported here; the save is still tried and its result decides.
    for (const std::string& d : {arquivos_.dirEmpresas, arquivos_.DiretorioEmpresa(codigo_empresa_)})
      if (!CriaDiretorio(d))
        dialogos_.Mensagem({"Aten\xE7\xE3o - Erro de acesso", "N\xE3o criou o diret\xF3rio (DIRETORIO_CONFIG_MULT)",
                            IconeDialogo::Nenhum, BotoesDialogo::Ok});
    ini_hipercard_empresa_ = arquivos_.HipercardEmpresa(codigo_empresa_);
  }
  // The modified flag must still hold its value from before the save, because it decides whether
  // the [Credito] keys are written. That is why grava_dados clears it only afterwards.
  return GravaValoresTela(arquivos_, codigo_empresa_, Multi(), ValoresDaTela(),
                          configuracao_modificada_, bins_->Bins()) == ResultadoGravacao::Ok;
}

void TF_CONF::Gravaconfigurao1Click() {
  if (!grava_dados()) return;
  configuracao_modificada_ = false;
  // The files are read back at once, so the form shows what was really stored, after the defaults
  // and fallbacks, and not merely what was typed.
  Trata_arquivo();
}

void TF_CONF::Excluir1Click() {
  if (Pergunta("Elimina configura\xE7\xE3o da empresa " + codigo_empresa_ + " ?",
               IconeDialogo::Pergunta, BotoesDialogo::SimNao) != RespostaDialogo::Sim)
    return;
  // Cleared before closing, or closeEvent would offer to save the configuration that has just been
  // removed.
  configuracao_modificada_ = false;
  // The mode decides whether the general file or the company's own file is touched, so it is read
  // again just before the removal.
  tipo_conf_ = Consulta_ini(arquivos_);
  ExcluiConfiguracaoEmpresa(arquivos_, codigo_empresa_, Multi());
  Fecha();
}

void TF_CONF::Excluirconfigurao1Click() {
  if (Pergunta("Deseja excluir a configura\xE7\xE3o das trns habilitadas de TODAS as empresas ?",
               IconeDialogo::Aviso, BotoesDialogo::SimNao) != RespostaDialogo::Sim)
    return;
  // A second question, because the command changes the files of all listed companies and not only
  // the open one.
  if (Pergunta("Deseja Confirmar ? ", IconeDialogo::Pergunta, BotoesDialogo::SimNao) !=
      RespostaDialogo::Sim)
    return;
  // The codes are those found when the cycle began; a company directory made since then is not
  // included.
  std::vector<std::string> codigos;
  for (int i = 0; i < Lst_cod_empresa->count(); ++i)
    codigos.push_back(ParaCp1252(Lst_cod_empresa->item(i)->text()));
  ExcluiTransacoesHabilitadas(arquivos_, codigos);
  Fecha();
}

void TF_CONF::Finalizar1Click() { encerra_em_close(); }

// The menu's way out. At the access prompt it closes the form without a question; with settings
// open it asks about unsaved edits, and then ends the cycle, which in multi-company leads back to
// the company prompt and not out of the program.
void TF_CONF::encerra_em_close() {
  if (painel_acesso_) {
    Fecha();
    return;
  }
  codigo_estabelecimento_ = ParaCp1252(mskCodigoEstabelecimento->text()).substr(0, 25);
  if (configuracao_modificada_) {
    switch (Pergunta(kConfigModificada, IconeDialogo::Pergunta, BotoesDialogo::SimNaoCancela)) {
      case RespostaDialogo::Sim:
        // A failed save stays on the form, so the operator can correct the entry or leave again
        // without saving.
        if (!grava_dados()) return;
        tipo_conf_ = Consulta_ini(arquivos_);
        // Tells closeEvent that the question was already answered, so the mono-company close that
        // follows does not ask it again. "No" needs this most, since the modified flag is still
        // set then.
        encerramento_tratado_ = true;
        break;
      case RespostaDialogo::Nao:
        encerramento_tratado_ = true;
        break;
      default:
        return;
    }
  }
  TerminaCiclo();
}

void TF_CONF::TerminaCiclo() {
  // Multi-company starts over with the next company in the same window; mono-company has only one,
  // so its cycle ends with the form.
  if (Multi())
    FormActivate();
  else
    Fecha();
}

void TF_CONF::Fecha() {
  // Set before closing, so a check queued by a focus change finds the form ending and returns.
  encerrada_ = true;
  close();
}

void TF_CONF::closeEvent(QCloseEvent* e) {
  // Reached by the window's own close button as well as by Fecha. The question appears only with
  // settings open, edits unsaved and no answer given yet in this cycle.
  if (!encerramento_tratado_ && !painel_acesso_ && configuracao_modificada_) {  // encerra_em_x
    const RespostaDialogo r =
        Pergunta(kConfigModificada, IconeDialogo::Pergunta, BotoesDialogo::SimNaoCancela);
    // Cancelling and a failed save both keep the form open. encerrada_ must go back to false,
    // because Fecha may have set it and the password checks would stay off for later cycles.
    if (r == RespostaDialogo::Cancela || (r == RespostaDialogo::Sim && !grava_dados())) {
      encerrada_ = false;
      e->ignore();
      return;
    }
  }
  encerrada_ = true;
  comunic_.clear();
  comunic_.shrink_to_fit();
  e->accept();
}

void TF_CONF::Sobre1Click() {
  sobre_->FormActivate(titulo_aplicacao_);
  sobre_->exec();
}

// The result of the dialog is not used: its adds and deletes take effect in the list at once and
// reach the file with the next save.
void TF_CONF::bt_binsClick() { bins_->exec(); }
