// What the two editions of the report program do differently in the routines they share.
// The multi-company edition and the single-company edition run the same routines; the
// tables and the run take one of these at construction instead of asking which program
// they are in. The multi-company edition's value lives here; the single-company one in
// its own folder, with its `main`.
#pragma once
#include <cstddef>
#include <span>

// A menu item whose caption an edition changes: its object name and its caption.
struct LegendaMenu {
  const char* nome;
  const char* caption;
};

// An entry of a name table that one edition names otherwise: `nome` is the whole entry
// as the table holds it (padding included), nullptr when the edition has no such entry.
struct NomeDiferente {
  int indice;
  const char* nome;
};

struct PoliticaEdicao {
  size_t larguraNomeCartao;   // characters kept of a card type's display name (blank-padded)
  size_t slotsPadroes;        // card-number patterns one card type holds
  size_t entradasComboNomes;  // first card types whose names the product combo offers
  size_t entradasEmpresasPdv; // companies (or company and terminal) one listing notes
  size_t entradasPdv;         // terminals one listing notes for the PDV combo
  const char* tituloMensagens;  // caption of the listing's message boxes
  const char* tituloAplicacao;  // the application's title
  const char* nomeTitulo;       // program name in `TituloPrograma`, before " - Versão "
  unsigned registrosPorBomba;   // records read between two passes of the window events
  // One company's logs, and their extension files, straight in the log directory: the
  // dates, the drivers, the network scan and the date change read that directory alone;
  // no company directories, company loop or per-network listing (cancellations are closed
  // only when a listing starts); no company-combo or network-combo change handlers; the
  // company combo is filled from the records read (MontaComboEmpresa), "&Listar" resets
  // the per-listing tables itself.
  bool diretorioUnico;

  // ---- start-up and log reading ----
  bool inicioSemEmpresas;        // start-up: company combo only "TODAS", dates before the product
                                 // list, the type's screen and the day's networks at its end
  bool mensagensSempre;          // date, product, open and read boxes whatever the caller asks
  const char* redeCielo;         // network name read from the network-4/125 logs
  bool extensaoSemPainelRedes;   // the day file gets "." + ExtensaoLogAtual also without pnl_redes
  bool reabreQuandoFalha;        // a failed open is tried again; a wrong version only warns and
                                 // the file is listed (else a wrong version is tried again)
  bool filtrosPorListagem;       // filter texts taken once, at the listing's first file
  size_t larguraEmpresaFiltro;   // characters of the company filter text
  bool pdvNaInsercao;            // only listed records enter the PDV table
  bool nsuZeltoNaAvaliacao;      // the record's suite NSU extracted before the filters
  bool progressoAte100;          // the gauge is not held at 99 before the file's end
  bool combosPorArquivo;         // company and PDV combos refilled after each file
  bool totaisAntesDoCorrompido;  // a damaged file's totals shown before its box
  const char* tituloCapturavel;  // TitulosResumo entry 18

  // ---- names and field extraction ----
  std::span<const char* const> produtosFiltro;    // the product filter list; empty: the shared one
  std::span<const NomeDiferente> nomesRedes;      // TabNomesRedes entries named otherwise
  std::span<const NomeDiferente> autorizadores;   // authorizer names by network named otherwise
  std::span<const int> funcoesTaxaEmbarque;       // function codes whose fee is the boarding fee
  bool parcelas00Vazia;                           // instalments "00" shown empty, as "0"
  const char* descricaoPrimeiraCompra181;         // code 48, network 181, "003000"; nullptr: the
                                                  // plain credit purchase's, with "PRIMCOMP"
  const char* descricaoCancPrimeiraCompraDig181;  // code 55, network 181, "200000"
  size_t documentosCancelados;                    // cancelled documents a cancellation searches

  // ---- layout, totals, cancellations, extension files, summaries ----
  const char* tituloColTerminal;  // built-in title of COL_TERMINAL (width unit 23)
  bool extensaoV41;               // the .v41 file read when the .125 file cannot be opened
  size_t tamLidoExtensao125;      // bytes read of a .125 record (a record shorter in the file reads empty)
  bool extensao005VaziaRedecard;  // an empty .005 product text names "REDECARD"
  bool cancelamentosSemCasados;   // no cancellation left matched: their amount is "0"

  // ---- totals panel, page headers, report files, upload ----
  bool limpaPainelTotais;               // mostra_totais empties the panel's lines first
  const char* fimLinhaInvalidos;        // the invalid-records line after its count
  const char* rotuloVendasValidasParc;  // the valid sales' label in the credit-instalment panel
  const char* cabecalhoAbertura;        // the heading of the initialisation panel
  const char* fimAbertura;              // what closes the initialisation count
  bool horaNoCabecalho;                 // page headers name the listing's time interval
  const char* cabecalhoRtf;             // an RTF page header's first line, up to the version

  // ---- dot-matrix pages ----
  int matricialInicioResumo;        // the dot-matrix summary's line counter at start
  bool matricialResumoPorContagem;  // its page also ends at that count (else only at a company heading)
  int matricialInicioListagem;      // the dot-matrix listing's counter at start and its page limit
  int matricialLimiteTotais;        // its page limit before break totals and the totals panel

  // ---- listing, combos, sorted listing ----
  std::span<const char* const> chavesClassificacao;  // items of "Classificar por:", in order
  bool chavesSempreHabilitadas;  // "Classificar por:" enabled from the start, never switched
  bool botoesOrdemChaves;        // the two arrow buttons that reorder the sort keys
  bool ordenaPeloTitulo;         // a click on a column title sorts the grid
  // A day with a .pol log listed without sort keys ends sorted by time (the general and
  // .pol logs' records merged).
  bool ordenaHoraComPol;
  bool produtoComboSemCaixa;  // a product name offered once, whatever its case and blanks

  // ---- report menus, pending maintenance, search ----
  std::span<const LegendaMenu> legendasMenu;  // captions that differ from the menu's own
  const char* tituloPesquisa;        // the search form's heading
  const char* msgExcedeuEmpresas;    // the summary's company table is full
  bool manutencaoPedeColunaEmpresa;  // the pending maintenance requires the Empresa column
  bool pesquisaPelaEmpresa;          // a search keeps only the chosen company's records
  bool resposta125ComIcone;          // a network-125 reply's "Mensagem" box with status 0: error icon
  bool erroParamRelComCaminho;       // a ParamRel.cfg not written: its box titled with the path

  // ---- instalment and loyalty summaries, instalment export ----
  const char* nomeItemParcelas;   // object name of the instalment summary's menu item
  const char* nomeItemRendavio;   // object name of the loyalty summary's menu item
  bool resumosHabilitamListar;    // both summary items enable "&Listar" first
  // The instalment preview follows every file of a listing (else once, after the listing)
  // and enables the instalment report's own text export.
  bool previaParcelasPorArquivo;
  // "Para Arquivo - Resumo de Trns Parceladas" under "Imprimir"; "Para Arquivo" does
  // nothing while the instalment summary is ticked.
  bool exportaParcelas;
};

inline constexpr const char* kChavesQuorvin[] = {"Autorizador", "Produto", "Pdv", ("C\xF3" "d. transa\xE7\xE3o")};
// IATA purchases: the fee they carry is the boarding fee.
inline constexpr int kFuncoesTaxaEmbarqueQuorvin[] = {49, 51, 59, 60, 61, 62};

inline constexpr PoliticaEdicao kEdicaoQuorvin{
    .larguraNomeCartao = 20,
    .slotsPadroes = 21,
    .entradasComboNomes = 20,
    .entradasEmpresasPdv = 10000,
    .entradasPdv = 5000,
    .tituloMensagens = "Relat\xF3rios do Zelto Por Empresas",
    .tituloAplicacao = "Relat\xF3rios de Transa\xE7\xF5" "es do Zelto Por Empresas",
    .nomeTitulo = "Relatorios de Transa\xE7\xF5" "es do Zelto Por Empresas",
    .registrosPorBomba = 100,
    .diretorioUnico = false,

    // ---- start-up and log reading ----
    .inicioSemEmpresas = false,
    .mensagensSempre = false,
    .redeCielo = "CIELO",
    .extensaoSemPainelRedes = false,
    .reabreQuandoFalha = false,
    .filtrosPorListagem = false,
    .larguraEmpresaFiltro = 8,
    .pdvNaInsercao = false,
    .nsuZeltoNaAvaliacao = false,
    .progressoAte100 = false,
    .combosPorArquivo = false,
    .totaisAntesDoCorrompido = false,
    .tituloCapturavel = "Capturav  ",

    // ---- names and field extraction ----
    .produtosFiltro = {},
    .nomesRedes = {},
    .autorizadores = {},
    .funcoesTaxaEmbarque = kFuncoesTaxaEmbarqueQuorvin,
    .parcelas00Vazia = false,
    .descricaoPrimeiraCompra181 = nullptr,
    .descricaoCancPrimeiraCompraDig181 = "Cancelamento Primeira Compra Dig",
    .documentosCancelados = 300,

    // ---- layout, totals, cancellations, extension files, summaries ----
    .tituloColTerminal = "Idendific. PDV",
    .extensaoV41 = true,
    .tamLidoExtensao125 = 745,
    .extensao005VaziaRedecard = false,
    .cancelamentosSemCasados = false,

    // ---- totals panel, page headers, report files, upload ----
    .limpaPainelTotais = false,
    .fimLinhaInvalidos = " registro(s) invalido(s).",
    .rotuloVendasValidasParc = "  VENDAS VALIDAS[",
    .cabecalhoAbertura = "                               Quantidades",
    .fimAbertura = "    ]",
    .horaNoCabecalho = true,
    .cabecalhoRtf = "Relat\xF3rios de Transa\xE7\xF5" "es do Zelto Por Empresas - Vers\xE3o ",

    // ---- dot-matrix pages ----
    .matricialInicioResumo = 60,
    .matricialResumoPorContagem = true,
    .matricialInicioListagem = 60,
    .matricialLimiteTotais = 52,

    // ---- listing, combos, sorted listing ----
    .chavesClassificacao = kChavesQuorvin,
    .chavesSempreHabilitadas = false,
    .botoesOrdemChaves = false,
    .ordenaPeloTitulo = true,
    .ordenaHoraComPol = false,
    .produtoComboSemCaixa = false,

    // ---- report menus, pending maintenance, search ----
    .legendasMenu = {},
    .tituloPesquisa = "Pesquisa por NsuHost ou Valor",
    .msgExcedeuEmpresas = "Excedeu n\xFAmero de empresas",
    .manutencaoPedeColunaEmpresa = true,
    .pesquisaPelaEmpresa = false,
    .resposta125ComIcone = true,
    .erroParamRelComCaminho = false,

    // ---- instalment and loyalty summaries, instalment export ----
    .nomeItemParcelas = "ResumodeTransaesParceladas1",
    .nomeItemRendavio = "ResumodeProdutosRendavio1",
    .resumosHabilitamListar = false,
    .previaParcelasPorArquivo = false,
    .exportaParcelas = false,
};
