// The single-company edition: one company's logs straight in the log directory, wider
// card names, smaller company tables, its own captions.
#pragma once
#include "report/log/politica_edicao.h"

inline constexpr PoliticaEdicao kEdicaoDalbro{
    .larguraNomeCartao = 30,
    .slotsPadroes = 31,
    .entradasComboNomes = 30,
    .entradasEmpresasPdv = 2710,
    .entradasPdv = 2710,
    .tituloMensagens = "Relat\xF3rio do Zelto",
    .tituloAplicacao = "Relat\xF3rios do Zelto",
    .nomeTitulo = "Relatorios de Transa\xE7\xF5" "es do Zelto",
    .registrosPorBomba = 200,

    // ---- start-up and log reading ----

    // ---- names and field extraction ----

    // ---- layout, totals, cancellations, extension files, summaries ----
    .tituloColTerminal = "Identific. PDV",
    .extensoesPorEmpresa = false,
    .extensaoV41 = false,
    .tamLidoExtensao125 = 2312,
    .extensao005VaziaRedecard = true,
    .cancelamentosPorEmpresa = false,
    .cancelamentosSemCasados = true,

    // ---- totals panel, page headers, report files, upload ----
    .limpaPainelTotais = true,
    .fimLinhaInvalidos = " registro(s) inv\xE1lido(s).",
    .rotuloVendasValidasParc = "     VENDAS VALIDAS[",
    .cabecalhoAbertura = "                               QuantidadeS",
    .fimAbertura = "   ]",
    .horaNoCabecalho = false,
    .cabecalhoRtf = "Relat\xF3rios de Transa\xE7\xF5" "es do Zelto  - Vers\xE3o ",

    // ---- dot-matrix pages ----

    // ---- listing, combos, sorted listing ----

    // ---- report menus, pending maintenance, search ----

    // ---- instalment and loyalty summaries, instalment export ----
};
