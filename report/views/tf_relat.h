// The report program's main form: the filter area, the menu, the listing grid and the
// totals panel. A thin view over `Relatorio`: before each routine it hands the texts of
// its controls to the engine, afterwards it shows the engine's state.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "report/views/painel_envio_qt.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;
class QTimer;
class QWidget;
class ControleManutencao;
class ExecutorProgramas;
class ModeloGrade;
class PainelTotaisWidget;
class Relatorio;
class TfrmConf_Tcpip;
class TfrmFormaImpressao;
class TfrmPesquisa;
class Tfrm_interv_horario;
class TFrmResumo_Parcelas;
class TfrmResumoProdRendavio;

class Tf_relat : public QMainWindow {
  Q_OBJECT

 public:
  // `diretorioPrograma`: where the program file lies (the column-layout editor beside it).
  Tf_relat(Relatorio& relatorio, std::string diretorioTrabalho, ExecutorProgramas& executor,
           std::string diretorioPrograma, QWidget* pai = nullptr);
  ~Tf_relat() override;

  void FormCreate();
  void FormActivate();
  void FormClose();
  void Encerra1Click();
  void BitBtn_ListarClick();
  void Configurar1Click();
  // The search form, shown modally; its search holds until it closes.
  void Pesquisar1Click();
  // The server-address form, shown modally.
  void ConfiguraTCPIP1Click();
  // The loyalty-product summary, shown modally.
  void ResumodeProdutosRendavio1Click();
  // "Para Arquivo": the report on screen written to its file of `lst`, in the format
  // CaptArq.ini's `Extensao` asks ("rtf" or "RTF": RTF, else text), then uploaded when
  // CaptArq.ini is there.
  void Arquivo1Click();
  // "Para Arquivo - Resumo de Trns Parceladas" (single-company edition): the instalment
  // report as text, then its box; a failure stays silent.
  void ParaArquivoResumodeTrnsParceladas1Click();
  // "Para Impressora Matricial": the report in its dot-matrix pages to the output file,
  // the page layout asked, the file's raw text to the dot-matrix printer's queue; then,
  // when CaptArq.ini is there, "Para Arquivo".
  void MatricialItemClick();
  // The dot-matrix printer's queue: the system's default printer unless given.
  void DefineFilaMatricial(std::function<std::string()> fila) { filaMatricial_ = std::move(fila); }
  // "Para Impressora": the page count confirmed, the orientation asked, the report drawn
  // on the graphic printer (ImpressoraQt; a PDF per job under ZELTO_IMPRESSORA_PDF), then
  // "Para Arquivo" when CaptArq.ini is there. Nothing without data; nothing on No.
  void Impressora1Click();

  // The grid's handlers. A click on the titles sorts by the column: on the upper title
  // row with any button, on the lower one with the left button only.
  void StringGrid_relatorioMouseDown(Qt::MouseButton botao, bool linhaDeCima, int coluna);
  // BitBtn1 (up) and BitBtn2 (down) beside the sort keys: the selected key moved.
  void MoveChave(bool sobe);
  void StringGrid_relatorioDblClick();
  void StringGrid_relatorioKeyPress(int tecla);
  void StringGrid_relatorioSelectCell(int coluna, int linha);
  // The pending maintenance of the selected row; false when the report is not the pending
  // maintenance, the grid is empty, or a maintenance is under way.
  bool efetua_cancela_local();
  // The pending maintenance (its link can be given another library and wait).
  ControleManutencao& Manutencao() { return *manutencao_; }
  bool Listando() const { return listando_; }
  // `pnl_enviando` and the cursor for an upload (Dados_Ftp).
  PainelEnvio& PainelEnviando() { return painelEnvio_; }

 signals:
  // The row (grid numbering, titles are rows 0 and 1) the pending maintenance works on.
  void PendenciaEscolhida(int linha);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void FocoMudou(QWindow* janela);
  // The instalment report of the engine's grade_parcelas in its preview.
  void PreviaResumoParcelas();
  // The top-level items in two rows (a long menu bar wraps on the operator's screen):
  // MainMenu1, and the second row at the top of the form's area. Every top-level item and
  // menu belongs to MainMenu1, wherever it shows.
  void MontaMenu();
  QList<QAction*> ItensDoMenu() const;
  void MontaTela();
  void LeTela();      // control texts -> engine
  void MostraTela();  // engine -> controls
  // Runs an engine routine between LeTela and MostraTela.
  template <typename F>
  void Executa(F&& rotina);
  // The filter area and the top-level menu items off while a listing runs, then back as
  // they were.
  void BloqueiaDuranteListagem(bool bloqueia);

  Relatorio& rel_;
  std::string diretorioTrabalho_;
  ExecutorProgramas& executor_;
  std::string diretorioPrograma_;
  std::map<QAction*, bool> habilitadosAntes_;
  ModeloGrade* modelo_ = nullptr;
  bool mostrada_ = false;
  // A listing runs (its events are pumped): the grid takes no sort, no maintenance, and
  // no handler of the form runs.
  bool listando_ = false;
  QTimer* relogioGauge_ = nullptr;  // shows the engine's gauge while a listing runs
  QPointer<QWindow> focoAnterior_;  // the window of ours that last had the focus
  PainelEnvioQt painelEnvio_;       // over pnl_enviando
  std::function<std::string()> filaMatricial_;
  // The graphic printer: made at the first printing, its orientation kept between them.
  std::unique_ptr<QPrinter> impressoraGrafica_;

  QGroupBox* gb_parametros = nullptr;
  QComboBox *cb_cod_empresa = nullptr, *cb_data_log = nullptr, *cb_ident_pdv = nullptr,
            *cb_produto = nullptr, *cb_redes = nullptr;
  QRadioButton *rb_produto = nullptr, *rb_cartao = nullptr;
  QLineEdit* msk_cartao = nullptr;
  QWidget *pnl_redes = nullptr, *pnl_tot_geral = nullptr, *pnl_em_progresso2 = nullptr,
          *pnl_aguarde = nullptr, *pnl_enviando = nullptr;
  QListWidget *list_classifica = nullptr, *ListBox2 = nullptr;
  QGroupBox *Group_Class_Pdv = nullptr, *gb_classifica = nullptr;  // their boxes, with captions
  QPushButton* BitBtn_Listar = nullptr;
  QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;  // sort-key order (edition of one company)
  QProgressBar* Gauge_em_progresso = nullptr;
  QTableView* StringGrid_relatorio = nullptr;
  QLabel *lbl_copyrigth = nullptr;
  QAction *Todas1 = nullptr, *Exibir1 = nullptr, *Desprezar1 = nullptr,
          *ResumodeProdutosRendavio1 = nullptr, *Encerra1 = nullptr, *ManutenodePendncias1 = nullptr,
          *Resumodevendas1 = nullptr, *Configurar1 = nullptr, *ResumodeTransaesParceladas1 = nullptr,
          *Arquivo1 = nullptr, *ParaArquivoResumodeTrnsParceladas1 = nullptr, *MatricialItem = nullptr,
          *Impressora1 = nullptr;
  std::map<int, QAction*> itensTransacoes_;  // by report type
  QMenu* transacoes = nullptr;
  QMenuBar* MainMenu1Linha2 = nullptr;
  QListWidget *ListBox_totais = nullptr, *ListBox_RESUMO = nullptr;
  PainelTotaisWidget* img_totais = nullptr;
  TfrmPesquisa* frmPesquisa = nullptr;
  TfrmConf_Tcpip* frmConf_Tcpip = nullptr;
  Tfrm_interv_horario* frm_interv_horario = nullptr;
  ControleManutencao* manutencao_ = nullptr;
  QTableWidget* grade_parcelas = nullptr;  // hidden: the engine's instalment table
  TFrmResumo_Parcelas* FrmResumo_Parcelas = nullptr;
  TfrmResumoProdRendavio* frmResumoProdRendavio = nullptr;
  TfrmFormaImpressao* frmFormaImpressao = nullptr;  // keeps the last orientation chosen
};
