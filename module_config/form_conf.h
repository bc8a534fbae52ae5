// TF_CONF: the configuration program's main form. One configuration cycle: company
// access (mono- or multi-company), then the module's settings of that company, the card
// ranges and the communication page, until "&Finalizar" (multi-company: back to the
// company prompt) or the window closes.
//
// The form's state is what the program keeps per run; each box goes through Dialogos.
// Secrets typed or read here never outlive the check that uses them.
#pragma once
#include <QMainWindow>

#include <string>
#include <vector>

#include "module_config/configuracao_hipercard.h"
#include "qt_comum/dialogos.h"

class BufferSegredo;
class LigacaoTrevalin;
class TFrm_bins;
class TF_about;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

class TF_CONF : public QMainWindow {
 public:
  // `dirConfig`: the configuration directory (\zelto\config\ resolved).
  TF_CONF(Dialogos& dialogos, LigacaoTrevalin& trevalin, const std::string& dirConfig);
  ~TF_CONF() override;

  // Handlers and routines, by their names in the program.
  bool FormShow();  // false: the library's version is refused and the program ends
  void FormActivate();
  void Tratamento_monoempresa();
  void Trata_senha_monoempresa();
  void Trata_empresa_senha_multiempresa();
  void localiza_cadastra_empresa();
  void Trata_arquivo();
  void carrega_informacoes_tela();
  void LimpaTela();
  void TabSet_trnClick(int indice);
  bool grava_dados();
  bool Grava_Arquivo_INI();
  void Gravaconfigurao1Click();
  void Excluir1Click();
  void Excluirconfigurao1Click();
  void Finalizar1Click();
  void botao_configura_transacoes_finClick();
  void Sobre1Click();
  void bt_binsClick();
  bool le_arquivo_comunicacao();

  // State the tests read.
  bool configuracao_modificada() const { return configuracao_modificada_; }
  bool encerrada() const { return encerrada_; }
  bool painel_acesso() const { return painel_acesso_; }
  const std::string& codigo_empresa() const { return codigo_empresa_; }
  const std::string& tipo_conf() const { return tipo_conf_; }
  size_t registros_comunic() const { return registrosComunic_; }
  TFrm_bins& Frm_bins() { return *bins_; }
  TF_about& F_about() { return *sobre_; }

  // Published controls.
  QWidget* img_zelto;
  QLabel* lbl_copyrigth;
  QLabel* lbl_copyrigth_sombra;
  QGroupBox* gb_fundo;
  QStackedWidget* Notebook1;
  QTabBar* TabSet_trn;
  QLineEdit* mskCodigoEstabelecimento;
  QPushButton* bt_bins;
  QCheckBox* cb_credito_vista;
  QCheckBox* cb_captura_tx_servico;
  QLineEdit* ed_taxa_servico;
  QCheckBox* cb_parc_juros_emissor;
  QCheckBox* cb_parc_juros_estab;
  QLineEdit* ed_num_parc;
  QCheckBox* cb_canc;
  QCheckBox* cb_cod_seg;
  QCheckBox* cb_capt_pre;
  QPlainTextEdit* Memo1;
  QPushButton* botao_configura_transacoes_fin;
  QGroupBox* Group_multiempresa;
  QGroupBox* gb_monoempresa;
  QLineEdit* Edit_senha;
  QPushButton* BitBtn_senha_ok;
  QPushButton* BitBtn2;
  QGroupBox* gb_multiempresa;
  QLabel* pnl_identificacao;
  QLabel* img_empresa;
  QLabel* img_senha;
  QLabel* pnl_empresa;
  QLineEdit* EDT_CODIGO_EMPRESA;
  QLabel* pnl_senha;
  QLineEdit* Edit_senha_atual;
  QPushButton* BitBtn_empresa_ok;
  QPushButton* BitBtn_cancel;
  QListWidget* Lst_cod_empresa;
  QMenu* Salvar1;
  QAction* Gravaconfigurao1;
  QAction* Excluir1;
  QAction* Excluirconfigurao1;
  QAction* Sobre1;
  QAction* Finalizar1;

 protected:
  bool eventFilter(QObject* alvo, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void MontaTela();
  void Mensagem(const std::string& texto);
  RespostaDialogo Pergunta(const std::string& texto, IconeDialogo icone, BotoesDialogo botoes);
  // Accepts a password typed into `campo` (emptied in both cases) against the company
  // file; `aceitaSenhaDoDia`: the day code counts too (mono-company).
  bool ConfereSenha(QLineEdit* campo, bool semCaixa, bool aceitaSenhaDoDia);
  // The password stage: accepted, the settings load; refused, "Senha não confere.".
  void TrataSenha(QLineEdit* campo, bool semCaixa, bool aceitaSenhaDoDia);
  // The company file, whole (at most the buffer's size); false when it is missing, cannot
  // be read or gave no byte.
  bool le_arquivo_empresa(BufferSegredo& buffer) const;
  bool Multi() const;
  ValoresTela ValoresDaTela() const;
  void MostraValores(const ValoresTela& v);
  void encerra_em_close();
  void TerminaCiclo();
  void Fecha();
  void Modificada() { configuracao_modificada_ = true; }

  Dialogos& dialogos_;
  LigacaoTrevalin& trevalin_;
  std::string dirConfig_;
  ArquivosTesken arquivos_;
  TFrm_bins* bins_;
  TF_about* sobre_;

  std::string titulo_aplicacao_;
  std::string codigo_empresa_;
  std::string tipo_conf_ = "monoempresa";
  std::string codigo_estabelecimento_;
  std::string arq_empresa_;
  std::string ini_hipercard_empresa_;
  bool configuracao_modificada_ = false;
  bool encerramento_tratado_ = false;
  bool painel_acesso_ = false;
  bool encerrada_ = false;
  bool mostrada_ = false;
  bool carregando_ = false;  // settings being loaded: focus moves are not edits
  bool tratando_ = false;  // a check runs: focus moves it makes start no other
  std::vector<uint8_t> comunic_;  // COMUNIC.cnf as read
  size_t registrosComunic_ = 0;
};
