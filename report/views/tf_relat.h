// The report program's main form: the filter area, the menu, the listing grid and the
// totals panel. A thin view over `Relatorio`: before each routine it hands the texts of
// its controls to the engine, afterwards it shows the engine's state.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QWindow>
#include <map>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;
class ExecutorProgramas;
class ModeloGrade;
class PainelTotaisWidget;
class Relatorio;

class Tf_relat : public QMainWindow {
  Q_OBJECT

 public:
  // `diretorioPrograma`: where the program file lies (the column-layout editor beside it).
  Tf_relat(Relatorio& relatorio, std::string diretorioTrabalho, ExecutorProgramas& executor,
           std::string diretorioPrograma, QWidget* pai = nullptr);

  void FormCreate();
  void FormActivate();
  void FormClose();
  void Encerra1Click();
  void BitBtn_ListarClick();
  void Configurar1Click();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FocoMudou(QWindow* janela);
  void MontaMenu();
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
  QPointer<QWindow> focoAnterior_;  // the window of ours that last had the focus

  QGroupBox* gb_parametros = nullptr;
  QComboBox *cb_cod_empresa = nullptr, *cb_data_log = nullptr, *cb_ident_pdv = nullptr,
            *cb_produto = nullptr, *cb_redes = nullptr;
  QRadioButton *rb_produto = nullptr, *rb_cartao = nullptr;
  QLineEdit* msk_cartao = nullptr;
  QWidget *pnl_redes = nullptr, *pnl_tot_geral = nullptr, *pnl_em_progresso2 = nullptr,
          *pnl_aguarde = nullptr, *pnl_enviando = nullptr;
  QListWidget *list_classifica = nullptr, *ListBox2 = nullptr;
  QPushButton* BitBtn_Listar = nullptr;
  QTableView* StringGrid_relatorio = nullptr;
  QLabel *lbl_copyrigth = nullptr;
  QAction *Todas1 = nullptr, *Exibir1 = nullptr, *Desprezar1 = nullptr,
          *ResumodeProdutosRendavio1 = nullptr, *Encerra1 = nullptr, *ManutenodePendncias1 = nullptr,
          *Resumodevendas1 = nullptr, *Configurar1 = nullptr;
  std::map<int, QAction*> itensTransacoes_;  // by report type
  QMenu* transacoes = nullptr;
  QListWidget *ListBox_totais = nullptr, *ListBox_RESUMO = nullptr;
  PainelTotaisWidget* img_totais = nullptr;
};
