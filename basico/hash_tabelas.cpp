/*
 * Builds the table fingerprint by XORing MD5 digests into a caller's buffer, which ZeraHashTab
 * must clear before the first record and HashTabParaHexa turns into text at the end.
 */
#include "basico/hash_tabelas.h"

#include <cstring>

#include "basico/cripto.h"

namespace {

constexpr size_t kMaxRegistro = 1023;

void AcumulaMd5(const char* p, size_t n, uint8_t destino[kTamMd5]) {
  uint8_t d[kTamMd5];
  ContextoMd5 c;
  MD5Init(&c);
  MD5Update(&c, p, n);
  MD5Final(d, &c);
  for (size_t i = 0; i < kTamMd5; ++i) destino[i] ^= d[i];
}

// Ranges (1-based, inclusive) that change from one terminal's copy of a record to another.
struct Faixa {
  size_t de, ate;
};
constexpr Faixa kFaixasVariaveis[] = {{7, 8}, {63, 126}, {157, 164}};

}  // namespace

void ZeraHashTab(uint8_t hash[kTamHashTab]) { std::memset(hash, 0, kTamHashTab); }

void AcumulaHashTab(int tipo, const char* registro, uint8_t hash[kTamHashTab]) {
  // Since XOR undoes itself, adding the same record twice leaves the fingerprint as if it had
  // never been added.
  if (registro == nullptr) return;
  const size_t n = strnlen(registro, kMaxRegistro);
  AcumulaMd5(registro, n, hash);
  // Positions 61 and 62 hold the kind, so shorter records stop here, before those bytes are read.
  if (tipo != kRegistroTabAplicacao || n < 62 || registro[60] != '0' || registro[61] != '3')
    return;
  char copia[kMaxRegistro];
  std::memcpy(copia, registro, n);
  for (const Faixa& f : kFaixasVariaveis)
    for (size_t p = f.de; p <= f.ate && p <= n; ++p) copia[p - 1] = '0';
  AcumulaMd5(copia, n, hash + kTamMd5);
}

void HashTabParaHexa(char texto[kTamHashTabHexa], const uint8_t hash[kTamHashTab]) {
  BytesParaHexa(texto, hash, kTamHashTab);
  texto[2 * kTamHashTab] = '\0';
}
