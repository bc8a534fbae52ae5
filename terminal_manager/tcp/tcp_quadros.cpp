#include "terminal_manager/tcp/tcp_quadros.h"

#include <algorithm>
#include <cstring>

size_t TamCabecalhoTransporte(int32_t tipoPorta, std::span<const uint8_t> corpo) {
  if (tipoPorta != kPortaMegaNac) return kTamCabecalhoNac;
  // An enveloped message behind a short header: the marker stands right after the
  // 5-byte header and the inner length word.
  constexpr size_t pos = kTamCabecalhoNac + kTamPalavraTamanho;
  if (corpo.size() >= pos + kMarcaEnvelope.size() &&
      std::memcmp(corpo.data() + pos, kMarcaEnvelope.data(), kMarcaEnvelope.size()) == 0)
    return kTamCabecalhoNac;
  return kTamCabecalhoMegaNac;
}

int RetiraCabecalhoNac(EstadoPortaPdv& estado, std::span<uint8_t> corpo) {
  size_t h = TamCabecalhoTransporte(estado.tipoPorta, corpo);
  if (corpo.size() < h + kTamPalavraTamanho) return -1;
  std::copy_n(corpo.begin(), kTamCabecalhoNac, estado.cabecalhoNac.begin());
  size_t inicio = h + kTamPalavraTamanho;
  size_t n = corpo.size() - inicio;
  std::memmove(corpo.data(), corpo.data() + inicio, n);
  return static_cast<int>(n);
}

int PoeCabecalhoNac(const EstadoPortaPdv& estado, std::vector<uint8_t>& quadro) {
  if (quadro.empty() || quadro.size() > 0xFFFF - kTamCabecalhoNac) return -1;
  const size_t externo = quadro.size() + kTamCabecalhoNac;
  const auto& c = estado.cabecalhoNac;
  // Identifier, then the origin where the destination was and the destination where the
  // origin was.
  const uint8_t acrescimo[kAcrescimoCabecalhoNac] = {
      static_cast<uint8_t>(externo >> 8), static_cast<uint8_t>(externo & 0xFF),
      c[0], c[3], c[4], c[1], c[2]};
  quadro.insert(quadro.begin(), std::begin(acrescimo), std::end(acrescimo));
  return static_cast<int>(quadro.size());
}
