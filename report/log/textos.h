// Text routines of the report programs. Every value of a log record is handled as text:
// fixed fields become texts up to their NUL, amounts in cents become money text, and
// fields are checked character by character before they are shown. Texts are CP1252
// bytes; "letters" are the ASCII letters only.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// At most n - 1 bytes of the field, stopping before the first NUL (n = 0 gives "").
std::string CampoParaTexto(std::span<const uint8_t> campo, size_t n);
// The field's bytes up to the first NUL, at most n of them (never beyond the field).
std::string TextoAte(std::span<const uint8_t> campo, size_t n);

// True when the first nine characters are all NUL (texts shorter than nine: false).
bool TextoNulo(std::string_view s);
void RemoveBrancos(std::string& s);
void RemovePontoVirgula(std::string& s);
// Trims blanks at both ends.
std::string Apara(std::string_view s);
// a-z become A-Z; nothing else changes.
std::string MaiusculasAscii(std::string_view s);

// Character classes over the first n characters (n larger than the text counts only the
// text; n = 0 and the empty text pass).
bool SoLetrasDigitos(std::string_view s, size_t n);            // 0-9 A-Z a-z blank
bool SoCaracteresIdentificador(std::string_view s, size_t n);  // 0-9 A-Z a-z _
bool SoDigitos(std::string_view s, size_t n);                  // 0-9
bool SoDigitosOuAsterisco(std::string_view s, size_t n);       // 0-9 *
inline bool SoLetrasDigitos(std::string_view s) { return SoLetrasDigitos(s, s.size()); }
inline bool SoDigitos(std::string_view s) { return SoDigitos(s, s.size()); }

// Money text of an amount in cents: "000000012345" -> "123,45", "1234567" ->
// "12.345,67", "5" -> "0,05"; only zeros (or nothing) -> "". Dots and commas of the input
// are dropped first, so a formatted amount comes back unchanged.
std::string EditaValor(std::string_view valor);

// Both trimmed and compared without letter case.
bool ComparaDuasString(std::string_view a, std::string_view b);

// The date combos work on their item lists (texts "DD/MM/YYYY").
// True when an item equals the text, both trimmed (case-sensitive); false for "".
bool ExisteItemCombo(const std::vector<std::string>& itens, std::string_view texto);
// Sorts "DD/MM/YYYY" items by date, newest first (items that are no date go last, in
// their order).
void OrdenaComboDatas(std::vector<std::string>& itens);
// Adds the distinct dates of keys "YYYYMMDD..." as "DD/MM/YYYY", then sorts newest first.
void PreencheComboDatas(std::vector<std::string>& itens, const std::vector<std::string>& chaves);

// Calendar helpers of the date rules.
bool AnoBissexto(int ano);
// "DD/MM/YYYY" -> "YYYYMMDD"; "" when the text is not such a date.
std::string DataParaChave(std::string_view data);
// A real date "DD/MM/YYYY" (day, month, year 1-9999): fills d, m, a.
bool LeData(std::string_view data, int& d, int& m, int& a);
// Days since 1 January of year 1 (for comparisons and "today + 90").
int64_t DiasDaData(int d, int m, int a);
std::string FormataData(int d, int m, int a);  // "DD/MM/YYYY"
// Seconds of a time "HH:MM:SS" or "HHMMSS"; -1 when it is no time of day.
int SegundosHorario(std::string_view hora);
