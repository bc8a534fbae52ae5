/*
 * Cuts one field's text out of the block, clamped to the block's end; a field without a NUL yields
 * its full width.
 */
#include "hipercard_module/host/bloco_cancelamento.h"

#include <algorithm>

std::string TextoBlocoCancelamento(std::span<const uint8_t> bloco, CampoLog campo) {
  if (campo.offset >= bloco.size()) return {};
  const auto parte =
      bloco.subspan(campo.offset, std::min<size_t>(campo.largura, bloco.size() - campo.offset));
  const auto fim = std::find(parte.begin(), parte.end(), uint8_t{0});
  return std::string(parte.begin(), fim);
}
