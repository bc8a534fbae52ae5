/*
 * Builds the main window's menus and screen and passes the operator's actions to the engine
 * `rel_`, which holds the state. Executa is the usual path: it copies the widgets into the engine,
 * runs one engine routine and writes the engine back to the widgets. A listing runs inside the
 * button's click with `listando_` set, and handlers reached through its event pump turn away.
 * Focus coming back from another form of the program runs the activation again. The printing
 * handlers make the same round trip and may finish with the export to a file.
 */
#include "report/views/tf_relat.h"

#include <algorithm>
#include <tuple>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "basico/os2/tempo.h"
#include "qt_comum/texto_cp1252.h"
#include "report/log/envio_ftp.h"
#include "report/log/impressao_matricial.h"
#include "report/log/impressao_grafica.h"
#include "report/log/relatorio.h"
#include "report/log/saida_arquivo.h"
#include "report/log/titulos_grade.h"
#include "report/views/controle_manutencao.h"
#include "report/views/frm_forma_impressao.h"
#include "report/views/frm_interv_horario.h"
#include "report/views/frm_pesquisa.h"
#include "report/views/frm_resumo_parcelas.h"
#include "report/views/frm_resumo_rendavio.h"
#include "report/views/impressora_qt.h"
#include "report/views/modelo_grade.h"
#include "report/views/painel_totais_widget.h"
#include "report/views/tf_conf_tcpip.h"
#include "report/views/tf_zlt_pend.h"

namespace {

// The argument is CP1252 bytes, so "\xE7" is one character. A literal is split where a letter from
// a to f follows an escape, as in "\xF5" "es": a hex escape takes in every hex digit after it, and
// "\xF5es" would be read as \xF5E.
QString T(const char* cp1252) { return DeCp1252(cp1252); }

void MostraCombo(QComboBox* combo, const Combo& c) {
  // clear() and the refilling change the combo's text and index. Unblocked, those signals would
  // reach the handlers connected in MontaTela and start a new Executa in the middle of MostraTela.
  QSignalBlocker bloqueio(combo);
  combo->clear();
  for (const std::string& i : c.itens) combo->addItem(DeCp1252(i));
  // findText gives -1 when no item matches, which leaves no item current. Setting the index also
  // rewrites the edit text, so it has to come before setEditText.
  combo->setCurrentIndex(combo->findText(DeCp1252(c.texto)));
  // The text may name no item ("01/01/0001" when a company has no logs).
  combo->setEditText(DeCp1252(c.texto));
}

QComboBox* NovoCombo(const char* nome, int maximo) {
  auto* c = new QComboBox;
  c->setObjectName(nome);
  c->setEditable(true);
  // Enter must not add the typed text as an item: the items are the engine's, put in by
  // MostraCombo.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->lineEdit()->setMaxLength(maximo);
  // The width asked for stops at 12 characters: a combo of 20 asks for 12, one of 8 for 8.
  c->setMinimumContentsLength(std::min(maximo, 12));
  return c;
}

}  // namespace

Tf_relat::Tf_relat(Relatorio& relatorio, std::string diretorioTrabalho, ExecutorProgramas& executor,
                   std::string diretorioPrograma, QWidget* pai)
    : QMainWindow(pai),
      rel_(relatorio),
      diretorioTrabalho_(std::move(diretorioTrabalho)),
      executor_(executor),
      diretorioPrograma_(std::move(diretorioPrograma)) {
  setObjectName("f_relat");
  setWindowTitle("-");
  resize(1280, 800);
  // The menu comes first: MontaTela puts MainMenu1Linha2, created there, into the window's layout.
  MontaMenu();
  MontaTela();
  // The signal is the application's, not this window's, so FocoMudou hears of every window of the
  // program that takes the focus, and gets null when none has it.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &Tf_relat::FocoMudou);
  // Both forms list through "&Listar", which is off while a listing runs.
  frmPesquisa = new TfrmPesquisa(rel_, [this] { BitBtn_Listar->click(); }, this);
  frm_interv_horario = new Tfrm_interv_horario(rel_, [this] { BitBtn_Listar->click(); }, this);
  frmConf_Tcpip = new TfrmConf_Tcpip(rel_, this);
  // Created after the menu and the screen are built, so Executa and BitBtn_ListarClick test the
  // pointer for null before asking it anything.
  manutencao_ = new ControleManutencao(
      rel_, rel_.Caixas(), diretorioPrograma_, this,
      {[this] { FormActivate(); }, [this] { BitBtn_Listar->click(); },
       [this](bool bloqueia) { BloqueiaDuranteListagem(bloqueia); }});
  connect(this, &Tf_relat::PendenciaEscolhida, manutencao_, &ControleManutencao::Escolhida);
  FrmResumo_Parcelas = new TFrmResumo_Parcelas(this);
  // Where the edition previews the instalment report after every file of a listing, the
  // loop calls for it in the middle of the listing.
  rel_.MostraPreviaParcelas = [forma = QPointer<Tf_relat>(this)] {
    // The callback stays in the engine, which outlives the window in ExecutaProgramaRelatorio. The
    // QPointer turns null when the window is destroyed, and a later call then does nothing.
    if (forma != nullptr) forma->PreviaResumoParcelas();
  };
  // The summary sorts the listing to count and back: the grid shows its rows again.
  frmResumoProdRendavio = new TfrmResumoProdRendavio(rel_, [this] { modelo_->Recarrega(); }, this);
  frmFormaImpressao = new TfrmFormaImpressao(this);
  // A function rather than a stored name: the default printer is looked up at each matrix
  // printing, not once at start.
  filaMatricial_ = [] { return QPrinterInfo::defaultPrinterName().toLocal8Bit().toStdString(); };
}

void Tf_relat::MontaMenu() {
  QMenuBar* barra = menuBar();
  barra->setObjectName("MainMenu1");
  MainMenu1Linha2 = new QMenuBar;
  MainMenu1Linha2->setObjectName("MainMenu1Linha2");
  // Both rows in the window, one under the other, as the operator knows them.
  barra->setNativeMenuBar(false);
  MainMenu1Linha2->setNativeMenuBar(false);
  QMenuBar* linha = barra;  // the row the next top-level item goes to
  // Items whose work is not built yet stay inactive.
  auto item = [](QMenu* menu, const char* nome, const char* texto) {
    QAction* a = menu->addAction(T(texto));
    a->setObjectName(nome);
    a->setEnabled(false);
    return a;
  };
  const PoliticaEdicao& edicao = rel_.Edicao;
  transacoes = barra->addMenu(T(LegendaMenuEdicao(edicao, "transacoes", "Transa\xE7" "\xF5" "es")));
  transacoes->setObjectName("transacoes");
  // aboutToShow comes just before the menu opens, so the ticks MostraTela sets are current when
  // the operator sees them.
  connect(transacoes, &QMenu::aboutToShow, this, [this] { Executa([&] { rel_.transacoesClick(); }); });
  for (const ItemMenuRelatorio& i : kItensTransacoes) {
    QAction* a = transacoes->addAction(T(LegendaMenuEdicao(edicao, i.nome, i.caption)));
    a->setObjectName(i.nome);
    a->setCheckable(true);
    // Kept by report type, so MostraTela can tick the item whose type equals ItemMarcado. That
    // also overrides the tick Qt toggles by itself when a checkable item is clicked.
    itensTransacoes_[i.tipo] = a;
    // The slot runs long after this loop has ended, so it captures its own copy of the number.
    const int tipo = i.tipo;
    connect(a, &QAction::triggered, this, [this, tipo] { Executa([&] { rel_.EscolheTipoRelatorio(tipo); }); });
  }
  Todas1 = itensTransacoes_[1];
  // The new item goes to whichever bar `linha` points to at the time of the call, and starts
  // disabled; the caller enables it if it is to work from the start.
  auto topo = [&](const char* nome, const char* texto) {
    auto* a = new QAction(T(LegendaMenuEdicao(edicao, nome, texto)), barra);
    linha->addAction(a);
    a->setObjectName(nome);
    a->setEnabled(false);
    return a;
  };
  auto menu = [&](const char* nome, const char* texto) {
    auto* m = new QMenu(T(texto), barra);
    m->setObjectName(nome);
    linha->addMenu(m);
    return m;
  };
  ManutenodePendncias1 = topo("ManutenodePendncias1", "      &Manuten\xE7" "\xE3" "o de Pend\xEA" "ncias");
  ManutenodePendncias1->setEnabled(true);
  connect(ManutenodePendncias1, &QAction::triggered, this,
          [this] { Executa([&] { rel_.ManutenodePendncias1Click(); }); });
  Resumodevendas1 = topo("Resumodevendas1", "     &Resumo de Movimento");
  Resumodevendas1->setEnabled(true);
  Resumodevendas1->setCheckable(true);
  connect(Resumodevendas1, &QAction::triggered, this, [this] { Executa([&] { rel_.Resumodevendas1Click(); }); });
  // The summary items' names are the edition's (ResTrnParc and ResumodeProdutoRendavio1 in
  // the single-company one).
  ResumodeTransaesParceladas1 = topo(rel_.Edicao.nomeItemParcelas, "Resumo de Transa\xE7" "\xF5" "es Parceladas");
  ResumodeTransaesParceladas1->setEnabled(true);
  ResumodeTransaesParceladas1->setCheckable(true);
  connect(ResumodeTransaesParceladas1, &QAction::triggered, this, [this] {
    Executa([&] {
      // MostraTela does not touch the enabled state of `&Listar`, so what is set here stays after
      // the round trip.
      if (rel_.Edicao.resumosHabilitamListar) BitBtn_Listar->setEnabled(true);
      rel_.ResumodeTransaesParceladas1Click();
    });
  });
  // Not enabled here as its neighbours are: MostraTela sets it from
  // ResumodeProdutosRendavio1_habilitado.
  ResumodeProdutosRendavio1 = topo(rel_.Edicao.nomeItemRendavio, "Resumo de Produtos");
  connect(ResumodeProdutosRendavio1, &QAction::triggered, this, &Tf_relat::ResumodeProdutosRendavio1Click);
  // `topo` and `menu` hold `linha` by reference, so from here on their items go to the second row.
  linha = MainMenu1Linha2;
  QAction* Pesquisar1 = topo("Pesquisar1", "&Pesquisar");
  Pesquisar1->setEnabled(true);
  connect(Pesquisar1, &QAction::triggered, this, &Tf_relat::Pesquisar1Click);
  QMenu* imprimir = menu("Imprimir1", "      &Imprimir");
  // The printing items begin disabled. MostraTela enables this one, the matrix one and "Para
  // Arquivo" together from Imprimir1_habilitado; the instalment export has a flag of its own.
  Impressora1 = item(imprimir, "Impressora1", "Para Impressora");
  connect(Impressora1, &QAction::triggered, this, &Tf_relat::Impressora1Click);
  MatricialItem = item(imprimir, "MatricialItem", "Para Impressora Matricial");
  connect(MatricialItem, &QAction::triggered, this, &Tf_relat::MatricialItemClick);
  Arquivo1 = item(imprimir, "Arquivo1", "Para Arquivo");
  connect(Arquivo1, &QAction::triggered, this, &Tf_relat::Arquivo1Click);
  // In an edition without this export the item is not created, which is why MostraTela checks its
  // pointer before using it.
  if (rel_.Edicao.exportaParcelas) {
    ParaArquivoResumodeTrnsParceladas1 =
        item(imprimir, "ParaArquivoResumodeTrnsParceladas1", "Para Arquivo - Resumo de Trns Parceladas");
    connect(ParaArquivoResumodeTrnsParceladas1, &QAction::triggered, this,
            &Tf_relat::ParaArquivoResumodeTrnsParceladas1Click);
    connect(imprimir, &QMenu::aboutToShow, this, [this] { Executa([&] { rel_.Imprimir1Click(); }); });
  }
  Configurar1 = topo("Configurar1", "      Configurar campos");
  Configurar1->setEnabled(true);
  connect(Configurar1, &QAction::triggered, this, &Tf_relat::Configurar1Click);
  QMenu* invalidos = menu("exibe_reg_invalidos", "   Registros inv\xE1" "lidos");
  Exibir1 = item(invalidos, "Exibir1", "Exibir");
  Desprezar1 = item(invalidos, "Desprezar1", "Desprezar");
  Exibir1->setCheckable(true);
  Desprezar1->setCheckable(true);
  Exibir1->setEnabled(true);
  Desprezar1->setEnabled(true);
  // No action group ties the two items together. Their ticks come from the engine's two flags in
  // MostraTela, after the engine's handler has run.
  connect(Exibir1, &QAction::triggered, this, [this] { Executa([&] { rel_.Exibir1Click(); }); });
  connect(Desprezar1, &QAction::triggered, this, [this] { Executa([&] { rel_.Desprezar1Click(); }); });
  // Opening the menu refills the company combo from the company directories, which the
  // edition of one company has not.
  if (!edicao.diretorioUnico)
    connect(invalidos, &QMenu::aboutToShow, this, [this] { Executa([&] { rel_.exibe_reg_invalidosClick(); }); });
  QAction* ConfiguraTCPIP1 = topo("ConfiguraTCPIP1", "&Configura TCP/IP");
  ConfiguraTCPIP1->setEnabled(true);
  connect(ConfiguraTCPIP1, &QAction::triggered, this, &Tf_relat::ConfiguraTCPIP1Click);
  Encerra1 = topo("Encerra1", "     &Finalizar");
  Encerra1->setEnabled(true);
  connect(Encerra1, &QAction::triggered, this, &Tf_relat::Encerra1Click);
}

// The top-level entries of both rows, the drop-down menus' own entries included. Disabling a
// menu's entry keeps the whole menu from opening, so the items inside need not be listed.
QList<QAction*> Tf_relat::ItensDoMenu() const { return menuBar()->actions() + MainMenu1Linha2->actions(); }

void Tf_relat::MontaTela() {
  auto* central = new QWidget;
  // Two nested layouts: the outer one has no margins, so the second menu row reaches the window's
  // edges like the first; the inner one gives everything below it 2 pixels.
  auto* fora = new QVBoxLayout(central);
  fora->setContentsMargins(0, 0, 0, 0);
  fora->setSpacing(0);
  fora->addWidget(MainMenu1Linha2);
  auto* v = new QVBoxLayout;
  v->setContentsMargins(2, 2, 2, 2);
  fora->addLayout(v, 1);

  auto* topo = new QHBoxLayout;
  lbl_copyrigth = new QLabel;
  lbl_copyrigth->setObjectName("lbl_copyrigth");
  lbl_copyrigth->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // On two lines when the screen is narrow: the filter area needs the width.
  lbl_copyrigth->setWordWrap(true);
  topo->addWidget(lbl_copyrigth);

  gb_parametros = new QGroupBox;
  gb_parametros->setObjectName("gb_parametros");
  auto* g = new QGridLayout(gb_parametros);
  cb_cod_empresa = NovoCombo("cb_cod_empresa", 8);
  cb_data_log = NovoCombo("cb_data_log", 10);
  cb_data_log->lineEdit()->setReadOnly(true);  // chosen, never typed
  cb_ident_pdv = NovoCombo("cb_ident_pdv", 8);
  cb_produto = NovoCombo("cb_produto", 20);
  rb_produto = new QRadioButton(T("Produto"));
  rb_produto->setObjectName("rb_produto");
  rb_cartao = new QRadioButton(T("N\xFA" "mero do Cart\xE3" "o"));
  rb_cartao->setObjectName("rb_cartao");
  msk_cartao = new QLineEdit;
  msk_cartao->setObjectName("msk_cartao");
  msk_cartao->setMaxLength(40);
  // The filter grid has the fields in columns 0 to 5, the two sort boxes in 6 and 7 across all
  // three rows, and `&Listar` in column 8. The boxes lie in different columns, so showing either
  // one does not move the other.
  g->addWidget(new QLabel(T("Empresa")), 0, 0);
  g->addWidget(cb_cod_empresa, 0, 1);
  g->addWidget(new QLabel(T("Data")), 0, 2);
  g->addWidget(cb_data_log, 0, 3);
  g->addWidget(new QLabel(T("PDV")), 0, 4);
  g->addWidget(cb_ident_pdv, 0, 5);
  g->addWidget(rb_produto, 1, 0);
  g->addWidget(cb_produto, 1, 1, 1, 3);
  g->addWidget(rb_cartao, 1, 4);
  g->addWidget(msk_cartao, 1, 5);

  pnl_redes = new QWidget;
  pnl_redes->setObjectName("pnl_redes");
  auto* redes = new QHBoxLayout(pnl_redes);
  redes->setContentsMargins(0, 0, 0, 0);
  redes->addWidget(new QLabel(T("Autorizador")));
  cb_redes = NovoCombo("cb_redes", 20);
  redes->addWidget(cb_redes);
  pnl_redes->hide();
  g->addWidget(pnl_redes, 2, 0, 1, 4);

  list_classifica = new QListWidget;
  list_classifica->setObjectName("list_classifica");
  ListBox2 = new QListWidget;
  ListBox2->setObjectName("ListBox2");
  std::vector<std::string> chaves(rel_.ListBox2_itens);
  for (auto [lista, itens] : {std::pair{list_classifica, std::vector<std::string>{"PDV", "Produto", "Autorizador"}},
                              std::pair{ListBox2, chaves}}) {
    for (const std::string& t : itens) {
      // Given the list as its parent, the item is added to it and deleted with it.
      auto* it = new QListWidgetItem(DeCp1252(t), lista);
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      // The flag only lets the operator toggle the item; the check box appears once a check state
      // has been set.
      it->setCheckState(Qt::Unchecked);
    }
    lista->setMaximumHeight(70);
    lista->setMinimumWidth(130);
  }
  ListBox2->setEnabled(rel_.ListBox2_habilitado);
  // Each list in its captioned box; the report type shows one box or none.
  for (auto [caixa, nome, titulo, lista] : {std::tuple{&Group_Class_Pdv, "Group_Class_Pdv", "Classifica Por", list_classifica},
                                            std::tuple{&gb_classifica, "gb_classifica", "Classificar por:", ListBox2}}) {
    *caixa = new QGroupBox(T(titulo));
    (*caixa)->setObjectName(nome);
    auto* l = new QVBoxLayout(*caixa);
    l->setContentsMargins(2, 2, 2, 2);
    l->addWidget(lista);
  }
  // The arrow buttons that reorder the sort keys, beside them (edition of one company).
  if (rel_.Edicao.botoesOrdemChaves) {
    auto* setas = new QVBoxLayout;
    for (auto [botao, nome, texto] : {std::tuple{&BitBtn1, "BitBtn1", "\u25B2"}, std::tuple{&BitBtn2, "BitBtn2", "\u25BC"}}) {
      *botao = new QPushButton(QString::fromUtf8(texto));
      (*botao)->setObjectName(nome);
      (*botao)->setToolTip(T("Define a ordem de classifica\xE7\xE3o do campo."));
      (*botao)->setFixedWidth(24);
      setas->addWidget(*botao);
    }
    // The box was given a vertical layout above, which makes the cast valid. Turned left to right,
    // that layout puts the column of arrows beside the list instead of under it.
    static_cast<QVBoxLayout*>(gb_classifica->layout())->setDirection(QBoxLayout::LeftToRight);
    static_cast<QVBoxLayout*>(gb_classifica->layout())->addLayout(setas);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { MoveChave(true); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { MoveChave(false); });
  }
  g->addWidget(Group_Class_Pdv, 0, 6, 3, 1);
  g->addWidget(gb_classifica, 0, 7, 3, 1);
  // itemChanged fires for a new text as well as for a tick. It is connected after the items are
  // set up, and MostraTela blocks it while rewriting them; otherwise each rewrite would lead back
  // into Executa.
  connect(ListBox2, &QListWidget::itemChanged, this, [this] { Executa([&] { rel_.ListBox2Click(); }); });
  BitBtn_Listar = new QPushButton(T("&Listar"));
  BitBtn_Listar->setObjectName("BitBtn_Listar");
  connect(BitBtn_Listar, &QPushButton::clicked, this, &Tf_relat::BitBtn_ListarClick);
  g->addWidget(BitBtn_Listar, 0, 8);
  topo->addWidget(gb_parametros, 1);
  v->addLayout(topo);

  StringGrid_relatorio = new QTableView;
  StringGrid_relatorio->setObjectName("StringGrid_relatorio");
  // The model refers to the engine's table and does not watch it: after a change to the table, the
  // view follows only when Recarrega is called.
  modelo_ = new ModeloGrade(rel_.Grade, this);
  StringGrid_relatorio->setModel(modelo_);
  StringGrid_relatorio->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid_relatorio->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid_relatorio->verticalHeader()->setDefaultSectionSize(16);
  StringGrid_relatorio->verticalHeader()->hide();
  StringGrid_relatorio->setFont(QFont("Courier New", 8));
  StringGrid_relatorio->horizontalHeader()->setFont(QFont("Courier New", 8));
  // A title click sorts (the press is the grid's own handler); the header does not
  // select columns.
  StringGrid_relatorio->horizontalHeader()->setSectionsClickable(false);
  // Mouse events arrive at a scroll area's viewport and keys at the view itself, so the titles'
  // viewport, the grid's viewport and the grid each need the filter.
  StringGrid_relatorio->horizontalHeader()->viewport()->installEventFilter(this);
  StringGrid_relatorio->viewport()->installEventFilter(this);
  StringGrid_relatorio->installEventFilter(this);
  // The engine counts table rows, two title rows included: with the third record current, view row
  // 2, it gets 4. An invalid index, when no row is current, leaves the engine's last choice as it
  // was.
  connect(StringGrid_relatorio->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& atual) {
            if (atual.isValid()) StringGrid_relatorioSelectCell(atual.column(), atual.row() + 2);
          });
  v->addWidget(StringGrid_relatorio, 1);

  pnl_aguarde = new QLabel(T("Aguarde a classifica\xE7" "\xE3" "o."));
  pnl_aguarde->setObjectName("pnl_aguarde");
  pnl_aguarde->hide();
  v->addWidget(pnl_aguarde);
  pnl_em_progresso2 = new QWidget;
  pnl_em_progresso2->setObjectName("pnl_em_progresso2");
  auto* progresso = new QHBoxLayout(pnl_em_progresso2);
  Gauge_em_progresso = new QProgressBar;
  Gauge_em_progresso->setObjectName("Gauge_em_progresso");
  progresso->addWidget(Gauge_em_progresso);
  pnl_em_progresso2->hide();
  relogioGauge_ = new QTimer(this);
  // Seen at the listing's pumps; not at every pump, which would keep a box shown inside the
  // listing (its own event loop) spinning.
  relogioGauge_->setInterval(50);
  connect(relogioGauge_, &QTimer::timeout, this, [this] {
    // The maximum goes first because QProgressBar ignores a value outside its range. The clamp
    // serves the same end: with GaugeMaximo at 100, a Gauge of 103 shows as 100 instead of leaving
    // the bar where it was.
    Gauge_em_progresso->setMaximum(rel_.GaugeMaximo);
    Gauge_em_progresso->setValue(std::clamp(rel_.Gauge, 0, rel_.GaugeMaximo));
    // The sorted listing hides the grid behind its panel while it writes and sorts.
    pnl_aguarde->setVisible(rel_.pnl_aguarde_visivel);
    StringGrid_relatorio->setVisible(rel_.StringGrid_visivel);
  });
  v->addWidget(pnl_em_progresso2);
  pnl_enviando = new QLabel(T("Enviando o Arquivo..."));
  pnl_enviando->setObjectName("pnl_enviando");
  pnl_enviando->hide();
  painelEnvio_.DefinePainel(pnl_enviando);
  v->addWidget(pnl_enviando);
  // The summary list and the instalment grid take the listing's place in their reports.
  ListBox_RESUMO = new QListWidget;
  ListBox_RESUMO->setObjectName("ListBox_RESUMO");
  QFont fonteResumo("Courier New", 12, QFont::Bold);
  ListBox_RESUMO->setFont(fonteResumo);
  ListBox_RESUMO->setStyleSheet("color: navy");
  ListBox_RESUMO->hide();
  v->addWidget(ListBox_RESUMO, 1);
  grade_parcelas = new QTableWidget(1, 6);
  grade_parcelas->setObjectName("grade_parcelas");
  grade_parcelas->hide();
  v->addWidget(grade_parcelas);

  pnl_tot_geral = new QWidget;
  pnl_tot_geral->setObjectName("pnl_tot_geral");
  pnl_tot_geral->setFixedHeight(170);
  auto* totais = new QHBoxLayout(pnl_tot_geral);
  totais->setContentsMargins(0, 0, 0, 0);
  img_totais = new PainelTotaisWidget;
  img_totais->setObjectName("img_totais");
  totais->addWidget(img_totais, 1);
  ListBox_totais = new QListWidget;
  ListBox_totais->setObjectName("ListBox_totais");
  ListBox_totais->setFont(QFont("Courier New", 12, QFont::Bold));
  ListBox_totais->hide();
  totais->addWidget(ListBox_totais, 1);
  v->addWidget(pnl_tot_geral);
  setCentralWidget(central);

  // With company directories, each change of the company text, down to a single typed character,
  // runs the engine's handler. In the edition of one company only Enter does.
  if (!rel_.Edicao.diretorioUnico) {
    connect(cb_cod_empresa, &QComboBox::currentTextChanged, this,
            [this] { Executa([&] { rel_.cb_cod_empresaChange(); }); });
    connect(cb_redes, &QComboBox::currentTextChanged, this, [this] { Executa([&] { rel_.cb_redesChange(); }); });
  } else {
    // The company text is a filter typed or chosen: Enter upper-cases it.
    connect(cb_cod_empresa->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { Executa([&] { rel_.converte_empresa_maiusculas(); }); });
  }
  // The date cannot be typed, so a new index is the only way the operator changes it. The
  // refilling in MostraCombo is blocked and does not get here.
  connect(cb_data_log, &QComboBox::currentIndexChanged, this,
          [this] { Executa([&] { rel_.cb_data_logChange(); }); });
  // `clicked` answers to a click only; a state set from code with setChecked would not run the
  // engine's routine.
  connect(rb_cartao, &QRadioButton::clicked, this, [this] { Executa([&] { rel_.habilita_cartao(); }); });
  connect(rb_produto, &QRadioButton::clicked, this, [this] { Executa([&] { rel_.habilita_produto(); }); });
  // Enter in the PDV combo upper-cases its text.
  connect(cb_ident_pdv->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { Executa([&] { rel_.converte_pdv_maiusculas(); }); });
}

// LeTela comes first so that the routine sees what the operator typed, MostraTela last so that the
// screen shows what the routine changed. The routine runs before this returns, so callers may
// capture locals by reference. When the call is turned away the routine does not run at all, and a
// local such as `exporta` in the printing handlers keeps its starting value.
template <typename F>
void Tf_relat::Executa(F&& rotina) {
  // A handler reached through the listing's event pump would run inside the listing; one
  // reached while a maintenance waits for the server would change what it lists next.
  if (listando_ || (manutencao_ != nullptr && manutencao_->AguardaServidor())) return;
  LeTela();
  rotina();
  MostraTela();
}

void Tf_relat::BloqueiaDuranteListagem(bool bloqueia) {
  // `&Listar` sits in this box and is disabled with it. click() on a disabled button does nothing,
  // so the forms that list through the button cannot start a second listing during the first.
  gb_parametros->setEnabled(!bloqueia);
  if (bloqueia) {
    // Each entry's own state is kept, because some may be off already and must come back off.
    // Calls have to come in pairs: a second `true` before the `false` would save every entry as
    // disabled, and the restoring would leave them so.
    habilitadosAntes_.clear();
    for (QAction* a : ItensDoMenu()) {
      habilitadosAntes_[a] = a->isEnabled();
      a->setEnabled(false);
    }
  } else {
    // This puts back the state from before the listing, so whatever the engine changed meanwhile
    // has to be applied after it, by MostraTela.
    for (auto [a, habilitado] : habilitadosAntes_) a->setEnabled(habilitado);
    habilitadosAntes_.clear();
  }
}

void Tf_relat::BitBtn_ListarClick() {
  // While a maintenance waits for the server, its own listing follows the reply.
  if (manutencao_ != nullptr && manutencao_->AguardaServidor()) return;
  LeTela();
  // Lasts only for this run: MostraTela sets the combo again from cb_cod_empresa_habilitado at the
  // end.
  if (rel_.cb_cod_empresa.texto == "TODAS") cb_cod_empresa->setEnabled(false);
  BloqueiaDuranteListagem(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // From here until the engine returns, a handler reached through its event pump turns away, in
  // Executa or at its own test of this flag. FormActivate tests it too, so a change of focus
  // cannot reset the screen under a running listing.
  listando_ = true;
  Gauge_em_progresso->setValue(0);
  pnl_em_progresso2->show();
  relogioGauge_->start();
  const ResultadoListar r = rel_.BitBtn_ListarClick();
  relogioGauge_->stop();
  pnl_em_progresso2->hide();
  listando_ = false;
  QApplication::restoreOverrideCursor();
  // The interval form lists by itself when the operator confirms it.
  if (r == ResultadoListar::PedeHorario) frm_interv_horario->open();
  // open() returns at once, so `&Listar` is enabled again by the time the interval form clicks it.
  // The unblocking comes before MostraTela: it restores the old state of
  // ResumodeProdutosRendavio1, which MostraTela then sets from the engine.
  BloqueiaDuranteListagem(false);
  MostraTela();
  if (r == ResultadoListar::Listado && rel_.PreviaResumoParcelas) PreviaResumoParcelas();
  StringGrid_relatorio->setToolTip(DeCp1252(rel_.DicaGrade));
  // Selecting a row also makes it current, which passes it to the engine: after a listing of 10
  // records, view row 9 is selected and LinhaSelecionada becomes 11. It has to follow MostraTela,
  // whose model reset drops the selection.
  if (r == ResultadoListar::Listado && modelo_->rowCount() > 0) {
    StringGrid_relatorio->scrollToBottom();
    StringGrid_relatorio->selectRow(modelo_->rowCount() - 1);
    StringGrid_relatorio->setFocus();
  }
}

void Tf_relat::Configurar1Click() {
  Executa([&] { rel_.Configurar1Click(executor_, diretorioPrograma_); });
}

void Tf_relat::Pesquisar1Click() {
  // Executa turning away skips only its routine. Without this test the form would still open in
  // the middle of a listing.
  if (listando_) return;
  Executa([&] { rel_.Pesquisar1Click(); });
  frmPesquisa->open();
}

void Tf_relat::ConfiguraTCPIP1Click() {
  if (listando_) return;
  Executa([&] { rel_.ConfiguraTCPIP1Click(); });
  frmConf_Tcpip->open();
}

// Reached in two ways: from the engine's callback during a listing, and from BitBtn_ListarClick
// once a listing is done. It does not go through Executa, which would refuse the first of them
// because `listando_` is set.
void Tf_relat::PreviaResumoParcelas() {
  FrmResumo_Parcelas->Prepara(rel_.grade_parcelas, rel_.cb_data_log.texto, rel_.Hoje());
  FrmResumo_Parcelas->ResumoParcelasPreview(this);
}

void Tf_relat::ResumodeProdutosRendavio1Click() {
  if (listando_) return;
  Executa([&] {
    if (rel_.Edicao.resumosHabilitamListar) BitBtn_Listar->setEnabled(true);
    rel_.ResumodeProdutosRendavio1Click();
  });
  frmResumoProdRendavio->open();
}

// Has to run before the window is shown: the first showing runs FormActivate, which works on the
// engine prepared here. It shows the engine's state without LeTela, as the widgets hold nothing of
// the operator's yet.
void Tf_relat::FormCreate() {
  rel_.FormCreate(diretorioTrabalho_);
  const QString aviso = T("Zelto Sistemas de Pagamento - ") + QString::number(QDate::currentDate().year());
  lbl_copyrigth->setText(aviso);
  setWindowTitle(DeCp1252(rel_.TituloPrograma));
  MostraTela();
}

// Only a listing holds this back; unlike Executa, it also runs while a maintenance waits for the
// server.
void Tf_relat::FormActivate() {
  if (listando_) return;
  LeTela();
  rel_.FormActivate();
  MostraTela();
}

// close() leads to closeEvent, so this item and the title bar's button both end the engine through
// FormClose.
void Tf_relat::Encerra1Click() { close(); }

// The form is activated again when the focus comes back to it from another form of the
// program (a dialog closing). Message boxes, drop-down lists and other programs do not
// count: coming back from them must not reset the screen (a box at the end of a listing
// would wipe it; closing a combo's list would undo the choice and empty the grid).
void Tf_relat::FocoMudou(QWindow* janela) {
  // Null means that no window of the program has the focus. `focoAnterior_` is left alone, so
  // going from the main form to another program and back finds the same window twice and activates
  // nothing.
  if (janela == nullptr) return;
  if (janela == windowHandle() && focoAnterior_ != nullptr && focoAnterior_ != janela) {
    bool formulario = false;
    // The previous window is only compared, never dereferenced. If no top-level widget owns it any
    // more, nothing matches and there is no activation.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // A combo's list is a Qt::Popup window, so the test for Window or Dialog passes it over.
      const Qt::WindowType tipo = w->windowType();
      // The maintenance's choice form runs the activation itself, before its new listing.
      // The page-layout form is a step of a printing: the summary and the totals it clears
      // are what the printing and the export after it still write.
      if (w->windowHandle() == focoAnterior_ && w != this && (tipo == Qt::Window || tipo == Qt::Dialog) &&
          qobject_cast<QMessageBox*>(w) == nullptr && qobject_cast<TF_zlt_pend*>(w) == nullptr &&
          qobject_cast<TfrmFormaImpressao*>(w) == nullptr)
        formulario = true;
    }
    if (formulario) FormActivate();
  }
  focoAnterior_ = janela;
}

void Tf_relat::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The first showing counts as an activation even where no window manager hands the
  // window the focus.
  if (!mostrada_) {
    // Set before the activation, so another show event cannot repeat it. The first focus adds no
    // second activation either: FocoMudou then finds `focoAnterior_` still null.
    mostrada_ = true;
    FormActivate();
  }
}

void Tf_relat::closeEvent(QCloseEvent* e) {
  FormClose();
  e->accept();
}

void Tf_relat::FormClose() { rel_.FormClose(); }

// Whatever the operator can change has to be read here before an engine routine runs, because
// MostraTela writes the engine's values over the widgets afterwards. A field left out would fall
// back to its old value at the next action.
void Tf_relat::LeTela() {
  rel_.cb_cod_empresa.texto = ParaCp1252(cb_cod_empresa->currentText());
  rel_.cb_data_log.texto = ParaCp1252(cb_data_log->currentText());
  rel_.cb_ident_pdv.texto = ParaCp1252(cb_ident_pdv->currentText());
  rel_.cb_produto.texto = ParaCp1252(cb_produto->currentText());
  rel_.cb_redes.texto = ParaCp1252(cb_redes->currentText());
  rel_.msk_cartao = ParaCp1252(msk_cartao->text());
  rel_.rb_produto = rb_produto->isChecked();
  // isHidden() gives the panel's own state. isVisible() would also be false while the window
  // itself is not on the screen, and the engine would lose a panel it had asked for.
  rel_.pnl_redes_visivel = !pnl_redes->isHidden();
  // Stops at the shorter of the two, so neither the list nor the engine's vector is read past its
  // end.
  for (int i = 0; i < ListBox2->count() && i < static_cast<int>(rel_.ListBox2_marcados.size()); ++i)
    rel_.ListBox2_marcados[static_cast<size_t>(i)] = ListBox2->item(i)->checkState() == Qt::Checked;
  // -1 when no row is current; MostraTela leaves the row alone for a negative number.
  rel_.ListBox2_selecionado = ListBox2->currentRow();
  // These ticks go one way: MostraTela does not write them back, so they stay as the operator left
  // them.
  for (int i = 0; i < list_classifica->count() && i < static_cast<int>(rel_.list_classifica_marcados.size()); ++i)
    rel_.list_classifica_marcados[static_cast<size_t>(i)] = list_classifica->item(i)->checkState() == Qt::Checked;
}

// Rewrites the whole screen from the engine and must set off no handler, or it would end up
// calling itself. MostraCombo blocks the combos and the block below ListBox2. The menu items need
// no blocking: their slots listen to `triggered`, which setChecked does not emit.
void Tf_relat::MostraTela() {
  gb_parametros->setTitle(DeCp1252(rel_.CabecalhoLoja + " - " + rel_.NomeRelatorio));
  MostraCombo(cb_cod_empresa, rel_.cb_cod_empresa);
  MostraCombo(cb_data_log, rel_.cb_data_log);
  MostraCombo(cb_ident_pdv, rel_.cb_ident_pdv);
  MostraCombo(cb_produto, rel_.cb_produto);
  MostraCombo(cb_redes, rel_.cb_redes);
  msk_cartao->setText(DeCp1252(rel_.msk_cartao));
  for (auto [tipo, item] : itensTransacoes_) item->setChecked(rel_.ItemMarcado == tipo);
  Resumodevendas1->setChecked(rel_.Resumodevendas1_marcado);
  ResumodeTransaesParceladas1->setChecked(rel_.ResumodeTransaesParceladas1_marcado);
  {
    // Showing the ticks is no click.
    const QSignalBlocker bloqueio(ListBox2);
    for (int i = 0; i < ListBox2->count() && i < static_cast<int>(rel_.ListBox2_marcados.size()); ++i) {
      if (i < static_cast<int>(rel_.ListBox2_itens.size()))
        ListBox2->item(i)->setText(DeCp1252(rel_.ListBox2_itens[static_cast<size_t>(i)]));
      ListBox2->item(i)->setCheckState(rel_.ListBox2_marcados[static_cast<size_t>(i)] ? Qt::Checked
                                                                                       : Qt::Unchecked);
    }
    // A choice outside the list is ignored and the current row stays.
    if (rel_.ListBox2_selecionado >= 0 && rel_.ListBox2_selecionado < ListBox2->count())
      ListBox2->setCurrentRow(rel_.ListBox2_selecionado);
  }
  cb_cod_empresa->setEnabled(rel_.cb_cod_empresa_habilitado);
  cb_redes->setEnabled(rel_.cb_redes_habilitado);
  cb_produto->setEnabled(rel_.cb_produto_habilitado);
  msk_cartao->setEnabled(rel_.msk_cartao_habilitado);
  Arquivo1->setEnabled(rel_.Imprimir1_habilitado);
  if (ParaArquivoResumodeTrnsParceladas1 != nullptr)
    ParaArquivoResumodeTrnsParceladas1->setEnabled(rel_.ParaArquivoResumodeTrnsParceladas1_habilitado);
  MatricialItem->setEnabled(rel_.Imprimir1_habilitado);
  Impressora1->setEnabled(rel_.Imprimir1_habilitado);
  pnl_redes->setVisible(rel_.pnl_redes_visivel);
  gb_parametros->setVisible(rel_.gb_parametros_visivel);
  pnl_tot_geral->setVisible(rel_.pnl_tot_geral_visivel);
  ListBox_RESUMO->setVisible(rel_.ListBox_RESUMO_visivel);
  Group_Class_Pdv->setVisible(rel_.Group_Class_Pdv_visivel);
  gb_classifica->setVisible(rel_.gb_classifica_visivel);
  StringGrid_relatorio->setVisible(rel_.StringGrid_visivel);
  pnl_aguarde->setVisible(rel_.pnl_aguarde_visivel);
  ListBox_RESUMO->clear();
  for (const std::string& l : rel_.ListBox_RESUMO) ListBox_RESUMO->addItem(DeCp1252(l));
  // The same lines go to this list, hidden since MontaTela, and to the painted panel below.
  ListBox_totais->clear();
  for (const std::string& l : rel_.ListBox_totais) ListBox_totais->addItem(DeCp1252(l));
  if (rel_.ListBox_totais.empty())
    img_totais->limpa_canvas();
  else
    img_totais->total_canvas(rel_.ListBox_totais);
  // The pending maintenance's grid is silver.
  const bool pendencias = rel_.NomeRelatorio.find("Manutencao de Pendencias") != std::string::npos;
  StringGrid_relatorio->setStyleSheet(pendencias ? "QTableView { background: #C0C0C0; color: navy }"
                                                 : "QTableView { color: navy }");
  Exibir1->setChecked(rel_.Exibir1);
  Desprezar1->setChecked(rel_.Desprezar1);
  ResumodeProdutosRendavio1->setEnabled(rel_.ResumodeProdutosRendavio1_habilitado);
  ListBox2->setEnabled(rel_.ListBox2_habilitado);
  // The reset comes before the widths below, so that the header already has the columns of a new
  // layout when they are sized or hidden. It also drops the grid's selection.
  modelo_->Recarrega();
  const TabelaGrade& parcelas = rel_.grade_parcelas;
  grade_parcelas->setRowCount(parcelas.RowCount());
  // setItem takes ownership of the new item and deletes the one it replaces, so rebuilding every
  // cell on each call leaves none behind.
  for (int l = 0; l < parcelas.RowCount(); ++l)
    for (int c = 0; c < kColunasParcelas; ++c)
      grade_parcelas->setItem(l, c, new QTableWidgetItem(DeCp1252(parcelas.Celula(l, c))));
  const auto& larguras = rel_.Grade.larguras;
  for (int c = 0; c < rel_.Grade.ColCount; ++c) {
    // A column with no entry in `larguras` counts as width 0 and is hidden. With widths 60 and 0
    // and a ColCount of 3, column 0 shows at 60 pixels and columns 1 and 2 are hidden. Each column
    // is set both ways, so one hidden by an earlier layout comes back.
    const int w = c < static_cast<int>(larguras.size()) ? larguras[static_cast<size_t>(c)] : 0;
    StringGrid_relatorio->setColumnHidden(c, w <= 0);
    if (w > 0) StringGrid_relatorio->setColumnWidth(c, w);
  }
}

void Tf_relat::MoveChave(bool sobe) {
  if (listando_) return;
  // Nothing is moved in the widget here: the engine's handler runs, and MostraTela then rewrites
  // the texts, the ticks and the current row from the engine.
  Executa([&] {
    if (sobe)
      rel_.BitBtn1Click();
    else
      rel_.BitBtn2Click();
  });
  if (!sobe) ListBox2->setFocus();
}

void Tf_relat::StringGrid_relatorioMouseDown(Qt::MouseButton botao, bool linhaDeCima, int coluna) {
  // The edition of one company has no title-click sort.
  if (!rel_.Edicao.ordenaPeloTitulo) return;
  if (listando_ || coluna < 0) return;  // rows are still being appended
  // On the upper title line any button sorts; on the lower one only the left does.
  if (!linhaDeCima && botao != Qt::LeftButton) return;
  // The view is reset only when the call returns true, since a reset would cost the operator the
  // selected row for nothing.
  if (!OrdenaPeloTitulo(rel_.Grade, rel_.Layout, coluna)) return;
  modelo_->Recarrega();
}

void Tf_relat::StringGrid_relatorioDblClick() {
  if (listando_) return;
  efetua_cancela_local();
}

void Tf_relat::StringGrid_relatorioKeyPress(int tecla) {
  if (listando_) return;
  if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) efetua_cancela_local();
}

void Tf_relat::StringGrid_relatorioSelectCell(int /*coluna*/, int linha) { rel_.LinhaSelecionada = linha; }

// Hands the selected row to the maintenance, and only in report type 8 with records in the grid.
// True means that the request was passed on through the signal, not that the maintenance
// succeeded.
bool Tf_relat::efetua_cancela_local() {
  if (rel_.TipoRelatorio != 8 || rel_.ver_se_grade_vazia()) return false;
  // One request at a time.
  if (manutencao_->EmCurso()) return false;
  emit PendenciaEscolhida(rel_.LinhaSelecionada);
  return true;
}

bool Tf_relat::eventFilter(QObject* objeto, QEvent* evento) {
  QHeaderView* titulos = StringGrid_relatorio->horizontalHeader();
  if (objeto == titulos->viewport() && evento->type() == QEvent::MouseButtonPress) {
    const auto* m = static_cast<QMouseEvent*>(evento);
    const QPoint p = m->position().toPoint();
    // The titles are two lines high, so the half that was hit tells the line: at a height of 32, y
    // from 0 to 15 is the upper one. Past the last column logicalIndexAt gives -1, which the
    // handler rejects.
    StringGrid_relatorioMouseDown(m->button(), p.y() < titulos->height() / 2, titulos->logicalIndexAt(p.x()));
  } else if (objeto == StringGrid_relatorio->viewport() && evento->type() == QEvent::MouseButtonDblClick) {
    StringGrid_relatorioDblClick();
    // Returning true ends the event here; the press on a title above goes on to the header as
    // well.
    return true;
  } else if (objeto == StringGrid_relatorio && evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    // Only these two keys are taken. The others pass to the view, which needs the arrows and page
    // keys to move the selection.
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      StringGrid_relatorioKeyPress(tecla);
      return true;
    }
  }
  return QMainWindow::eventFilter(objeto, evento);
}

void Tf_relat::Arquivo1Click() {
  // The instalment summary has its own export.
  if (rel_.Arquivo1Inerte()) return;
  Executa([&] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The settings are read every time: they choose the format and whether the file goes
    // out; without the file the last values read stay.
    const bool captura = Dados_Captura_ini(rel_.DiretorioConfig, rel_.Captura);
    std::string caminho;
    // The upload and the message both use the path and depend on this result: when it is false,
    // neither happens.
    if (GravaSaidaEmArquivo(rel_.Execucao(), rel_.Captura.Extensao, MontaVersaoPrograma(), caminho)) {
      if (captura)
        Dados_Ftp(rel_.Captura, caminho, rel_.TipoRelatorio, rel_.cb_data_log.texto, rel_.Caixas(),
                  rel_.Edicao.tituloMensagens, painelEnvio_);
      else
        rel_.Mensagem(" Arquivo gerado [" + caminho + "].");
    }
    // Takes off only the hourglass set at the top of this routine. One that `painelEnvio_` adds
    // during an upload is another entry on Qt's cursor stack, with its own restore.
    QApplication::restoreOverrideCursor();
  });
}

void Tf_relat::ParaArquivoResumodeTrnsParceladas1Click() {
  Executa([&] { rel_.ParaArquivoResumodeTrnsParceladas1Click(); });
}

void Tf_relat::MatricialItemClick() {
  // Set inside the routine but used after it, so that the export makes its own round trip through
  // Executa instead of running nested in this one. It stays false if Executa turns the call away
  // or the routine returns early.
  bool exporta = false;
  Executa([&] {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool captura = Dados_Captura_ini(rel_.DiretorioConfig, rel_.Captura);
    std::string caminho;
    const bool escrito = imprime_matricial(rel_.Execucao(), rel_.Captura.Extensao, MontaVersaoPrograma(), caminho);
    // Restored before the early return, so no way out leaves the hourglass behind, and before the
    // layout form, which then opens under the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!escrito) return;
    // The raw stream goes to the printer as it is set: a text printer takes no page
    // layout from us. The choice is still asked and kept, as for every printing.
    frmFormaImpressao->Escolhe();
    std::string texto;
    if (!LeTextoMatricial(rel_.Execucao(), caminho, texto)) return;
    // The sending stands on the left of &&, so it runs whether or not the settings were read; the
    // export needs both to be true.
    exporta = EnviaTextoMatricial(rel_.Execucao(), executor_, filaMatricial_(), texto) && captura;
  });
  // "Para Arquivo" writes the same file anew in the export format and uploads it.
  if (exporta) Arquivo1Click();
}

// Defaulted here, where QPrinter is a complete type: destroying what `impressoraGrafica_` owns
// requires it.
Tf_relat::~Tf_relat() = default;

void Tf_relat::Impressora1Click() {
  bool exporta = false;
  Executa([&] {
    ExecucaoListagem& ex = rel_.Execucao();
    if (!HaDadosParaImpressao(ex)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // From here on every return restores the cursor, including the one for a printing that was not
    // confirmed. The empty case above returns before the hourglass is set.
    const struct Cursor {
      ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    if (!ConfirmaImpressao(ex)) return;
    // Created at the first confirmed printing and kept for the later ones, so an orientation
    // chosen once holds until another is chosen.
    if (!impressoraGrafica_) impressoraGrafica_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Closed without a choice, the form leaves the printer as it was.
    if (const auto orientacao = frmFormaImpressao->Escolhe()) impressoraGrafica_->setPageOrientation(*orientacao);
    ImpressoraQt impressora(*impressoraGrafica_);
    const bool impresso = ImprimeRelatorio(ex, MontaDadosCabecalho(ex, MontaVersaoPrograma(), AgoraZelto()), impressora);
    if (impresso && ex.TipoRelatorio == 9) ex.Mensagem(kImpressaoConcluida);
    // Reached only after the printing was confirmed; with no data or no confirmation, `exporta`
    // stays false and no file is written.
    exporta = Dados_Captura_ini(rel_.DiretorioConfig, rel_.Captura);
  });
  // As if the operator had chosen "Para Arquivo" next (its own cursor and boxes).
  if (exporta) Arquivo1Click();
}
