// The report program's face for the main form and the tests: start-up, the menu's report
// types, the filter combos' handlers and "&Listar". A listing run's state lives in
// `ExecucaoListagem` (its base: `Execucao()`), which the record loop, the log-date
// routines and the listing drivers take; this class forwards to them and keeps only what
// belongs to the screen (menu ticks, which panels show). Messages go through the
// message-box interface with the edition's caption; window events are pumped every few
// hundred records (the edition says how many); the waits between attempts go through an
// injected sleep.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qt_comum/bomba_eventos.h"
#include "qt_comum/dialogos.h"
#include "qt_comum/executor_programas.h"
#include "report/log/datas_log.h"
#include "report/log/drivers_listagem.h"
#include "report/log/execucao_listagem.h"
#include "report/log/laco_registros.h"
#include "report/log/param_rel.h"
#include "report/log/passos_listagem.h"
#include "report/log/resumo_rendavio.h"

// "a.b.c.d" of the build, for the program's title.
std::string MontaVersaoPrograma();

// The path cut after its last separator ('\' or '/'), which stays. No separator: "".
std::string DiretorioPai(const std::string& caminho);

// One item of the Transações menu: its report type, object name and caption (as the menu
// holds it), whether its handler refills the company combo and enables it.
struct ItemMenuRelatorio {
  int tipo;
  const char* nome;
  const char* caption;
  bool recarregaEmpresas;
  bool habilitaEmpresa;
};
// The 22 listing types in menu order.
extern const ItemMenuRelatorio kItensTransacoes[22];
// The caption a menu item (by object name) has in `edicao`: its own, or `caption`.
const char* LegendaMenuEdicao(const PoliticaEdicao& edicao, std::string_view nome, const char* caption);

// What "&Listar" did.
enum class ResultadoListar {
  Listado,         // the listing ran
  SemColuna,       // a sorted listing lacks a required column: nothing listed
  PedeHorario,     // the time-interval form must be asked first
};

class Relatorio : public ExecucaoListagem {
 public:
  Relatorio(Dialogos& dialogos, BombaEventos& bomba, const PoliticaEdicao& edicao = kEdicaoQuorvin)
      : ExecucaoListagem(dialogos, bomba, edicao) {}

  // The run's state, as the loop, the drivers and the listing engines take it.
  ExecucaoListagem& Execucao() { return *this; }
  const ExecucaoListagem& Execucao() const { return *this; }

  // ---- Start-up ------------------------------------------------------------------------
  // FormCreate's work on the state: directories from `diretorioTrabalho`, title, store
  // number (a box when comunic.cnf cannot be read), heading, report name, filter combos,
  // company combo, log dates of the company shown, summary titles.
  void FormCreate(const std::string& diretorioTrabalho);
  // FormActivate's work: re-read the card-display switches, reset the listing flags and
  // run the date change (which prepares the grid layout).
  void FormActivate();
  // The company combo from the company directories below `diretorio` (names that are
  // not valid company codes are not offered): first company shown, "TODAS" added.
  void CarregaComboDirEmpresas(const std::string& diretorio);
  // cb_data_log's OnChange: for now it prepares the grid layout.
  void cb_data_logChange();
  // OnClose: the temporary listing files go (they come with the sorted listing).
  void FormClose();

  // ---- Network, product and brand names ---------------------------------------------------
  // RELZELTO.INI's network and BIN tables, blanked and loaded again (every activation).
  void LeCodRedeIni();
  // Their card names into cb_produto.
  void MontaComboNomeCartao();
  // The fixed product filter list into cb_produto (start-up).
  void Carrega_produtos();
  // NomesRedes, the network names of the log files (start-up).
  void InicializaTabProdutos();
  void AcrescentaProdutoCombo(const std::string& nome);

  // ---- Log dates and log files (datas_log.h) ----------------------------------------------
  void Carrega_Datas_Log(bool todas) { ::Carrega_Datas_Log(*this, todas); }
  static std::vector<std::string> Trata_arquivos_da_log(const std::vector<std::string>& nomes,
                                                         const std::function<int(const std::string&)>& anoDoArquivo) {
    return ::Trata_arquivos_da_log(nomes, anoDoArquivo);
  }
  std::string AjustaAnoLog(const std::string& data, int ano) const { return ::AjustaAnoLog(data, ano); }
  bool valida_data_trata_arquivo(bool mostra) { return ::valida_data_trata_arquivo(*this, mostra); }
  std::string det_rede(const std::string& nome) const { return ::det_rede(*this, nome); }
  std::string det_redeMP(const std::string& nome) const { return ::det_redeMP(*this, nome); }
  bool consistencias(bool mostra) { return ::consistencias(*this, mostra); }
  bool AbreArquivoDeLog(bool mostra) { return ::AbreArquivoDeLog(*this, mostra); }
  bool Verifica_Seleciona_horario() const { return ::Verifica_Seleciona_horario(*this); }
  void limpa_totalizacoes() { ::limpa_totalizacoes(*this); }

  // ---- The record loop (laco_registros.h, passos_listagem.h) -------------------------------------------------
  void Le_Arquivo_de_log(bool mostra) { ::Le_Arquivo_de_log(*this, mostra); }
  bool AvaliaRegistroLog() { return ::AvaliaRegistroLog(*this); }
  void PreparaInsercao(bool valido) { ::PreparaInsercao(*this, valido); }
  void insere_registro_na_grade() { ::insere_registro_na_grade(*this); }
  void LeChavesCartao() { ::LeChavesCartao(*this); }
  bool VerifMascaraNumCartaoCentralCard() const { return ::VerifMascaraNumCartaoCentralCard(*this); }
  bool VerifMascaraNumCartaoSysdata() const { return ::VerifMascaraNumCartaoSysdata(*this); }
  int VerifMascaraNumCartaoHipercard() const { return ::VerifMascaraNumCartaoHipercard(*this); }
  int LeBlocoFinal() const { return ::LeBlocoFinal(*this); }
  static bool ComparaPrefixo(std::string_view a, std::string_view b, size_t n) {
    return ::ComparaPrefixo(a, b, n);
  }
  void converte_empresa_maiusculas() { ::converte_empresa_maiusculas(*this); }
  void converte_pdv_maiusculas() { ::converte_pdv_maiusculas(*this); }
  void AtualizaEstadoCancPdv() { ::AtualizaEstadoCancPdv(*this); }
  void ReservaLinhas() { ::ReservaLinhas(*this); }

  // ---- Report types and menu ---------------------------------------------------------------
  // The handler of a Transações item (types 1-7, 10-24): tick, report name, screen.
  void EscolheTipoRelatorio(int tipo);
  void ManutenodePendncias1Click();
  // False when the company table overflowed (the box was shown, nothing changed).
  bool Resumodevendas1Click();
  // The instalment summary: the sales summary's screen (Resumodevendas1Click first), its
  // own name and tick; "&Listar" then fills grade_parcelas and asks for the preview.
  void ResumodeTransaesParceladas1Click();
  // The loyalty-product summary's menu item: the company combo refilled (the form shows
  // itself afterwards).
  void ResumodeProdutosRendavio1Click();
  // In the single-company edition these two items are `ResTrnParc` and
  // `ResumodeProdutoRendavio1`; they refill no company combo (the edition's policy).
  // "      &Imprimir" opened: the instalment export item goes off unless the instalment
  // summary is ticked.
  void Imprimir1Click();
  // "Para Arquivo - Resumo de Trns Parceladas": the instalment report of the last listing
  // written as text to lst "Log_" + MMDD + ".prn" (the date shown), then its box. False,
  // without a box or a file, when it could not be written.
  bool ParaArquivoResumodeTrnsParceladas1Click();
  // "Para Arquivo" does nothing while the instalment summary, which has its own export,
  // is ticked (the editions with that export).
  bool Arquivo1Inerte() const { return Edicao.exportaParcelas && ResumodeTransaesParceladas1_marcado; }
  bool VerificaSeTemColProdutoRendavio() const { return ::VerificaSeTemColProdutoRendavio(Grade); }
  // Removes the tick from every Transações item.
  void desabilita_opcoes() { ItemMarcado = 0; }
  void prepara_tela();
  // The panels of the chosen type's screen: the summary list and its grouping
  // (Group_Class_Pdv) for the summary, the grid and totals otherwise, the sort keys
  // (gb_classifica) only for the listing types.
  void MostraPaineisDoTipo();
  // "Exibir" of the invalid-records menu: refused with a box while a sort key is checked
  // (a sorted listing has no place for them).
  void Exibir1Click();
  void Desprezar1Click();
  // The invalid-records menu opened: the company combo is filled again.
  void exibe_reg_invalidosClick();
  // A sort key of "Classificar por:" checked or unchecked: totals cleared, the dates
  // reloaded when the company's day files changed, invalid records left out while a key
  // is checked (a box when they were shown), the screen prepared.
  void ListBox2Click();
  // The Transações menu opened: the screen reset for a new report choice.
  void transacoesClick();
  // The arrow buttons beside "Classificar por:" (edition of one company): the selected
  // key one place up (the first goes last; none selected: the first) or down (the last
  // goes first; none selected: nothing), with its check mark, still selected.
  void BitBtn1Click();
  void BitBtn2Click();
  int ListBox2_selecionado = -1;  // the sort key selected; -1 none

  int ItemMarcado = 1;  // report type of the ticked Transações item; 0: none
  bool ModoImpressora = false;
  bool pnl_tot_geral_visivel = true, ListBox_RESUMO_visivel = false, gb_parametros_visivel = true;
  bool Group_Class_Pdv_visivel = false, gb_classifica_visivel = true;  // "Classifica Por", "Classificar por:"

  // ---- The listing and its filter combos -------------------------------------------------
  // One listing: column checks, resets, the driver of the report type; afterwards the
  // invalid-records box, the grid's hint and the print menu state.
  ResultadoListar BitBtn_ListarClick();
  // The time-interval form was left without listing: no interval holds.
  void CancelaHorario() { FiltroHorarioAtivo = false; }
  // The time-interval form lists its checked interval ("HH:MM:SS"), both ends included.
  void InformaHorario(const std::string& inicial, const std::string& final_) {
    HoraInicial = inicial;
    HoraFinal = final_;
    HorarioInformado = true;
    FiltroHorarioAtivo = true;
  }
  // The search form opens: its search holds until it closes, for every PDV.
  void Pesquisar1Click() {
    PesquisaAtiva = true;
    cb_ident_pdv.texto = "TODOS";
  }
  void ExibeTransacoes() { ::ExibeTransacoes(*this); }
  void ExibeTransacoesPorRede() { ::ExibeTransacoesPorRede(*this); }
  // The networks of the chosen day's logs into cb_redes (pnl_redes shown when known ones).
  void Detecta_REDES() { ::Detecta_REDES(*this); }
  void cb_cod_empresaChange();
  void cb_redesChange();
  void habilita_cartao();
  void habilita_produto();
  void limpa_grade() { ::limpa_grade(*this); }
  void MontaComboPdv() { ::MontaComboPdv(*this); }
  void MontaComboEmpresa() { ::MontaComboEmpresa(*this); }
  void IncluiProdutoCombo(const std::string& nome) { ::IncluiProdutoCombo(*this, nome); }
  void CarregaTabAutorizador() { ::CarregaTabAutorizador(*this); }
  bool VerificaSeTemColAutorizador() const { return ::VerificaSeTemColAutorizador(*this); }
  bool VerificaSeTemColEstadoTrn() const { return ::VerificaSeTemColEstadoTrn(*this); }
  bool VerificaSeTemColEmpresa() const { return ::VerificaSeTemColEmpresa(*this); }
  bool ExisteEmpresaCombo(const std::string& codigo) const { return ::ExisteEmpresaCombo(*this, codigo); }
  // The checked sort keys, each after "-" ("-Autorizador-Pdv"); "" for none.
  std::string ver_se_classifica() const { return ::ver_se_classifica(*this); }
  void monta_titulos_grade() { ::monta_titulos_grade(*this); }
  // Runs the column-layout editor Pelmor.exe of the program's directory (by its path,
  // without a shell) and waits for it; the new layout holds from the next listing.
  void Configurar1Click(ExecutorProgramas& executor, const std::string& diretorioPrograma);

  // ---- Totals and cancellations (passos_listagem.h) --------------------------------------------
  void ZeraTabCancelamentos() { ::ZeraTabCancelamentos(*this); }
  void ZeraVariaveisCancelamento() { ::ZeraVariaveisCancelamento(*this); }
  void AcumulaTotais() { ::AcumulaTotais(*this); }
  void ProcuraCancelamento() { ::ProcuraCancelamento(*this); }
  void trata_totais() { ::trata_totais(*this); }
  int64_t trata_totais_quebra() { return ::trata_totais_quebra(*this); }
  void mostra_totais() { ::mostra_totais(*this); }
  bool ver_se_grade_vazia() const { return ::ver_se_grade_vazia(*this); }

  // ---- Server address (ParamRel.cfg) ----------------------------------------------------------
  // The connection parameters the pending maintenance connects with: read at every
  // activation and when the address form shows; a confirmed address holds at once.
  const ParametrosConexao& Conexao() const { return conexao_; }
  // ParamRel.cfg into the parameters and the address form's edit; its boxes carry the
  // error icon and the program's title.
  void LeParamRel();
  // "&Configura TCP/IP": the company combo filled again before the form shows.
  void ConfiguraTCPIP1Click();
  // "&Confirma" of the address form: asked first; the edit's address into the parameters
  // and ParamRel.cfg. False when not answered Yes, refused (not a dotted IPv4 address) or
  // not written; every failure is told.
  bool bt_confirmaClick();
  std::string ed_end_tcpip;  // the address form's edit

  // ---- State of the program (names are the program's) -------------------------------------
  std::string DiretorioTrabalho, ArquivoLayoutColunas, ArquivoComunic;
  std::string TituloPrograma;
  int LinhaSelecionada = 0;  // grid row (titles are rows 0 and 1) last selected

 private:
  void MoveChave(int de, int para);
  // After a listing without sort keys of a day with a .pol log: the rows in time order.
  void OrdenaDiaComPol();

  ParametrosConexao conexao_;
};
