// BlocoCancelamento: the cancelled sale's data that the 0410 answer needs. 56 bytes
// (ContextoModulo::blocoCancelamento), NUL-terminated texts at fixed offsets, the rest
// zero. Written by the cancellation handlers (dados_pedido_host.h), carried by the
// pending entry, read back by the host answer handler and the receipts.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "txlog/registro_log.h"

inline constexpr CampoLog kBlocoCancTaxa{0, 16};                 // sale's fee, <= 15 chars
inline constexpr CampoLog kBlocoCancCodigoProcessamento{16, 7};  // sale's processing code
inline constexpr CampoLog kBlocoCancMmdd{23, 5};                 // MMDD the sale was found under
inline constexpr CampoLog kBlocoCancNsu{28, 7};                  // sale's NSU

// The text of `campo` up to its NUL (empty when the block is too short to hold it).
std::string TextoBlocoCancelamento(std::span<const uint8_t> bloco, CampoLog campo);
