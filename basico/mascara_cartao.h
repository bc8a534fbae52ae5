// The last pass over everything either service writes where an operator can read it
// (audit records, console lines, hex dumps): whatever the layout of a record says and
// whatever a peer put into a malformed frame, no card number leaves in clear.
//
// A card number here is a run of ASCII digits (bounded on both sides by a non-digit or
// the end of the bytes) that is:
// - 13 or more digits after a track's start sentinel (';', or "%B") or before a track's
//   separator ('=' or '^'), whatever its check digit;
// - 13 to 19 digits that pass the modulus-10 check (Luhn);
// - in a message nobody could parse (MascaraNaoInterpretada), any run of 13 or more.
// Its middle digits become '*': the first 6 and the last 4 of the run stay readable.
// A longer run that is none of these (a card glued to other digits) has each window of
// 13 to 19 digits that passes Luhn masked the same way. After the '=' of track 2, and
// after the second '^' of track 1, the expiry and service code (7 digits) stay readable
// and the discretionary digits after them become '*'.
//
// Shorter runs (NSUs, amounts, dates, terminal codes, the establishment number of a
// parsed field) are left as they are, and so are forms already masked:
// "606282******0541" holds no run of 13 digits, so a second pass changes nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// True when the digits pass the modulus-10 check with doubling (at least 2 digits).
bool PassaLuhn(std::string_view digitos);

// Where the search for cards glued to other digits (the windows above) ends: runs that
// begin at or after byte `fimJanelas` are not searched. The part of a record laid out in
// known fields (a reply's result block, a host message's numeric elements) has long digit
// runs that are NSUs, amounts and dates side by side: FimJanelasAudit gives the limit.
inline constexpr size_t kJanelasEmTudo = static_cast<size_t>(-1);

// Masks in place; only digits ever change, and only into '*'.
void MascaraCartoesEmClaro(std::span<uint8_t> dados, size_t fimJanelas = kJanelasEmTudo);
void MascaraCartoesEmClaro(std::string& texto);
// For the bytes of a message whose layout could not be read: every run of 13 or more
// digits is masked as well, whatever its check digit.
void MascaraNaoInterpretada(std::span<uint8_t> dados);
// A masked copy, for texts that are printed.
std::string CopiaMascarada(std::string_view texto);

// True when the bytes still hold a card number as defined above, that is when
// MascaraCartoesEmClaro would change them (tests and fuzz checks).
bool TemCartaoEmClaro(std::span<const uint8_t> dados, size_t fimJanelas = kJanelasEmTudo);
bool TemCartaoEmClaro(std::string_view texto, size_t fimJanelas = kJanelasEmTudo);
