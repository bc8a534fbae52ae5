// Card data inside terminal messages: the enciphered card field ("CripZelto:") and the
// audit copy of a message, which never shows card data in clear. The enciphered field
// is not opened yet: such fields go on as they came.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The company's card-data key state, copied from its open-company entry (156 bytes:
// loaded flag, masked key, last-block area). Opaque to the intake.
using EstadoChaveCartaoCopia = std::array<uint8_t, 156>;

// Replaces an enciphered card field of the current-header message in `msg` by the plain
// one; true when the message changed. Today: false, the message stays as it came.
bool AbreCampoCartaoCifrado(std::vector<uint8_t>& msg, EstadoChaveCartaoCopia& chave);

// Masks the audit writer's copy of a terminal message in place: every data byte (after
// the 30-byte header) but the field separators (NUL) becomes '*'.
void MascaraAuditPdv(std::span<uint8_t> copia);
