// The last pass over everything either service writes where an operator can read it
// (audit records, console lines, hex dumps): whatever the layout of a record says and
// whatever a peer put into a malformed frame, no card number leaves in clear.
//
// A card number here is a run of 13 to 19 ASCII digits, bounded on both sides by a
// non-digit or the end of the bytes, that passes the modulus-10 check (Luhn); or any run
// of 13 to 19 digits followed by '=' or '^' (the card number of a track, whatever its
// check digit). Its middle digits become '*': the first 6 and the last 4 stay readable.
// After the '=' of track 2, and after the second '^' of track 1, the expiry and service
// code (7 digits) stay readable and the discretionary digits after them become '*'.
//
// Runs of other lengths (NSUs, amounts, dates, the digit fields that records lay side by
// side) are left as they are, and so are forms already masked: "606282******0541" holds
// no run of 13 digits, so a second pass changes nothing.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// True when the digits pass the modulus-10 check with doubling (at least 2 digits).
bool PassaLuhn(std::string_view digitos);

// Masks in place; only digits ever change, and only into '*'.
void MascaraCartoesEmClaro(std::span<uint8_t> dados);
void MascaraCartoesEmClaro(std::string& texto);
// A masked copy, for texts that are printed.
std::string CopiaMascarada(std::string_view texto);

// True when the bytes still hold a card number as defined above (tests and fuzz checks).
bool TemCartaoEmClaro(std::span<const uint8_t> dados);
bool TemCartaoEmClaro(std::string_view texto);
