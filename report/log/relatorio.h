// The report program's state and its start-up, log-date, log-opening and record-loop
// routines. What the program keeps in form-wide variables lives in one `Relatorio` per
// run (tests build a fresh one); the main form's widgets show its screen model (combos,
// grid) and hand their texts back before each routine. Messages go through the
// message-box interface with the program's caption; window events are pumped every 100
// records; the waits between attempts go through an injected sleep.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "qt_comum/bomba_eventos.h"
#include "qt_comum/dialogos.h"
#include "qt_comum/executor_programas.h"
#include "report/log/bloco_registros.h"
#include "report/log/campos_registro.h"
#include "report/log/cartao.h"
#include "report/log/classificadores.h"
#include "report/log/extensoes.h"
#include "report/log/grade.h"
#include "report/log/layout_colunas.h"
#include "report/log/nomes_produto.h"
#include "report/log/tab_redes.h"
#include "report/log/totais.h"

// Caption of the report program's message boxes.
inline constexpr char kTituloMensagens[] = "Relat\xF3rios do Zelto Por Empresas";

// A combo box of the filter area: its items and its text.
struct Combo {
  std::vector<std::string> itens;
  std::string texto;
  void Limpa() {
    itens.clear();
    texto.clear();
  }
};

// "a.b.c.d" of the build, for the program's title.
std::string MontaVersaoPrograma();

// The path cut after its last separator ('\' or '/'), which stays. No separator: "".
std::string DiretorioPai(const std::string& caminho);

// Percent of a log file that one record is (the gauge's step); 0 for a size of 0 or
// below (unknown).
double PassoProgresso(int64_t tamanhoArquivo);

// Names of the files in `diretorio` matching a ';'-separated mask (without letter case),
// in name order, each once.
std::vector<std::string> ListaArquivos(const std::string& diretorio, std::string_view mascara);

// The day files a company's directory offers for its dates.
inline constexpr char kMascaraArquivosLog[] = "log_*.dat;log_*.0*;log_*.1*;log_*.pol";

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

// What "&Listar" did.
enum class ResultadoListar {
  Listado,         // the listing ran
  SemColuna,       // a sorted listing lacks a required column: nothing listed
  PedeHorario,     // the time-interval form must be asked first
};

class Relatorio {
 public:
  Relatorio(Dialogos& dialogos, BombaEventos& bomba);
  // The name hooks and the extension readers point into this object.
  Relatorio(const Relatorio&) = delete;
  Relatorio& operator=(const Relatorio&) = delete;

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
  TabelaRedesBins RedesBins;
  // The extension files of the company and date shown; `Ganchos` name the records with
  // them, the BIN table and the INI files of DiretorioConfig.
  LeitorExtensoes LeitorExt;

  // ---- Log dates and log files -----------------------------------------------------------
  void Carrega_Datas_Log(bool todas);
  // Keeps only log names ("log_MMDD.ext") of a real day of the year of each file's last
  // write (dated by `anoDoArquivo`).
  static std::vector<std::string> Trata_arquivos_da_log(const std::vector<std::string>& nomes,
                                                         const std::function<int(const std::string&)>& anoDoArquivo);
  // The date, or the same day one year earlier when it lies more than 90 days after today.
  std::string AjustaAnoLog(const std::string& data, int ano) const;
  bool valida_data_trata_arquivo(bool mostra);
  std::string det_rede(const std::string& nome) const;
  std::string det_redeMP(const std::string& nome) const;
  bool consistencias(bool mostra);
  bool AbreArquivoDeLog(bool mostra);
  bool Verifica_Seleciona_horario() const;
  void limpa_totalizacoes();

  // ---- The record loop -------------------------------------------------------------------
  void Le_Arquivo_de_log(bool mostra);
  bool AvaliaRegistroLog();
  void PreparaInsercao(bool valido);
  void insere_registro_na_grade();
  void LeChavesCartao();  // the three VerifMascara switches
  bool VerifMascaraNumCartaoCentralCard() const;
  bool VerifMascaraNumCartaoSysdata() const;
  int VerifMascaraNumCartaoHipercard() const;
  int LeBlocoFinal() const;  // ZeltoLiberacao.ini; a value that is no integer: 0
  static bool ComparaPrefixo(std::string_view a, std::string_view b, size_t n);
  void converte_empresa_maiusculas();
  void converte_pdv_maiusculas();
  // Pending listing of a past day: state 1 becomes 6 in the file, guarded.
  void AtualizaEstadoCancPdv();
  void ReservaLinhas();  // the grid's room for the rows of the open file

  // ---- Report types and menu ---------------------------------------------------------------
  // The handler of a Transações item (types 1-7, 10-24): tick, report name, screen.
  void EscolheTipoRelatorio(int tipo);
  void ManutenodePendncias1Click();
  // False when the company table overflowed (the box was shown, nothing changed).
  bool Resumodevendas1Click();
  // Removes the tick from every Transações item.
  void desabilita_opcoes() { ItemMarcado = 0; }
  void prepara_tela();
  // "Exibir" of the invalid-records menu: refused with a box while a sort key is checked
  // (a sorted listing has no place for them).
  void Exibir1Click();
  void Desprezar1Click();
  // The invalid-records menu opened: the company combo is filled again.
  void exibe_reg_invalidosClick();

  int ItemMarcado = 1;  // report type of the ticked Transações item; 0: none
  bool Resumodevendas1_marcado = false, ResumodeTransaesParceladas1_marcado = false;
  bool ExcedeuEmpresas = false;  // the summary's company table overflowed
  bool ModoImpressora = false;
  bool pnl_tot_geral_visivel = true, StringGrid_visivel = true, ListBox_RESUMO_visivel = false,
       gb_parametros_visivel = true;
  std::vector<std::string> ListBox_RESUMO;

  // ---- The listing and its filter combos -------------------------------------------------
  // One listing: column checks, resets, the driver of the report type; afterwards the
  // invalid-records box, the grid's hint and the print menu state.
  ResultadoListar BitBtn_ListarClick();
  // The time-interval form was left without listing: no interval holds.
  void CancelaHorario() { FiltroHorarioAtivo = false; }
  void ExibeTransacoes();
  void ExibeTransacoesPorRede();
  // The networks of the chosen day's logs into cb_redes (pnl_redes shown when known ones).
  void Detecta_REDES();
  void cb_cod_empresaChange();
  void cb_redesChange();
  void habilita_cartao();
  void habilita_produto();
  void limpa_grade();
  void MontaComboPdv();
  void IncluiProdutoCombo(const std::string& nome);
  void CarregaTabAutorizador();
  bool VerificaSeTemColAutorizador() const;
  bool VerificaSeTemColEstadoTrn() const;
  bool VerificaSeTemColEmpresa() const;
  bool ExisteEmpresaCombo(const std::string& codigo) const;
  // The checked sort keys, each after "-" ("-Autorizador-Pdv"); "" for none.
  std::string ver_se_classifica() const;
  void monta_titulos_grade();
  // Runs the column-layout editor Pelmor.exe of the program's directory (by its path,
  // without a shell) and waits for it; the new layout holds from the next listing.
  void Configurar1Click(ExecutorProgramas& executor, const std::string& diretorioPrograma);

  std::vector<std::string> ListBox2_itens = {"Autorizador", "Produto", "Pdv", "C\xF3" "d. transa\xE7\xE3o"};
  std::array<bool, 4> ListBox2_marcados{};
  std::vector<std::string> ListBox4;  // authorizer names met in the listing
  std::vector<std::string> TabPdv;    // terminals met in the listing
  std::string InicioListagem;         // "HH:MM:SS" the listing started
  std::string DicaGrade;              // the grid's hint after a listing
  bool cb_cod_empresa_habilitado = true, cb_redes_habilitado = true, cb_produto_habilitado = true,
       msk_cartao_habilitado = false;
  bool Imprimir1_habilitado = false;

  // ---- Totals and cancellations ----------------------------------------------------------
  // Every running total, the cancellation tables and the network-125 amount.
  void ZeraTabCancelamentos();
  // Before each company of an all-companies listing: the company's cancellations are
  // checked and kept as a sum; its tables start again.
  void ZeraVariaveisCancelamento();
  void AcumulaTotais();
  void ProcuraCancelamento();
  // After a file: matched cancellations are checked (each once, in its own file). Nothing
  // when the grid is empty outside the summary.
  void trata_totais();
  // The same at the end of a break of the sorted listing (whose totals hold one break):
  // the break's cancellation count (entries with an amount), for its "Cancelamentos" line.
  int64_t trata_totais_quebra();
  // The panel lines of the report type, and the invalid-records line, in ListBox_totais.
  void mostra_totais();
  bool ver_se_grade_vazia() const;

  TotaisListagem Totais;
  TabCancelamentos Cancelamentos;
  TabDocumentos TabDocs;
  std::vector<std::string> ListBox_totais;  // the totals panel's lines

  // ---- State (names are the program's) -------------------------------------------------
  std::string DiretorioTrabalho, DiretorioBase, ArquivoLayoutColunas, DiretorioConfig,
      DiretorioLog, ArquivoComunic;
  std::string TituloPrograma, NumeroLoja, CabecalhoLoja, NomeRelatorio;
  int TipoRelatorio = 1;
  std::array<std::string, 27> TitulosResumo;  // 1..26
  bool ListandoTodas = false, HorarioInformado = false, PesquisaAtiva = false;

  // Screen model of the filter area and menu ticks.
  Combo cb_cod_empresa, cb_data_log, cb_ident_pdv, cb_produto, cb_redes;
  std::string msk_cartao;
  bool rb_produto = false, pnl_redes_visivel = false;
  bool Exibir1 = false, Desprezar1 = true;
  int LinhaSelecionada = 0;  // grid row (titles are rows 0 and 1) last selected
  bool ListBox2_habilitado = false;
  bool ListBox2_comChaves = false;  // sort keys chosen (sorted listing)
  bool ResumodeProdutosRendavio1_habilitado = false;
  int Gauge = 0, GaugeMaximo = 100;

  // Log dates and the file being read.
  std::string DiretorioLogEmpresa, DataEscolhida, ArquivoLogAtual, CaminhoArquivoLog;
  bool DataInvalida = false;
  std::vector<std::string> ListBox3;  // date keys YYYYMMDD
  size_t QtdeArquivosLog = 0;         // day files of the company shown
  bool TemRede4 = false, TemRede6 = false, TemRede125 = false;
  std::string ExtensaoLogAtual = "dat";
  std::array<std::string, 1000> NomesRedes;  // network names by number (names tables)

  // The record loop.
  ArquivoLogLeitura ArquivoLog;
  RegistroLog BufferRegistro;
  RegistroAvaliado Avaliado{BufferRegistro};  // made again by AvaliaRegistroLog
  uint32_t IndiceRegistro = 0;
  size_t LidosRegistro = 0;  // bytes of the last read
  int64_t TamanhoArquivoLog = 0;
  ChavesCartao Chaves;
  CamposRegistro Campos;
  GanchosExtracao Ganchos;
  int32_t QtdeRegistrosInvalidos = 0;
  Selecao Selecionado;  // PdvSelecionado, ProdutoSelecionado, PrefixoCartao
  ExtensoesRegistro Extensoes;  // the current record's extension data (extension files)
  bool FiltroHorarioAtivo = false;
  std::string HoraInicial = "00:00:00", HoraFinal = "23:59:59";
  bool PrimeiroArquivo = true;
  int ArquivosRestantes = 1;
  uint32_t RegistrosDesdeBomba = 0;  // reset by the listing driver
  LayoutGrade Layout;
  TabelaGrade Grade;
  int ProximaLinha = 2;

  // Reads record `indice` of the open file into `buf`: 0, 1 when it is not whole, or a
  // system error code. The file's own reader (through BlocoLeitura) unless a test puts a
  // failing one here.
  std::function<int(uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf)> LeRegistro;
  BlocoRegistros BlocoLeitura;  // the open file's records read ahead, many a read
  // Sleeps between the attempts to open a log (2,000 ms each).
  std::function<void(int ms)> Dorme;

 private:
  void Mensagem(const std::string& texto, IconeDialogo icone = IconeDialogo::Nenhum,
                const std::string& titulo = kTituloMensagens);
  std::string Hoje() const;  // "DD/MM/YYYY" of AgoraZelto
  std::string DiretorioEmpresa(const std::string& codigo) const;  // "" when not a code
  bool DentroDoHorario() const;

  // Start-up steps whose work belongs to the network and product tables, the server
  // address and the sorted listing; they are called where start-up calls them.
  // Reads one company's files of a mask; `regraVisa` reads the network-125 log after the
  // network-4 one when the network combo says VISA.
  void LeArquivosEmpresa(const std::string& empresa, const std::string& mascara, bool regraVisa);
  void ListaRedesEmpresa(const std::string& empresa, bool regraVisa);
  // Pending and summary listings come with their reports.
  void ExibeTransacoesPendResumo() {}

  void LeParamRel() {}
  void elimina_arqs_txt() {}

  Dialogos& dialogos_;
  BombaEventos& bomba_;
};
