// NSU: the transaction number the terminal, the host and the reports use. It is the
// record's place in its day file, with the day of the month folded into the prefix:
//   k = n div 10,000; prefix = day + 31 k for k <= 2, k + 91 for k >= 3;
//   NSU = prefix (2 digits) + n mod 10,000 (4 digits).
// A prefix of 100 or more has no NSU, so a day file holds at most 89,999 records.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Highest record number that has an NSU.
inline constexpr uint32_t kMaiorRegistroComNsu = 89999;

// NSU of record `numeroRegistro` of the file of the day `dia` (1-31). 0 and the six
// digits in `nsu`, or 1 when the number has no NSU (`nsu` untouched).
int GeraNsu(uint32_t numeroRegistro, int dia, std::string& nsu);

// Record number named by an NSU, or -1 when the text is not six decimal digits.
int32_t NumeroRegistroNsu(std::string_view nsu);

// Day of the month (1-31) whose file an NSU names, or 0 when its prefix names none
// (prefix 0 or above 93). The text must be six digits, else 0.
int DiaDoNsu(std::string_view nsu);
