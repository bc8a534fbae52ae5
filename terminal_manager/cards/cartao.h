// The card around the BIN decision: the card text taken from a message's card field,
// the check-digit and brand predicates the chains use, the card-number validation for
// the chosen network, the blocked Redecard BINs, the 4/125 rule, the track-1 refusal and
// the trimming of the track-1 tail before a request leaves for its module; and the
// module of a card request (`DecideModuloCartao`), which the dispatch calls and which runs
// them in the designed order.
//
// Card text: the digits of the card number, optionally '=' and the rest of track 2
// (expiry YYMM, service code, discretionary data), at most 40 characters; a track-1
// tail may follow a 0x04 byte. Positions below count from 1 as the rules are written.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_manager/bin/decisao_bin.h"

constexpr size_t kMaxTextoCartao = 40;
constexpr const char* kArqEmpresasVisa4 = "/zelto/config/EmpresasQueDevemUtilizarVisa4.ini";

// ---- Card text and predicates ------------------------------------------------------------

// `TamanhoPan`: the characters before '=' (or the end, or a 0x04).
size_t TamanhoPan(std::string_view cartao);
// `ConfereLuhn`: over the first n-1 digits, weights 2, 1, 2, 1 ... from the first; a
// product of 10 or more adds its two digits; the check digit (0 when the sum is a
// multiple of 10, else 10 - sum mod 10) must equal the n-th character. False when the
// text is shorter than n or a character is not a digit.
bool ConfereLuhn(std::string_view cartao, size_t n);
bool EhVisa(std::string_view cartao);        // '4', neither "4237" nor "4341"
bool EhMastercard(std::string_view cartao);  // "6001"/"6002"; '5' with 16 and Luhn; else Diners
bool EhDiners(std::string_view cartao);      // '3', 14 and Luhn
bool EhAmex(std::string_view cartao);        // 15, "34" or "37"
// `PrefixoEmTabela`: texts tried in order; a non-empty text matches as a prefix; an empty
// text announces a pair low, high that matches the card's first len(low) characters
// between them (inclusive). A null entry (or the end of the span) ends the list.
bool PrefixoEmTabela(std::string_view cartao, std::span<const char* const> lista);

// Service codes (the 3 characters after the 4-digit expiry that follows '=').
bool ServicoCartaoNormal(std::string_view servico);  // 1st 1/2/5/6, 2nd 0/2
bool ServicoExigeSenha(std::string_view servico, bool permite101e501);  // 3rd 0/5/6/7
// '=' followed by more than 7 characters and a service code that is not normal.
bool ServicoTrilha2Incomum(std::string_view cartao);
// The service code of a card text, empty when '=' is not followed by 7 characters.
std::string_view ServicoDoCartao(std::string_view cartao);

// ---- Card checks ---------------------------------------------------------------------------

// `ExtraiNumeroCartao`: the card text of a card field (the bytes from the card-field
// offset, up to a NUL or the end of the data). One leading ';' skipped; "CMT:" skipped
// and sets the track flag; the part before a 0x04 when it has at most 40 characters;
// when that part is empty and a 0x04 follows, the text is built from the track-1 data
// ('A'-'Z' format code, a 12-19 character number up to '^', the name up to a second '^',
// then at least 7 characters): number, '=', those 7 characters. Returns the track flag
// (set by "CMT:" or by a text built from track 1); a field that gives no text leaves
// `cartao` empty.
bool ExtraiNumeroCartao(std::string& cartao, std::span<const uint8_t> campo);

// `ValidaNumeroCartao`: false for 251; true for an exempt network (capability bit 8 or
// the fixed list); otherwise the part before '=' must be 12-19 digits, and with '=' the
// text (up to a 0x04) must have 19-37 characters, or 38 ending in '?'.
bool ValidaNumeroCartao(const ContextoBins& ctx, std::string_view cartao, int rede);
bool RedeIsentaValidacao(int rede);  // the fixed list

// `BinBloqueado`: network 5 only, with blocked ranges and a card text of more than 7
// characters: the first 8 characters as a number lie in a blocked range.
bool BinBloqueado(const ContextoBins& ctx, std::string_view cartao, int rede);

// `EmpresaUsaVisa4`: a credit decision of 4 becomes 125. False for a card read from the
// stripe ('='); true when network 4's link was never started; else the company's value
// in EmpresasQueDevemUtilizarVisa4.ini [Empresas] (cached in its open entry; no entry:
// false).
bool EmpresaUsaVisa4(const ContextoBins& ctx, std::string_view empresa, std::string_view cartao);

// `RedeAceitaTrilha1`: 5, 57, 64, 125, and 4 with the Visanet version.
bool RedeAceitaTrilha1(const ContextoBins& ctx, int rede);

// `AjustaCampoCartao`: trims the track-1 tail (from the first 0x04) of the card field of
// the request in `msg` before it goes to module `modulo`: nothing for a module that
// keeps the tail (capability bit 4) or for module 4 with '$' after the 0x04; a tail over
// 105 characters goes whole; for the networks that take track 1 only its trailing blanks
// go; for any other module the whole tail. The message and its data length shrink by
// the bytes removed. A request without a usable card field is left as it is.
void AjustaCampoCartao(const ContextoBins& ctx, std::vector<uint8_t>& msg, int modulo);

// ---- The decision of a card request ----------------------------------------------------------

// Why a card request got no module.
enum class RecusaCartao {
  Nenhuma,          // a module was chosen
  SemRede,          // no chain decided
  CartaoInvalido,   // `ValidaNumeroCartao` refused it
  BinBloqueado,
  Trilha1,          // read from track 1 or "CMT:" on a network that does not take it
};

struct DecisaoCartao {
  int modulo = kSemRede;
  RecusaCartao recusa = RecusaCartao::SemRede;
  bool trilha = false;  // the track flag of ExtraiNumeroCartao
  std::string cartao;   // the card text
};

// The whole decision in the dispatch's order, for a card field that lies within the
// data: credit: extraction, `DeterminaRedeCredito`, validation, BIN blocking, 125 -> 4,
// 4 -> 125 (`EmpresaUsaVisa4`), the track test; debit: extraction,
// `DeterminaRedeDebito`, validation, 125 -> 4, the track test.
DecisaoCartao DecideRedeCartao(const ContextoBins& ctx, std::span<const uint8_t> campo,
                               std::string_view empresa, std::string_view terminal, bool debito);

// The card field of a current-header request: from the card-field offset to the first
// NUL (or the end of the data). False when the offset is negative, beyond the data, or
// the data runs past the bytes held.
bool CampoCartaoMensagem(std::span<const uint8_t> msg, std::span<const uint8_t>& campo);

// The company and terminal codes of a current-header request's header (cut at a NUL).
std::string_view EmpresaMensagem(std::span<const uint8_t> msg);
std::string_view TerminalMensagem(std::span<const uint8_t> msg);

// `DecideModuloCartao`: the module of a card request of groups 0x10/0x30 (`debito` false)
// or 0x20 (`debito` true): DecideRedeCartao on its card field with the header's company
// and terminal; 251 when the card field does not lie within its data.
int DecideModuloCartao(const ContextoBins& bins, std::span<const uint8_t> msg, bool debito);
