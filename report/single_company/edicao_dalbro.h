// The single-company edition: one company's logs straight in the log directory, wider
// card names, smaller company tables, its own captions.
#pragma once
#include "report/log/politica_edicao.h"

// The name tables that differ (nomes_dalbro.cpp).
extern const char* const kProdutosFiltroDalbro[134];
extern const NomeDiferente kNomesRedesDalbro[13];
extern const NomeDiferente kAutorizadoresDalbro[3];
// Besides the IATA purchases, two cancellations carry the boarding fee.
inline constexpr int kFuncoesTaxaEmbarqueDalbro[] = {49, 51, 54, 55, 59, 60, 61, 62};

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
    .logsNoDiretorioLog = true,
    .inicioSemEmpresas = true,
    .mensagensSempre = true,
    .redeCielo = "VISANET",
    .extensaoSemPainelRedes = true,
    .reabreQuandoFalha = true,
    .filtrosPorListagem = true,
    .larguraEmpresaFiltro = 16,
    .pdvNaInsercao = true,
    .nsuZeltoNaAvaliacao = true,
    .progressoAte100 = true,
    .combosPorArquivo = true,
    .totaisAntesDoCorrompido = true,
    .tituloCapturavel = "Capturav ",

    // ---- names and field extraction ----
    .produtosFiltro = kProdutosFiltroDalbro,
    .nomesRedes = kNomesRedesDalbro,
    .autorizadores = kAutorizadoresDalbro,
    .funcoesTaxaEmbarque = kFuncoesTaxaEmbarqueDalbro,
    .parcelas00Vazia = true,
    .descricaoPrimeiraCompra181 = "Primeira Compra",
    .descricaoCancPrimeiraCompraDig181 = "Cancelamento Primeira Compra Digitado",
    .documentosCancelados = 1000,

    // ---- layout, totals, cancellations, extension files, summaries ----

    // ---- totals panel, page headers, report files, upload ----

    // ---- dot-matrix pages ----

    // ---- listing, combos, sorted listing ----

    // ---- report menus, pending maintenance, search ----

    // ---- instalment and loyalty summaries, instalment export ----
};
