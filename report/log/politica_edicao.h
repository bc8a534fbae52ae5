// What the two editions of the report program do differently in the routines they share.
// The multi-company edition and the single-company edition run the same routines; the
// tables and the run take one of these at construction instead of asking which program
// they are in. The multi-company edition's value lives here; the single-company one in
// its own folder, with its `main`.
#pragma once
#include <cstddef>
#include <span>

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

  // ---- start-up and log reading ----
  bool logsNoDiretorioLog;       // day logs straight in DiretorioLog, no company level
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

  // ---- totals panel, page headers, report files, upload ----

  // ---- dot-matrix pages ----

  // ---- listing, combos, sorted listing ----

  // ---- report menus, pending maintenance, search ----

  // ---- instalment and loyalty summaries, instalment export ----
};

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

    // ---- start-up and log reading ----
    .logsNoDiretorioLog = false,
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

    // ---- totals panel, page headers, report files, upload ----

    // ---- dot-matrix pages ----

    // ---- listing, combos, sorted listing ----

    // ---- report menus, pending maintenance, search ----

    // ---- instalment and loyalty summaries, instalment export ----
};
