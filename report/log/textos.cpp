/*
 * Plain text, amount and date helpers without shared state. Record fields are cut at their first
 * NUL, character tests look no further than the length asked for, and date texts go through
 * LeData, which checks them before DiasDaData turns them into day numbers that can be compared.
 */
#include "report/log/textos.h"

#include <algorithm>
#include <cstdio>

// `n` is a buffer size that includes a closing NUL, so 5 gives at most 4 characters. Zero is
// handled apart because n - 1 would wrap to a huge length.
std::string CampoParaTexto(std::span<const uint8_t> campo, size_t n) {
  return n == 0 ? std::string() : TextoAte(campo, n - 1);
}

std::string TextoAte(std::span<const uint8_t> campo, size_t n) {
  n = std::min(n, campo.size());
  size_t i = 0;
  while (i < n && campo[i] != 0) ++i;
  return std::string(reinterpret_cast<const char*>(campo.data()), i);
}

bool TextoNulo(std::string_view s) {
  // A text shorter than 9 never counts as null, the empty one included.
  if (s.size() < 9) return false;
  for (size_t i = 0; i < 9; ++i)
    if (s[i] != '\0') return false;
  return true;
}

void RemoveBrancos(std::string& s) { std::erase(s, ' '); }

void RemovePontoVirgula(std::string& s) {
  std::erase_if(s, [](char c) { return c == '.' || c == ','; });
}

std::string Apara(std::string_view s) {
  size_t i = 0, f = s.size();
  while (i < f && s[i] == ' ') ++i;
  while (f > i && s[f - 1] == ' ') --f;
  return std::string(s.substr(i, f - i));
}

std::string MaiusculasAscii(std::string_view s) {
  std::string r(s);
  // Bytes outside a to z pass unchanged, so accented CP1252 letters keep their case.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

namespace {

bool Digito(char c) { return c >= '0' && c <= '9'; }
bool Letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

template <typename F>
bool Todos(std::string_view s, size_t n, F ok) {
  // Nothing to look at gives true, so an empty text passes these tests and a caller that needs at
  // least one digit must check for it.
  n = std::min(n, s.size());
  for (size_t i = 0; i < n; ++i)
    if (!ok(s[i])) return false;
  return true;
}

}  // namespace

bool SoLetrasDigitos(std::string_view s, size_t n) {
  return Todos(s, n, [](char c) { return Digito(c) || Letra(c) || c == ' '; });
}
bool SoCaracteresIdentificador(std::string_view s, size_t n) {
  return Todos(s, n, [](char c) { return Digito(c) || Letra(c) || c == '_'; });
}
bool SoDigitos(std::string_view s, size_t n) { return Todos(s, n, Digito); }
bool SoDigitosOuAsterisco(std::string_view s, size_t n) {
  return Todos(s, n, [](char c) { return Digito(c) || c == '*'; });
}

std::string EditaValor(std::string_view valor) {
  // Every listed record edits its amounts: one text is built, no pieces.
  std::string d;
  // Drops separators and leading zeros, so "000" and "0,00" both give an empty result.
  for (char c : valor)
    if (c != '.' && c != ',' && !(d.empty() && c == '0')) d.push_back(c);
  const size_t a = d.size();
  if (a == 0) return "";
  if (a == 1) return "0,0" + d;
  if (a == 2) return "0," + d;
  const size_t inteiro = a - 2;
  std::string r;
  r.reserve(a + inteiro / 3 + 1);
  for (size_t i = 0; i < inteiro; ++i) {
    // 1234567 has 5 whole digits; 3 remain at i = 2, so the dot goes there: 12.345,67.
    if (i > 0 && (inteiro - i) % 3 == 0) r.push_back('.');
    r.push_back(d[i]);
  }
  r.push_back(',');
  r.append(d, inteiro, 2);
  return r;
}

bool ComparaDuasString(std::string_view a, std::string_view b) {
  return MaiusculasAscii(Apara(a)) == MaiusculasAscii(Apara(b));
}

bool ExisteItemCombo(const std::vector<std::string>& itens, std::string_view texto) {
  const std::string t = Apara(texto);
  if (t.empty()) return false;
  return std::any_of(itens.begin(), itens.end(),
                     [&](const std::string& i) { return Apara(i) == t; });
}

bool AnoBissexto(int ano) { return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0; }

// d, m and a may already be changed when the result is false, so use them only after true.
bool LeData(std::string_view data, int& d, int& m, int& a) {
  if (data.size() != 10 || data[2] != '/' || data[5] != '/') return false;
  if (!SoDigitos(data.substr(0, 2)) || !SoDigitos(data.substr(3, 2)) ||
      !SoDigitos(data.substr(6, 4)))
    return false;
  d = (data[0] - '0') * 10 + (data[1] - '0');
  m = (data[3] - '0') * 10 + (data[4] - '0');
  a = std::stoi(std::string(data.substr(6, 4)));
  static const int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (a < 1 || m < 1 || m > 12 || d < 1) return false;
  const int max = (m == 2 && AnoBissexto(a)) ? 29 : kDias[m - 1];
  return d <= max;
}

int64_t DiasDaData(int d, int m, int a) {
  // Days from civil (proleptic Gregorian), shifted so that 0001-01-01 is day 0.
  const int64_t y = a - (m <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 306;
}

std::string FormataData(int d, int m, int a) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d/%02d/%04d", d % 100, m % 100, a % 10000);
  return b;
}

// 05/03/2024 gives 20240305, whose text order is date order; a bad date gives an empty key.
std::string DataParaChave(std::string_view data) {
  int d, m, a;
  if (!LeData(data, d, m, a)) return "";
  return std::string(data.substr(6, 4)) + std::string(data.substr(3, 2)) +
         std::string(data.substr(0, 2));
}

void OrdenaComboDatas(std::vector<std::string>& itens) {
  auto valor = [](const std::string& s) -> int64_t {
    int d, m, a;
    // An unreadable date gets the lowest value and so goes to the end, after the newest-first
    // dates.
    return LeData(s, d, m, a) ? DiasDaData(d, m, a) : INT64_MIN;
  };
  std::stable_sort(itens.begin(), itens.end(), [&](const std::string& x, const std::string& y) {
    return valor(x) > valor(y);
  });
}

void PreencheComboDatas(std::vector<std::string>& itens, const std::vector<std::string>& chaves) {
  std::vector<std::string> ordenadas(chaves);
  std::sort(ordenadas.begin(), ordenadas.end());
  for (const std::string& k : ordenadas) {
    if (k.size() < 8) continue;
    const std::string data = k.substr(6, 2) + "/" + k.substr(4, 2) + "/" + k.substr(0, 4);
    // Only the first 8 characters of a key count: 20240305 becomes 05/03/2024, and two keys of one
    // day give one item.
    if (!ExisteItemCombo(itens, data)) itens.push_back(data);
  }
  OrdenaComboDatas(itens);
}

int SegundosHorario(std::string_view hora) {
  std::string t(hora);
  // Colons are optional: 12:34:56 and 123456 both give 45296. A text that is not a time of day
  // gives -1.
  std::erase(t, ':');
  if (t.size() != 6 || !SoDigitos(t)) return -1;
  const int h = std::stoi(t.substr(0, 2)), m = std::stoi(t.substr(2, 2)), s = std::stoi(t.substr(4, 2));
  if (h > 23 || m > 59 || s > 59) return -1;
  return h * 3600 + m * 60 + s;
}
