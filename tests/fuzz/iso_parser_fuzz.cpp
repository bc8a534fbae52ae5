// libFuzzer target: the ISO 8583 parser on arbitrary bytes, as a host (or anything
// writing frame files) could send them. Besides the sanitizers' checks, an accepted
// parse must describe its text consistently; any inconsistency traps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hipercard_module/iso8583/codec_iso.h"

namespace {

void Confere(bool condicao) {
  if (!condicao) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
  std::string_view texto(reinterpret_cast<const char*>(dados), n);
  MensagemRecebidaIso r;
  FalhaIso f = LeCabecalhoIso(texto, r);
  if (f == FalhaIso::kNenhuma) {
    Confere(r.Mti() == texto.substr(0, kTamMtiIso));
    f = SeparaCamposIso(r);
  }
  if (f != FalhaIso::kNenhuma) {
    for (int c = 1; c <= 128; ++c) Confere(!r.Presente(c) && r.Campo(c).empty());
    return 0;
  }

  // Every element inside the text, in field order, without overlaps; the bytes left
  // make up the rest.
  size_t fim = r.BitmapSecundario() ? 36 : 20;
  Confere(fim <= n);
  for (int c = 2; c <= 128; ++c) {
    Confere(r.Presente(c) == r.CampoNoBitmap(c));
    if (!r.Presente(c)) continue;
    const EntradaDicionarioIso& e = DicionarioIso[c - 1];
    size_t prefixo = DigitosPrefixoIso(e);
    Confere(r.Posicao(c) == fim + prefixo);
    Confere(r.Posicao(c) + r.Tamanho(c) <= n);
    Confere(r.Tamanho(c) <= MaximoCaracteresIso(e));
    std::string_view v = r.Campo(c);
    Confere(v.size() == r.Tamanho(c));
    Confere(v.data() == texto.data() + r.Posicao(c));
    fim = r.Posicao(c) + r.Tamanho(c);
  }
  Confere(fim + r.BytesRestantes() == n);

  // What the host processor does with some fields: read them as numbers and texts.
  volatile uint32_t soma = 0;
  soma = soma + ValorDecimal(r.Campo(11)) + ConverteHexaValor(r.Campo(61));
  (void)soma;
  return 0;
}
