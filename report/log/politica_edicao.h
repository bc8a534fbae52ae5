// What the two editions of the report program do differently in the routines they share.
// The multi-company edition and the single-company edition run the same routines; the
// tables and the run take one of these at construction instead of asking which program
// they are in. The multi-company edition's value lives here; the single-company one in
// its own folder, with its `main`.
#pragma once
#include <cstddef>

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

  // ---- start-up and log reading ----

  // ---- names and field extraction ----

  // ---- layout, totals, cancellations, extension files, summaries ----
  const char* tituloColTerminal;  // built-in title of COL_TERMINAL (width unit 23)
  bool extensoesPorEmpresa;       // extension files in the company's directory, else in the log directory
  bool extensaoV41;               // the .v41 file read when the .125 file cannot be opened
  size_t tamLidoExtensao125;      // bytes read of a .125 record (a record shorter in the file reads empty)
  bool extensao005VaziaRedecard;  // an empty .005 product text names "REDECARD"
  bool cancelamentosPorEmpresa;   // an all-companies listing closes each company's cancellations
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

  // ---- listing, combos, sorted listing ----

  // ---- report menus, pending maintenance, search ----

  // ---- instalment and loyalty summaries, instalment export ----
};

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

    // ---- start-up and log reading ----

    // ---- names and field extraction ----

    // ---- layout, totals, cancellations, extension files, summaries ----
    .tituloColTerminal = "Idendific. PDV",
    .extensoesPorEmpresa = true,
    .extensaoV41 = true,
    .tamLidoExtensao125 = 745,
    .extensao005VaziaRedecard = false,
    .cancelamentosPorEmpresa = true,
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

    // ---- listing, combos, sorted listing ----

    // ---- report menus, pending maintenance, search ----

    // ---- instalment and loyalty summaries, instalment export ----
};
