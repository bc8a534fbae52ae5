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
// Strict on purpose: the texts come from terminals and from key files, where a space, a
// line break or a misplaced "=" means a damaged text, not something to skip. The unused
// low bits of a padded last group are not checked, as every encoder leaves them zero.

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

// ---- Small routines ------------------------------------------------------------------------

int LeDecimalSinal(std::string_view texto, size_t n) {
  if (n > texto.size()) n = texto.size();
  size_t i = 0;
  bool negativo = false;
  if (n > 0 && texto[0] == '-') {
    negativo = true;
    i = 1;
  }
  // Unsigned arithmetic: the value wraps instead of overflowing a signed int.
  unsigned v = 0;
  for (; i < n; ++i) v = v * 10u + static_cast<unsigned>(static_cast<unsigned char>(texto[i]) - '0');
  if (negativo) v = 0u - v;
  return static_cast<int>(v);
}

int SomaPonderada(const void* dados, size_t n) {
  const auto* p = static_cast<const uint8_t*>(dados);
  int v = 0;
  int r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0;
  for (size_t i = 0; i < n; ++i) {
    v = 3 * p[i] + 53 * r1 + 41 * r2 + 31 * r3 + 23 * r4 + 11 * r5;
    r5 = r4;
    r4 = r3;
    r3 = r2;
    r2 = r1;
    r1 = v & 0xFF;
  }
  return v;
}

namespace {

// Fixed constants of the scramble pair; they hide nothing and only must stay the same
// on both sides.
constexpr uint8_t kEmbC1 = 0x5A;
constexpr uint8_t kEmbC2 = 0xC3;
constexpr uint8_t kEmbC3 = 0x27;
constexpr uint8_t kEmbC4 = 0x91;

}  // namespace

void EmbaralhaTexto(uint8_t* buffer, size_t n) {
  uint8_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>((buffer[i] ^ kEmbC1) + (r ^ kEmbC2) + kEmbC3);
    buffer[i] = c;
    r = static_cast<uint8_t>(c + kEmbC4);
  }
}

void DesembaralhaTexto(uint8_t* buffer, size_t n) {
  uint8_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = buffer[i];
    buffer[i] = static_cast<uint8_t>(static_cast<uint8_t>(c - (r ^ kEmbC2) - kEmbC3) ^ kEmbC1);
    r = static_cast<uint8_t>(c + kEmbC4);
  }
}

// ---- Private heap ---------------------------------------------------------------------------
// The signature checks keep key texts and big numbers here. Its users run one at a time
// (start-up, or under the terminal manager's request lock), but a mutex costs nothing
// and keeps the block table sound if that ever changes.

namespace {

struct HeapPrivado {
  std::mutex trava;
  bool existe = false;
  int usos = 0;
  std::unordered_map<void*, size_t> blocos;  // live block -> its size
};

HeapPrivado& Heap() {
  static HeapPrivado* h = new HeapPrivado;  // never destroyed: usable from exit paths
  return *h;
}

void LiberaBloco(void* bloco, size_t tam) {
  ApagaMemoria(bloco, tam);
  std::free(bloco);
}

// Called with the lock held.
void* NovoBloco(HeapPrivado& h, size_t tam) {
  void* p = std::calloc(1, tam == 0 ? 1 : tam);
  if (p == nullptr) return nullptr;
  try {
    h.blocos.emplace(p, tam);
  } catch (const std::bad_alloc&) {
    std::free(p);
    return nullptr;
  }
  return p;
}

}  // namespace

int IniciaHeapPrivado() {
  HeapPrivado& h = Heap();
  std::lock_guard<std::mutex> g(h.trava);
  if (!h.existe) {
    h.existe = true;
    h.usos = 0;
  }
  ++h.usos;
  return 0;
}

void LiberaHeapPrivado() {
  HeapPrivado& h = Heap();
  std::lock_guard<std::mutex> g(h.trava);
  --h.usos;
  if (h.usos > 0) return;
  for (auto& [bloco, tam] : h.blocos) LiberaBloco(bloco, tam);
  h.blocos.clear();
  h.existe = false;
  h.usos = 0;
}

void* AlocaHeapPrivado(size_t tam) {
  HeapPrivado& h = Heap();
  std::lock_guard<std::mutex> g(h.trava);
  if (!h.existe) return nullptr;
  return NovoBloco(h, tam);
}

void* RealocaHeapPrivado(void* bloco, size_t tam) {
  HeapPrivado& h = Heap();
  std::lock_guard<std::mutex> g(h.trava);
  if (!h.existe) return nullptr;
  if (bloco == nullptr) return NovoBloco(h, tam);
  auto it = h.blocos.find(bloco);
  if (it == h.blocos.end()) return nullptr;
  const size_t antigo = it->second;
  h.blocos.erase(it);
  // A fresh zero-filled block rather than realloc(): the old contents are wiped, never
  // left behind in freed memory.
  void* novo = NovoBloco(h, tam);
  if (novo != nullptr) std::memcpy(novo, bloco, antigo < tam ? antigo : tam);
  LiberaBloco(bloco, antigo);
  return novo;
}

void DesalocaHeapPrivado(void* bloco) {
  if (bloco == nullptr) return;
  HeapPrivado& h = Heap();
  std::lock_guard<std::mutex> g(h.trava);
  auto it = h.blocos.find(bloco);
  if (it == h.blocos.end()) return;
  LiberaBloco(it->first, it->second);
  h.blocos.erase(it);
}
