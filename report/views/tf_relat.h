// The report program's main form: the filter area, the menu, the listing grid and the
// totals panel. A thin view over `Relatorio`: before each routine it hands the texts of
// its controls to the engine, afterwards it shows the engine's state.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <QWindow>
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
class ModeloGrade;
class Relatorio;

class Tf_relat : public QMainWindow {
  Q_OBJECT

 public:
  Tf_relat(Relatorio& relatorio, std::string diretorioTrabalho, QWidget* pai = nullptr);

  void FormCreate();
  void FormActivate();
  void FormClose();
  void Encerra1Click();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FocoMudou(QWindow* janela);
  void MontaMenu();
  void MontaTela();
  void LeTela();      // control texts -> engine
  void MostraTela();  // engine -> controls

  Relatorio& rel_;
  std::string diretorioTrabalho_;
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
          *ResumodeProdutosRendavio1 = nullptr, *Encerra1 = nullptr;
  QMenu* transacoes = nullptr;
};
