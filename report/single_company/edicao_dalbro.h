// The single-company edition: one company's logs straight in the log directory, wider
// card names, smaller company tables, its own captions.
#pragma once
#include "report/log/politica_edicao.h"

// "Classificar por:" with the company first.
inline constexpr const char* kChavesDalbro[] = {"Empresa", "Produto", "Autorizador", "Pdv",
                                                ("C\xF3" "d. transa\xE7\xE3o")};
// The menu captions of this edition that differ from the multi-company menu.
inline constexpr LegendaMenu kLegendasMenuDalbro[] = {
    {"transacoes", "&Transa\xE7\xF5" "es"},
    {"Todas1", "Toda&s as Transa\xE7\xF5" "es"},
    {"Cancelamentos1", "Cancelament&os"},
    {"ConsultaAVS1", "Consulta &AVS"},
    {"PrAutorizao1", "Pr\xE9-Autori&za\xE7\xE3o"},
    {"ComprascomSaque1", "Co&mpras com Saque"},
    {"CancelamentocomSaque1", "Cancelamentos com &Saque"},
    {"ConfiguraTCPIP1", "  Configura TCP/IP"},
};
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
    .diretorioUnico = true,

    // ---- start-up and log reading ----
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
    .tituloColTerminal = "Identific. PDV",
    .extensaoV41 = false,
    .tamLidoExtensao125 = 2312,
    .extensao005VaziaRedecard = true,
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
    .matricialInicioResumo = 55,
    .matricialResumoPorContagem = false,
    .matricialInicioListagem = 55,
    .matricialLimiteTotais = 47,

    // ---- listing, combos, sorted listing ----
    .chavesClassificacao = kChavesDalbro,
    .chavesSempreHabilitadas = true,
    .botoesOrdemChaves = true,
    .ordenaPeloTitulo = false,
    .ordenaHoraComPol = true,
    .produtoComboSemCaixa = true,

    // ---- report menus, pending maintenance, search ----
    .legendasMenu = kLegendasMenuDalbro,
    .tituloPesquisa = "Pesquisa por NsuHost, Valor ou Hor\xE1rio",
    .msgExcedeuEmpresas = "Excedeu numero de empresas",
    .manutencaoPedeColunaEmpresa = false,
    .pesquisaPelaEmpresa = true,
    .resposta125ComIcone = false,
    .erroParamRelComCaminho = true,

    // ---- instalment and loyalty summaries, instalment export ----
    .nomeItemParcelas = "ResTrnParc",
    .nomeItemRendavio = "ResumodeProdutoRendavio1",
    .resumosHabilitamListar = true,
    .previaParcelasPorArquivo = true,
    .exportaParcelas = true,
};
