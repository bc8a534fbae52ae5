// Texts at the widget edge. The programs keep every text as CP1252 bytes (log fields,
// settings, messages); widgets hold Unicode. These two functions are the only crossing.
#pragma once
#include <QString>

#include <string>
#include <string_view>

// Every byte maps to one character: 0x80-0x9F by the Windows-1252 table (the five
// bytes that table leaves undefined become the control characters of the same value),
// the rest as Latin-1.
QString DeCp1252(std::string_view bytes);

// The inverse; a character that CP1252 cannot hold becomes "?".
std::string ParaCp1252(const QString& texto);
