// The card itself, knowing nothing of the BIN tables: the card text taken from a
// message's card field, the check-digit, brand and service-code predicates the chains
// use, the networks exempt from validation, the company and terminal of a request's
// header. The rules that need the BIN context are in decisao_cartao.h.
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

constexpr size_t kMaxTextoCartao = 40;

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
// The card text up to its track-1 tail (the first 0x04), or whole.
std::string_view AteTrilha1(std::string_view cartao);

// ---- Card text of a message ------------------------------------------------------------------

// `ExtraiNumeroCartao`: the card text of a card field (the bytes from the card-field
// offset, up to a NUL or the end of the data). One leading ';' skipped; "CMT:" skipped
// and sets the track flag; the part before a 0x04 when it has at most 40 characters;
// when that part is empty and a 0x04 follows, the text is built from the track-1 data
// ('A'-'Z' format code, a 12-19 character number up to '^', the name up to a second '^',
// then at least 7 characters): number, '=', those 7 characters. Returns the track flag
// (set by "CMT:" or by a text built from track 1); a field that gives no text leaves
// `cartao` empty.
bool ExtraiNumeroCartao(std::string& cartao, std::span<const uint8_t> campo);

bool RedeIsentaValidacao(int rede);  // the fixed list of networks exempt from validation

// The card field of a current-header request: from the card-field offset to the first
// NUL (or the end of the data). False when the offset is negative, beyond the data, or
// the data runs past the bytes held.
bool CampoCartaoMensagem(std::span<const uint8_t> msg, std::span<const uint8_t>& campo);

// The company and terminal codes of a current-header request's header (cut at a NUL).
std::string_view EmpresaMensagem(std::span<const uint8_t> msg);
std::string_view TerminalMensagem(std::span<const uint8_t> msg);

