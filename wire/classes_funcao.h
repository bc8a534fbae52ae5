// The classes (header byte 2) and function codes (header byte 3) that `Lanvek` knows.
// Function codes are grouped by their high nibble. Codes not named here pass as numbers.
#pragma once
#include <cstdint>

// Classes.
constexpr uint8_t kClasseRespostaLocal = 0x00;       // some local replies; 0x0F: own session
constexpr uint8_t kClasseTransacao = 0x01;
constexpr uint8_t kClasseConsulta = 0x02;
constexpr uint8_t kClasseConfirmacao = 0x80;         // data filled from the session when empty
constexpr uint8_t kClasseNaoConfirmacao = 0x81;
constexpr uint8_t kClasseConfirmacaoLocal = 0x82;    // acknowledged locally
constexpr uint8_t kClasseNaoConfirmacaoLocal = 0x83;
constexpr uint8_t kClasseRespostaErro = 0xFF;

// 0x80-0x89 and 0x8F: routed as confirmations.
constexpr bool ClasseFamiliaConfirmacao(uint8_t classe) {
  return (classe >= 0x80 && classe <= 0x89) || classe == 0x8F;
}

// Function codes of classes 1 and 2.
constexpr uint8_t kFuncTabelaEmv = 0x00;           // answered locally
constexpr uint8_t kFuncAberturaTerminal = 0x01;    // answered locally, sent to every module
constexpr uint8_t kFuncFechamentoTerminal = 0x02;  //   as 0x03 / 0x04
constexpr uint8_t kFuncAberturaModulo = 0x03;
constexpr uint8_t kFuncFechamentoModulo = 0x04;
constexpr uint8_t kFuncPedidoCarga = 0x03;         // table-load request sent by `Lanvek`
constexpr uint8_t kFuncModuloUm = 0x05;            // always module 1
constexpr uint8_t kFuncModuloDoCampo = 0x09;       // module named by the first field
constexpr uint8_t kFuncModuloDoCampoLimitado = 0x0D;
constexpr uint8_t kFuncListaTransacoes = 0x0A;     // answered locally
constexpr uint8_t kFuncSubFuncaoInvalida = 0x0E;   // answered locally
constexpr uint8_t kFuncRespostaSessaoPropria = 0x0F;  // with class 0, from a module
constexpr uint8_t kFuncConsultaCartao = 0x15;
constexpr uint8_t kFuncDebitoModulo4 = 0x2F;
constexpr uint8_t kFuncDigitada32 = 0x32;          // refused while ZLT_NDIG is "OK"
constexpr uint8_t kFuncDigitada39 = 0x39;
constexpr uint8_t kFuncCancelamentoCreditoIdentif = 0x3A;  // names its network in the data
constexpr uint8_t kFuncDadosAdm = 0x55;            // written to the mirror log
constexpr uint8_t kFuncServicos = 0xF0;            // service code in the first field
constexpr uint8_t kFuncServicoF1 = 0xF1;
constexpr uint8_t kFuncServicoF2 = 0xF2;
constexpr uint8_t kFuncServicoF3 = 0xF3;
constexpr uint8_t kFuncRoteamentoGift = 0xF7;
constexpr uint8_t kFuncAssinaturaModulo = 0xFD;
constexpr uint8_t kFuncCargaTabelas = 0xFE;        // from a terminal: reload; from a module: data
constexpr uint8_t kFuncServicoFF = 0xFF;           // company key "00000000"

// Function groups (high nibble).
constexpr uint8_t GrupoFuncao(uint8_t codigo) { return codigo & 0xF0; }
constexpr uint8_t kGrupoLocal = 0x00;
constexpr uint8_t kGrupoCredito = 0x10;     // card-based: network by the BIN chains
constexpr uint8_t kGrupoDebito = 0x20;
constexpr uint8_t kGrupoCredito30 = 0x30;
constexpr uint8_t kGrupoModuloDados40 = 0x40;  // module named in the data
constexpr uint8_t kGrupoModuloDados50 = 0x50;
constexpr uint8_t kGrupoModuloDados60 = 0x60;
constexpr uint8_t kGrupoConsultas = 0x70;
constexpr uint8_t kGrupoServicos = 0xF0;
