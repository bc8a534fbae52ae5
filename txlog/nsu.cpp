/*
 * Converts between a record number with its day and the six-digit text, using arithmetic alone.
 */
#include "txlog/nsu.h"

#include <cstdio>

namespace {

bool SeisDigitos(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int Prefixo(std::string_view nsu) { return (nsu[0] - '0') * 10 + (nsu[1] - '0'); }

}  // namespace

int GeraNsu(uint32_t n, int dia, std::string& nsu) {
  if (dia < 1 || dia > 31 || n > kMaiorRegistroComNsu) return 1;
  const uint32_t k = n / 10000;
  // Day 5, record 12345: k is 1, the prefix 36 and the text "362345".
  const uint32_t prefixo = k <= 2 ? static_cast<uint32_t>(dia) + 31 * k : k + 91;
  if (prefixo >= 100) return 1;
  char texto[8];
  std::snprintf(texto, sizeof texto, "%02u%04u", prefixo, n % 10000);
  nsu.assign(texto, 6);
  return 0;
}

int32_t NumeroRegistroNsu(std::string_view nsu) {
  if (!SeisDigitos(nsu)) return -1;
  const int p = Prefixo(nsu);
  // Undoes the prefix: 36 gives k = 1, so "362345" is record 12345 again.
  const int k = p < 32 ? 0 : p <= 62 ? 1 : p <= 93 ? 2 : p - 91;
  int resto = 0;
  for (size_t i = 2; i < 6; ++i) resto = resto * 10 + (nsu[i] - '0');
  return k * 10000 + resto;
}

int DiaDoNsu(std::string_view nsu) {
  if (!SeisDigitos(nsu)) return 0;
  const int p = Prefixo(nsu);
  if (p < 1 || p > 93) return 0;
  // Prefixes 5, 36 and 67 all give day 5.
  return (p - 1) % 31 + 1;
}
