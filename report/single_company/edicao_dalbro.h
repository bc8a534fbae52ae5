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

    // ---- totals panel, page headers, report files, upload ----

    // ---- dot-matrix pages ----
    .matricialInicioResumo = 55,
    .matricialResumoPorContagem = false,
    .matricialInicioListagem = 55,
    .matricialLimiteTotais = 47,

    // ---- listing, combos, sorted listing ----

    // ---- report menus, pending maintenance, search ----

    // ---- instalment and loyalty summaries, instalment export ----
};
