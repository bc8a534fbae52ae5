// Our own codecs and small routines (the mbed TLS ones are in cripto_mbedtls.cpp).
#include "basico/cripto.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

// ---- CRC-16 ---------------------------------------------------------------------------

namespace {

constexpr std::array<uint16_t, 256> TabelaCrc16() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i << 8;
    for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
    t[i] = static_cast<uint16_t>(c);
  }
  return t;
}
constexpr auto kTabelaCrc16 = TabelaCrc16();

}  // namespace

uint16_t CalculaCrc16(const void* dados, size_t n) {
  const auto* p = static_cast<const uint8_t*>(dados);
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ kTabelaCrc16[((crc >> 8) ^ p[i]) & 0xFF]);
  }
  return crc;
}

// ---- Base64 decoder ---------------------------------------------------------------------
// Strict on purpose: the texts come from terminals and from key files, and a lenient
// decoder would let two different texts stand for one digest or key.

namespace {

constexpr int kNaoBase64 = -1;

constexpr std::array<int8_t, 256> TabelaBase64() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = kNaoBase64;
  const char* alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(alfabeto[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kTabelaBase64 = TabelaBase64();

int ValorBase64(char c) { return kTabelaBase64[static_cast<uint8_t>(c)]; }

}  // namespace

int DecodificaBase64(uint8_t* dados, size_t capacidade, std::string_view texto) {
  const size_t n = texto.size();
  if (n % 4 != 0) return -1;
  if (n == 0) return 0;
  if (n / 4 * 3 > static_cast<size_t>(INT_MAX)) return -1;

  // First pass: validate everything and count, so that a refusal writes nothing.
  size_t enchimento = 0;
  if (texto[n - 1] == '=') enchimento = texto[n - 2] == '=' ? 2 : 1;
  for (size_t i = 0; i < n - enchimento; ++i) {
    if (ValorBase64(texto[i]) < 0) return -1;  // also an "=" before the end
  }
  const size_t total = n / 4 * 3 - enchimento;
  if (total > capacidade || dados == nullptr) return -1;

  size_t saida = 0;
  for (size_t g = 0; g < n; g += 4) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = texto[g + k];
      v = (v << 6) | static_cast<uint32_t>(c == '=' ? 0 : ValorBase64(c));
    }
    const size_t bytes = g + 4 == n ? 3 - enchimento : 3;
    for (size_t k = 0; k < bytes; ++k) dados[saida++] = static_cast<uint8_t>(v >> (16 - 8 * k));
  }
  return static_cast<int>(saida);
}

int DecodificaBase64(uint8_t* dados, size_t capacidade, const char* texto) {
  if (texto == nullptr) return -1;
  return DecodificaBase64(dados, capacidade, std::string_view(texto));
}

// ---- Hex -------------------------------------------------------------------------------

namespace {

uint8_t ValorHexa(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0;
}

}  // namespace

int HexaParaBytes(uint8_t* bytes, std::string_view texto, size_t n) {
  if (n > texto.size() / 2) return -1;
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>(ValorHexa(texto[2 * i]) << 4 | ValorHexa(texto[2 * i + 1]));
  }
  return 0;
}

void BytesParaHexa(char* texto, const void* dados, size_t n) {
  static constexpr char kDigitos[] = "0123456789ABCDEF";
  const auto* p = static_cast<const uint8_t*>(dados);
  for (size_t i = 0; i < n; ++i) {
    texto[2 * i] = kDigitos[p[i] >> 4];
    texto[2 * i + 1] = kDigitos[p[i] & 0x0F];
  }
}

