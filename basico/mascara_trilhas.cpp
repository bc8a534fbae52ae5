#include "basico/mascara_trilhas.h"

#include <algorithm>
#include <cstddef>

namespace {

bool Digito(uint8_t c) { return c >= '0' && c <= '9'; }

void Preenche(std::span<uint8_t> b, size_t de, size_t ate, uint8_t c) {  // [de, ate)
  for (size_t k = de; k < std::min(ate, b.size()); ++k) b[k] = c;
}

bool SeisAntes(std::span<const uint8_t> b, size_t i, bool aceitaBranco) {
  if (i < 6) return false;
  for (size_t k = i - 6; k < i; ++k)
    if (!Digito(b[k]) && !(aceitaBranco && b[k] == ' ')) return false;
  return true;
}

// The card number that ends just before `sep`: the digits (and, on track 1, blanks)
// between its first 6 and its last 4, and the fixed window from 10 to 5 before `sep`.
void MascaraNumero(std::span<uint8_t> b, size_t sep, bool aceitaBranco) {
  size_t inicio = sep;
  while (inicio > 0 && (Digito(b[inicio - 1]) || (aceitaBranco && b[inicio - 1] == ' '))) --inicio;
  for (size_t k = inicio + 6; k + 4 < sep; ++k)
    if (Digito(b[k])) b[k] = '*';
  if (sep >= 10) Preenche(b, sep - 10, sep - 4, '*');
}

// After the separator: 4 of expiry and 3 of service code stay; the 6 after them get
// `marca`, and the discretionary digits after those get '*'.
void MascaraDiscricionario(std::span<uint8_t> b, size_t sep, uint8_t marca) {
  const size_t de = sep + 8;
  Preenche(b, de, de + 6, marca);
  for (size_t k = de + 6; k < b.size() && Digito(b[k]); ++k) b[k] = '*';
}

}  // namespace

void MascaraTrilhas(std::span<uint8_t> b) {
  const size_t n = b.size();
  for (size_t i = 0; i < n; ++i) {
    if (b[i] == '=' && SeisAntes(b, i, false)) {
      MascaraNumero(b, i, false);
      MascaraDiscricionario(b, i, '*');
    } else if (b[i] == '^' && SeisAntes(b, i, true)) {
      MascaraNumero(b, i, true);
      const auto fim = std::find(b.begin() + static_cast<std::ptrdiff_t>(i) + 1, b.end(), '^');
      if (fim == b.end()) continue;
      const size_t j = static_cast<size_t>(fim - b.begin());
      const size_t c = j - i - 1;
      Preenche(b, j - 3 * (c / 4), j - 3 * (c / 4) + c / 2, 'n');
      MascaraDiscricionario(b, j, '@');
      i = j;
    }
  }
}
