// One listing run's state: the filter snapshot the screen hands over, the log files and
// the open one, the grid and its layout, the totals, the cancellation tables and the
// per-listing tables, with the message-box, event-pump and sleep interfaces the run
// needs. The record loop (laco_registros.h), the log-date and log-opening routines
// (datas_log.h), the listing drivers (drivers_listagem.h) and the listing's own engines
// take it; none of them knows `Relatorio`, which holds this state and is the face the
// views and tests see.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "qt_comum/bomba_eventos.h"
#include "qt_comum/dialogos.h"
#include "report/log/bloco_registros.h"
#include "report/log/campos_registro.h"
#include "report/log/cartao.h"
#include "report/log/classificadores.h"
#include "report/log/dados_captura.h"
#include "report/log/extensoes.h"
#include "report/log/grade.h"
#include "report/log/layout_colunas.h"
#include "report/log/listagem_ordenada.h"
#include "report/log/nomes_produto.h"
#include "report/log/pesquisa.h"
#include "report/log/politica_edicao.h"
#include "report/log/resumo_dados.h"
#include "report/log/resumo_parcelas.h"
#include "report/log/resumo_vendas.h"
#include "report/log/tab_redes.h"
#include "report/log/tabelas_resumo.h"
#include "report/log/totais.h"

// Caption of the multi-company edition's message boxes.
inline constexpr const char* kTituloMensagens = kEdicaoQuorvin.tituloMensagens;

// A combo box of the filter area: its items and its text.
struct Combo {
  std::vector<std::string> itens;
  std::string texto;
  void Limpa() {
    itens.clear();
    texto.clear();
  }
};

struct ExecucaoListagem {
  ExecucaoListagem(Dialogos& dialogos, BombaEventos& bomba, const PoliticaEdicao& edicao = kEdicaoQuorvin);
  // The name hooks, the extension readers and the record reader point into this object.
  ExecucaoListagem(const ExecucaoListagem&) = delete;
  ExecucaoListagem& operator=(const ExecucaoListagem&) = delete;

  // What this edition does differently; fixed for the program's life.
  const PoliticaEdicao& Edicao;

  // A box with the edition's caption, or with `titulo` (OK only).
  void Mensagem(const std::string& texto, IconeDialogo icone = IconeDialogo::Nenhum);
  void Mensagem(const std::string& texto, IconeDialogo icone, const std::string& titulo);
  // Any other box (a question): the button answered.
  RespostaDialogo Mensagem(const CaixaMensagem& caixa) { return dialogos_.Mensagem(caixa); }
  // The message-box interface itself (forms that ask a question of their own).
  Dialogos& Caixas() { return dialogos_; }
  // Pending window events (between files, every `Edicao.registrosPorBomba` records).
  void ProcessaEventos() { bomba_.Processa(); }
  std::string Hoje() const;  // "DD/MM/YYYY" of AgoraZelto
  // A company's log directory; "" when `codigo` is not a valid company code. The
  // single-company edition's logs lie in DiretorioLog itself, for any code.
  std::string DiretorioEmpresa(const std::string& codigo) const;
  // Whether a routine asked to keep quiet (`mostra` false) shows its box all the same.
  bool Mostra(bool mostra) const { return mostra || Edicao.mensagensSempre; }

  // ---- Directories ------------------------------------------------------------------------
  std::string DiretorioBase, DiretorioConfig, DiretorioLog;

  // ---- Filter snapshot: the screen model of the filter area, the menu's choices --------------
  int TipoRelatorio = 1;
  std::string NomeRelatorio;
  Combo cb_cod_empresa, cb_data_log, cb_ident_pdv, cb_produto, cb_redes;
  std::string msk_cartao;
  bool rb_produto = false, pnl_redes_visivel = false;
  bool Exibir1 = false, Desprezar1 = true;
  // "Classificar por:": the edition's keys, in the order the operator left them.
  std::vector<std::string> ListBox2_itens{Edicao.chavesClassificacao.begin(), Edicao.chavesClassificacao.end()};
  std::array<bool, 5> ListBox2_marcados{};
  bool ListBox2_habilitado = Edicao.chavesSempreHabilitadas;
  bool ListBox2_comChaves = false;  // sort keys chosen (sorted listing)
  bool ListandoTodas = false, HorarioInformado = false, PesquisaAtiva = false;
  bool FiltroHorarioAtivo = false;
  std::string HoraInicial = "00:00:00", HoraFinal = "23:59:59";
  bool HorarioDaListagem = false;  // the listing on screen kept only HoraInicial-HoraFinal
  PesquisaRegistros Pesquisa;  // the search form's choice, applied while PesquisaAtiva
  bool Resumodevendas1_marcado = false, ResumodeTransaesParceladas1_marcado = false;
  std::string NumeroLoja, CabecalhoLoja;
  std::array<std::string, 27> TitulosResumo;  // 1..26
  Selecao Selecionado;  // PdvSelecionado, ProdutoSelecionado, PrefixoCartao (from the combos)
  // The company filter text (cb_cod_empresa upper-cased, cut to the edition's width),
  // taken with the other filter texts; a filter only, never part of a path.
  std::string EmpresaSelecionada = "TODAS";

  // ---- What the run leaves on screen -----------------------------------------------------
  bool cb_cod_empresa_habilitado = true, cb_redes_habilitado = true, cb_produto_habilitado = true,
       msk_cartao_habilitado = false;
  bool Imprimir1_habilitado = false;
  bool ResumodeProdutosRendavio1_habilitado = false;
  bool StringGrid_visivel = true;
  int Gauge = 0, GaugeMaximo = 100;
  std::string InicioListagem;  // "HH:MM:SS" the listing started
  std::string DicaGrade;       // the grid's hint after a listing

  // ---- Network, product and brand names ---------------------------------------------------
  TabelaRedesBins RedesBins{Edicao};
  // The extension files of the company and date shown; `Ganchos` name the records with
  // them, the BIN table and the INI files of DiretorioConfig.
  LeitorExtensoes LeitorExt{Edicao};
  std::array<std::string, 1000> NomesRedes;  // network names by number (names tables)
  GanchosExtracao Ganchos;
  ChavesCartao Chaves;

  // ---- Log dates and files -------------------------------------------------------------------
  std::string DiretorioLogEmpresa, DataEscolhida, ArquivoLogAtual, CaminhoArquivoLog;
  bool DataInvalida = false;
  std::vector<std::string> ListBox3;  // date keys YYYYMMDD
  size_t QtdeArquivosLog = 0;         // day files of the company shown
  bool TemRede4 = false, TemRede6 = false, TemRede125 = false;
  std::string ExtensaoLogAtual = "dat";
  // One file list (one company, one network): set by the drivers, read by the loop.
  bool PrimeiroArquivo = true;
  int ArquivosRestantes = 1;  // 1: the file being read is the list's last

  // ---- The record loop --------------------------------------------------------------------
  ArquivoLogLeitura ArquivoLog;
  RegistroLog BufferRegistro;
  RegistroAvaliado Avaliado{BufferRegistro};  // made again by AvaliaRegistroLog
  uint32_t IndiceRegistro = 0;
  size_t LidosRegistro = 0;  // bytes of the last read
  int64_t TamanhoArquivoLog = 0;
  // The open file's header is of another version (listed read-only, never rewritten).
  bool VersaoLogIncompativel = false;
  CamposRegistro Campos;
  int32_t QtdeRegistrosInvalidos = 0;
  ExtensoesRegistro Extensoes;  // the current record's extension data (extension files)
  uint32_t RegistrosDesdeBomba = 0;  // reset by the listing driver
  // Reads record `indice` of the open file into `buf`: 0, 1 when it is not whole, or a
  // system error code. The file's own reader (through BlocoLeitura) unless a test puts a
  // failing one here.
  std::function<int(uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf)> LeRegistro;
  BlocoRegistros BlocoLeitura;  // the open file's records read ahead, many a read
  // Sleeps between the attempts to open a log (2,000 ms each).
  std::function<void(int ms)> Dorme;

  // ---- The grid -------------------------------------------------------------------------------
  LayoutGrade Layout;
  TabelaGrade Grade;
  int ProximaLinha = 2;

  // ---- Totals and cancellations ---------------------------------------------------------------
  TotaisListagem Totais;
  TabCancelamentos Cancelamentos;
  TabDocumentos TabDocs;
  std::vector<std::string> ListBox_totais;  // the totals panel's lines

  // ---- Per-listing tables (the tables' engine keeps its state here) --------------------------
  std::vector<std::string> ListBox4;  // authorizer names met in the listing
  // The company/PDV table, TabPdv behind the PDV combo, the summary keys and their
  // counters (ExcedeuEmpresas: the summary's company table filled up), sized by the edition.
  TabelasResumo Tabelas{RedesBins.Politica()};

  // ---- Sorted listing (its engine keeps its state here) --------------------------------------
  // The listing's files (its own directory) and what printing reads of them.
  ListagemOrdenada Ordenada;
  // A sorted listing runs: prepared at its first file, finished once after its last file
  // list (a listing of every company or network reads several).
  bool OrdenadaEmCurso = false;
  bool pnl_aguarde_visivel = false;  // "Aguarde a classifica\xE7\xE3o." while it sorts

  // ---- Sales summary (the filing and the print-out keep their state here) --------------------
  std::vector<std::string> ListBox_RESUMO;  // the summary's print-out
  std::array<bool, 3> list_classifica_marcados{};  // "PDV", "Produto", "Autorizador"
  ClassificaResumo ClassificacaoResumo() const { return {list_classifica_marcados[0], list_classifica_marcados[2]}; }
  ResumoVendas Resumo;   // the pass's blocks, TSaque and TPagamento
  EstadoResumo EstadoRes;  // what the filing and its correction keep besides

  // ---- Instalment summary (filled by every summary pass, sorted after each file) -------------
  TabelaGrade grade_parcelas = NovaGradeParcelas();
  // The listing ended with the instalment summary ticked and rows to show: the form
  // previews the report.
  bool PreviaResumoParcelas = false;
  // Where the edition previews after every file (previaParcelasPorArquivo): the form's
  // preview, called by the loop with grade_parcelas as that file left it.
  std::function<void()> MostraPreviaParcelas;
  // "Para Arquivo - Resumo de Trns Parceladas": on once a listing previewed the report.
  bool ParaArquivoResumodeTrnsParceladas1_habilitado = false;
  // ---- Report files: CaptArq.ini's values, from one Dados_Captura_ini to the next -----------
  DadosCaptura Captura;

 private:
  Dialogos& dialogos_;
  BombaEventos& bomba_;
};
