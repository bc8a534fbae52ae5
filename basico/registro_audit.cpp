#include "basico/registro_audit.h"

#include <cstring>

void EmbaralhaAudit(std::span<uint8_t> dados, const char hora[kTamHoraAudit]) {
  uint8_t anterior = kSementeAudit;
  for (size_t i = 0; i < dados.size(); ++i) {
    uint8_t chave = static_cast<uint8_t>(hora[i % kTamHoraAudit]);
    uint8_t c = static_cast<uint8_t>(((dados[i] ^ kMascaraAudit) ^ chave ^ anterior) + kSomaAudit);
    dados[i] = c;
    anterior = c;
  }
}

void DesembaralhaAudit(std::span<uint8_t> dados, const char hora[kTamHoraAudit]) {
  uint8_t anterior = kSementeAudit;
  for (size_t i = 0; i < dados.size(); ++i) {
    uint8_t chave = static_cast<uint8_t>(hora[i % kTamHoraAudit]);
    uint8_t c = dados[i];
    dados[i] = static_cast<uint8_t>((static_cast<uint8_t>(c - kSomaAudit) ^ chave ^ anterior) ^
                                    kMascaraAudit);
    anterior = c;
  }
}

namespace {

bool Digito(uint8_t c) { return c >= '0' && c <= '9'; }

void Preenche(std::span<uint8_t> d, size_t inicio, size_t n, uint8_t c) {
  std::memset(d.data() + inicio, c, n);
}

// The discretionary data of a track (after expiry and service code) can hold the card's
// verification values; none of it is kept, up to the first character that cannot belong
// to it.
void MascaraDigitos(std::span<uint8_t> d, size_t de) {
  for (size_t k = de; k < d.size() && Digito(d[k]); ++k) d[k] = '*';
}

// Track 2: the card number ends 4 digits before '=' (its last four stay visible); after
// '=' come the expiry (4) and the service code (3), then the discretionary data.
void MascaraTrilha2(std::span<uint8_t> d) {
  const size_t n = d.size();
  for (size_t i = 10; i + 14 < n; ++i) {
    if (d[i] != '=') continue;
    bool digitos = true;
    for (size_t k = i - 10; k <= i - 5; ++k) digitos = digitos && Digito(d[k]);
    if (!digitos) continue;
    Preenche(d, i - 10, 6, '*');
    Preenche(d, i + 8, 6, '*');
    MascaraDigitos(d, i + 14);
    return;
  }
}

// Track 1: "B<card>^<name>^<expiry>...". The card number before the first '^', then the
// middle of the name between the two '^'.
void MascaraTrilha1(std::span<uint8_t> d) {
  const size_t n = d.size();
  size_t i = 10;
  for (; i + 14 < n; ++i) {
    if (d[i] != '^') continue;
    bool ok = true;
    for (size_t k = i - 6; k < i; ++k) ok = ok && (Digito(d[k]) || d[k] == ' ');
    if (ok) break;
  }
  if (i + 14 >= n) return;
  Preenche(d, i - 10, 6, '*');
  for (size_t j = i + 1; j + 14 < n; ++j) {
    if (d[j] != '^') continue;
    const size_t c = j - i - 1;
    // Starts after the first '^' and ends at or before the second one (both within n).
    Preenche(d, j - 3 * (c / 4), c / 2, 'n');
    MascaraDigitos(d, j + 8);
    return;
  }
}

}  // namespace

void MascaraAudit(uint8_t tipo, std::span<uint8_t> dados,
                  std::span<const FaixaMascaraAudit> faixas) {
  for (const FaixaMascaraAudit& f : faixas) {
    if (f.tamanho == 0) continue;
    if (static_cast<size_t>(f.deslocamento) + f.tamanho > dados.size()) continue;
    Preenche(dados, f.deslocamento, f.tamanho, '*');
  }
  if (tipo != '3') return;
  MascaraTrilha2(dados);
  MascaraTrilha1(dados);
}

bool HoraAuditValida(const char hora[kTamHoraAudit]) {
  auto dois = [&](size_t p, int max) {
    if (!Digito(static_cast<uint8_t>(hora[p])) || !Digito(static_cast<uint8_t>(hora[p + 1])))
      return false;
    return (hora[p] - '0') * 10 + (hora[p + 1] - '0') <= max;
  };
  return hora[2] == ':' && hora[5] == ':' && dois(0, 23) && dois(3, 59) && dois(6, 60);
}
