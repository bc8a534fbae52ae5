#include "txlog/embaralha.h"

#include <utility>

namespace {

// Exchanges mirrored pairs b[off] and b[n - off], walking from 1 towards the middle with
// a step taken from the middle byte. Neither byte 0 nor the middle byte ever moves, so
// the step sequence is the same both ways and applying it twice restores the string.
void Troca(std::span<uint8_t> b, uint8_t passo) {
  const size_t n = b.size();
  if (n < 2) return;
  const size_t m = (n - 1) / 2;
  const size_t salto = static_cast<size_t>(b[m] % passo) + 1;
  for (size_t off = 1; off < m; off += salto)
    if (n - off != m) std::swap(b[off], b[n - off]);
}

}  // namespace

bool MarcaCampoCartao(uint8_t b) { return b >= kEmbCartaoMarca0 && b < kEmbCartaoMarca0 + 10; }

void CifraCampoCartao(std::span<uint8_t> f) {
  if (f.empty() || f[0] < '0' || f[0] > '9') return;
  Troca(f, kEmbCartaoPasso);
  const uint8_t k = f[0] & 0x0F;
  f[0] = static_cast<uint8_t>(kEmbCartaoMarca0 + k);
  uint8_t c = k;
  for (size_t i = 1; i < f.size(); ++i) {
    f[i] = static_cast<uint8_t>(((f[i] + (k ^ c) + 1) ^ kEmbCartaoXor) + kEmbCartaoSoma);
    c = f[i];
  }
}

void DecifraCampoCartao(std::span<uint8_t> f) {
  if (f.empty() || !MarcaCampoCartao(f[0])) return;
  const uint8_t k = static_cast<uint8_t>(f[0] - kEmbCartaoMarca0);
  f[0] = static_cast<uint8_t>('0' + k);
  uint8_t c = k;
  for (size_t i = 1; i < f.size(); ++i) {
    const uint8_t t = f[i];
    f[i] = static_cast<uint8_t>((static_cast<uint8_t>(t - kEmbCartaoSoma) ^ kEmbCartaoXor) -
                                (k ^ c) - 1);
    c = t;
  }
  Troca(f, kEmbCartaoPasso);
}

void CifraMsgHost(std::span<uint8_t> b) {
  uint8_t c = 0;
  for (uint8_t& x : b) {
    c = static_cast<uint8_t>(c ^ static_cast<uint8_t>((x ^ kEmbHostXor) + kEmbHostSoma));
    x = c;
  }
  Troca(b, kEmbHostPasso);
}

void DecifraMsgHost(std::span<uint8_t> b) {
  Troca(b, kEmbHostPasso);
  uint8_t c = 0;
  for (uint8_t& x : b) {
    const uint8_t t = x;
    x = static_cast<uint8_t>(static_cast<uint8_t>((c ^ t) - kEmbHostSoma) ^ kEmbHostXor);
    c = t;
  }
}
