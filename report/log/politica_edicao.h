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

  // ---- totals panel, page headers, report files, upload ----

  // ---- dot-matrix pages ----
  int matricialInicioResumo;        // the dot-matrix summary's line counter at start
  bool matricialResumoPorContagem;  // its page also ends at that count (else only at a company heading)
  int matricialInicioListagem;      // the dot-matrix listing's counter at start and its page limit
  int matricialLimiteTotais;        // its page limit before break totals and the totals panel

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

    // ---- totals panel, page headers, report files, upload ----

    // ---- dot-matrix pages ----
    .matricialInicioResumo = 60,
    .matricialResumoPorContagem = true,
    .matricialInicioListagem = 60,
    .matricialLimiteTotais = 52,

    // ---- listing, combos, sorted listing ----

    // ---- report menus, pending maintenance, search ----

    // ---- instalment and loyalty summaries, instalment export ----
};
