// The terminal's service requests that never reach the host:
//
//   class 1, function 1 / 3   open: loads the company when it is not loaded (the load
//                             answers code 1 itself); a loaded company answers code 1
//                             with "Terminal Aberto" and its 'C' item, code 3 with the
//                             company's table load (its ranges and capability item, as
//                             the company load sends it); the state never changes
//   class 1, function 2 / 4   close: code 2 (0, "Terminal Fechado", "00"); code 4 nothing
//   class 1, function 9       reload of one loaded company's settings, or of every one
//                             ("********"); no reply
//   class 1, function 21      special-treatment query (through the transaction flow,
//                             with the company's blocks current): items '1' and '2' (and
//                             '5' "TRAT:2" for version 0x300), or (255, "Dados Invalidos",
//                             "S4") for a kind other than '0'
//   class 2                   "did my last transaction go through?": the terminal's last
//                             transaction of today's log, else yesterday's; approved and
//                             waiting for this very request's outcome (its sequence byte
//                             is the record's plus 1, modulo 256): the 0420 goes to the
//                             host, the record becomes state 6 and the reply is the
//                             header alone with class 0; still with the host: no reply;
//                             anything else, or nothing: (255, "Trn nao existe", "FF")
//
// Everything runs under the module mutex with the request in the context's request
// buffer, already checked by the dispatch (whole header, data length within the bytes
// received, a company code that can name a file).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hipercard_module/config/empresa_corrente.h"

class ContextoModulo;

void AbreTerminal(ContextoModulo& ctx);   // function codes 1, 3
void FechaTerminal(ContextoModulo& ctx);  // function codes 2, 4
// Function code 9. `empresa` is the company named by the request's second data field,
// already checked: a valid company code or "********".
void RecarregaConfiguracao(ContextoModulo& ctx, std::string_view empresa);
// Function code 21, run by the transaction flow with the company's blocks current.
void TrataTransacaoEspecial(ContextoModulo& ctx);
void TrataConsultaTrn(ContextoModulo& ctx);  // class 2

// ---- The special-treatment blocks ----------------------------------------------------------

inline constexpr size_t kTamBloco1Longo = 43;
inline constexpr size_t kTamBloco1Curto = 25;
inline constexpr size_t kTamBloco2Longo = 11;
inline constexpr size_t kTamBloco2Curto = 8;
// Brand code of a card the brand table does not name.
inline constexpr int kBandeiraPadraoHipercard = 12;

// The card text of a request's card field: track 2 up to an EOT (the track-1 tail is
// not used), without a leading ';'.
std::string TextoCartaoEspecial(std::string_view campo);

struct BlocosTratamentoEspecial {
  std::string bloco1;
  std::string bloco2;
};
// Blocks 1 and 2 from the company's 39-byte parameter block (a switch byte never read
// counts as '0'), the card text and the card's brand code (negative: the table is off or
// does not name the card). `longo`: the 43/11-character forms of version 0x300.
BlocosTratamentoEspecial MontaBlocosTratamentoEspecial(
    std::span<const uint8_t, kTamParametrosEmpresa> parametros, std::string_view cartao,
    int bandeira, bool longo);

// ---- Dates of the class-2 query ------------------------------------------------------------

// Today's MMDD and two-digit year from the date text MM/DD/YY; false when it is not one.
bool MmddDoTextoData(std::string_view dataTexto, std::string& mmdd, int& ano);
// The day before MMDD: day 0 is the last day of the month before (31 for 1, 3, 5, 7, 8,
// 10, 12; 30 for the others; February 28, or 29 when the two-digit year is divisible by
// 4); month 0 is December of the year before (year 0 becomes 99). `ano` is updated.
std::string DiaAnteriorMmdd(std::string_view mmdd, int& ano);
