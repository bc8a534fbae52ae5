// The terminal's data of a sale or a cancellation, read for the host request builder
// (mensagens_host.h). The handler of function code 48, 50 or 56 (sales) runs as the
// value of element 1, the handler of 54, 55 or 58 (cancellations) as the value of
// element 2; each reads the NUL-separated fields after the request's 30-byte header in
// the order its function code lays them out, checks them, and leaves what the later
// elements need in `ValoresPedidoHost`. Cancellations also find the sale being cancelled
// in the log and copy its data into the record being built.
//
// Results: 0; kMontaMsgRespostaPronta (160) when the terminal's reply is already built (a
// cancellation that was approved before: "CANCELAMENTO OK ", nothing goes to the host);
// or an error number of TraduzCodigoErro: 2 plan type not 1-4; 5 an amount, instalment,
// fee, typed card number or typed expiry that is not all digits; 9 sale not found or not
// matching; 10 a field missing or too long, amount or card not matching the sale; 16
// card expired; 32 the sale cannot be cancelled; 34 the fee is not below the amount.
//
// Amounts are decimal digit texts in cents; arithmetic on them is done on 64-bit values
// (amounts of the terminal have at most 12 digits, far above 32 bits).
//
// Runs under the module mutex; reads the context's request buffer, writes the context's
// record buffer, NomePortador and BlocoCancelamento.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hipercard_module/host/bloco_cancelamento.h"
#include "txlog/registro_log.h"

class ContextoModulo;

// ---- Values handed from the request's fields to the later elements -----------------------
struct ValoresPedidoHost {
  char codigoTransacao = 0;          // written into the record's function-code byte
  std::string codigoProcessamento;   // 6 digits (element 3)
  std::string dadosCartao;           // track 2 without ';', or the typed number (<= 40)
  bool cartaoDigitado = false;       // the card number was typed, not read
  std::string modoEntrada;           // element 22: "021" read, "011" typed
  std::string valor;                 // amount in cents (after the "TRAT:2" rule)
  std::string parcelas;              // instalments, at most 2 characters
  std::string taxa;                  // service fee in cents
  std::string validade;              // expiry YYMM of a typed card
  std::string codigoSeguranca;       // "CSEG:" value, at most 3 characters
  std::string auxiliar;              // the 10-character field of entry type '9' (unused)
  // Cancellations.
  std::string cartao;                // card number (at most 19 characters)
  RegistroLog venda;                 // the sale being cancelled, as logged
  bool temVenda = false;
  bool bitmapSecundario = false;     // sales: instalments above 1 or a fee
};

// ---- Amount texts ------------------------------------------------------------------------
// `ValorNumerico`: the leading decimal digits as a number; a value of 14 or more digits
// counts as 10^13 (one digit above any amount the host accepts, so the element that
// carries it is refused as too long, and nothing computed from it can wrap).
inline constexpr uint64_t kValorSaturado = 10000000000000ULL;
uint64_t ValorNumerico(std::string_view texto);
// Digits without leading zeros; "0" for zero.
std::string TextoValor(uint64_t valor);
// `SomaValores` / `SubtraiValores` (a - b, 0 when b > a) of two amount texts.
std::string SomaValores(std::string_view a, std::string_view b);
std::string SubtraiValores(std::string_view a, std::string_view b);

// ---- Auxiliary routines ------------------------------------------------------------------
// `LeSubcampo`: the text up to an EOT (0x04) or its end, skipping one leading EOT;
// `resto` (may be null) receives what follows that EOT. False when nothing was copied.
bool LeSubcampo(std::string_view texto, std::string& destino, std::string_view* resto = nullptr);
// `ExtraiNomePortador`: the characters between the first two '^' of track 1 when the
// second '^' comes within 40 characters of the first; empty otherwise.
std::string ExtraiNomePortador(std::string_view trilha1);

// ---- The handlers --------------------------------------------------------------------------
// Sales: function codes 48 (`TrataDadosVendaCartao`), 50 (`TrataDadosVendaDigitada`),
// 56 (`TrataDadosVendaParcelada`). `dados` is the request's data part.
[[nodiscard]]
int TrataDadosVenda(ContextoModulo& ctx, uint8_t funcao, std::span<const uint8_t> dados,
                    ValoresPedidoHost& v);

// Cancellations: function codes 54 (`TrataDadosCancelamentoCartao`), 55
// (`TrataDadosCancelamentoDigitado`), 58 (`TrataDadosCancelamentoNsu`).
[[nodiscard]]
int TrataDadosCancelamento(ContextoModulo& ctx, uint8_t funcao, std::span<const uint8_t> dados,
                           ValoresPedidoHost& v);

// `MontaRespostaCancelamentoFeito`: the whole reply of a cancellation approved before, in
// the context's reply buffer: the request's header with class 0, 'D' "CANCELAMENTO OK ",
// the receipt items (whole items, as many as fit in 1,500 bytes), 'H' built from the
// earlier cancellation's record.
void MontaRespostaCancelamentoFeito(ContextoModulo& ctx, const RegistroLog& cancelamento,
                                    std::span<const uint8_t> itensRecibo);
