/*
 * Hides card data in an audit record's bytes, scrambles them in place and undoes the scramble for
 * readers. Masking must come before scrambling, because it looks for readable characters. Each
 * scrambled byte feeds the next, so a record is undone from its first byte with the same time
 * text. Nothing is kept between calls.
 */
#include "basico/registro_audit.h"

#include <cstring>

#include "basico/mascara_cartao.h"
#include "basico/mascara_trilhas.h"

void EmbaralhaAudit(std::span<uint8_t> dados, const char hora[kTamHoraAudit]) {
  uint8_t anterior = kSementeAudit;
  for (size_t i = 0; i < dados.size(); ++i) {
    uint8_t chave = static_cast<uint8_t>(hora[i % kTamHoraAudit]);
    // First byte 'A' with an hour starting in '1': 0x41 ^ 0xA7 = 0xE6, ^ 0x31 = 0xD7, ^ 0x5A =
    // 0x8D, + 0x3D = 0xCA.
    uint8_t c = static_cast<uint8_t>(((dados[i] ^ kMascaraAudit) ^ chave ^ anterior) + kSomaAudit);
    dados[i] = c;
    anterior = c;
  }
}

void DesembaralhaAudit(std::span<uint8_t> dados, const char hora[kTamHoraAudit]) {
  uint8_t anterior = kSementeAudit;
  for (size_t i = 0; i < dados.size(); ++i) {
    uint8_t chave = static_cast<uint8_t>(hora[i % kTamHoraAudit]);
    // Saved before the overwrite: the chain runs on scrambled bytes, not restored ones.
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

}  // namespace

void MascaraAudit(uint8_t tipo, std::span<uint8_t> dados,
                  std::span<const FaixaMascaraAudit> faixas) {
  for (const FaixaMascaraAudit& f : faixas) {
    if (f.tamanho == 0) continue;
    if (static_cast<size_t>(f.deslocamento) + f.tamanho > dados.size()) continue;
    Preenche(dados, f.deslocamento, f.tamanho, '*');
  }
  // The ranges are already '*' when the track search runs.
  if (tipo != '3') return;
  MascaraTrilhas(dados);
}

size_t FimJanelasAudit(uint8_t tipo) {
  constexpr size_t kTamCabecalhoMensagem = 30;
  switch (tipo) {
    case '1':
    case '5':
      return kTamCabecalhoMensagem;
    case '3':
    case '4':
      return 0;
    default:
      return kJanelasEmTudo;
  }
}

bool HoraAuditValida(const char hora[kTamHoraAudit]) {
  auto dois = [&](size_t p, int max) {
    if (!Digito(static_cast<uint8_t>(hora[p])) || !Digito(static_cast<uint8_t>(hora[p + 1])))
      return false;
    return (hora[p] - '0') * 10 + (hora[p + 1] - '0') <= max;
  };
  // Seconds go up to 60, which tm_sec can hold in a leap second.
  return hora[2] == ':' && hora[5] == ':' && dois(0, 23) && dois(3, 59) && dois(6, 60);
}
