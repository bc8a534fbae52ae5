// The two-character network code carried in reply items and confirmation data.
// Networks 0-99 are two decimal digits; from 100 the first character is a letter,
// 'A' + (n - 100) / 36, and the second the remainder 0-35 as '0'-'9', 'A'-'Z':
// "A0" = 100, "AZ" = 135, "B0" = 136, "ZZ" = 1035 (the largest number written).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

constexpr int kMaxCodigoRede = 1035;

// 1 with `numero` set when both characters are '0'-'9' or 'A'-'Z', else 0 (`numero`
// untouched). A leading digit reads the two characters as a decimal number, the way atoi
// would: "7A" is 7. Fewer than 2 bytes: 0.
int LeCodigoRede(std::span<const uint8_t> codigo, int& numero);
int LeCodigoRede(std::string_view codigo, int& numero);

// Writes the code of `numero` and a NUL into `texto`. 1 when written; 0 for a number
// outside 0-1035, which has no code: `texto` is then left empty (all NUL), never a code
// that reads back as another network.
int FormataCodigoRede(int numero, std::span<char, 3> texto);
