// Card data inside terminal messages: the enciphered card field ("CripZelto:") that the
// intake opens before anything else reads the message, and the audit copy of a message,
// which never shows card data in clear.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "basico/os2/os2.h"

namespace lanvek {
class TabEmpresasAbertas;
}

// The company's card-data key state, copied from its open-company entry for each
// message (layout in companies/chave_cartao_empresa.h). Opaque to the intake.
using EstadoChaveCartaoCopia = std::array<uint8_t, 156>;

// `AbreCampoCartaoCifrado`: when the field at the card-field offset of the current-header
// message in `msg` is "CripZelto:" (any case) and a hex text, and the company's key opens
// it, the plain card number replaces the field, the rest of the message moves up and the
// data length goes down: true. Without a key in `chave` the company's access-key file is
// read first (installing its key in the company's entry, under `mtxEmpresas`). Anything
// else (no such field, no key, a text that does not decipher to digits): false, the
// message as it came. A negative offset names no field.
bool AbreCampoCartaoCifrado(std::vector<uint8_t>& msg, EstadoChaveCartaoCopia& chave,
                            lanvek::TabEmpresasAbertas& empresas, HMTX mtxEmpresas);

// `MascaraAuditPdv`: masks the audit writer's copy of a whole received message in place,
// before any cut (a cut could hide a track's '='): the card field and the whole-masked
// field of the function code, the field at the card-field offset whatever the code,
// "CSEG:" values in any field, and every track's card digits between the first 6 and the
// last 4 and its discretionary data. A message the intake cannot read (shorter than a
// header, or a data length that is not what arrived, in either header form) has every
// run of 13 or more digits masked instead (MascaraNaoInterpretada).
void MascaraAuditPdv(std::span<uint8_t> copia);

// `MascaraCartaoAudit`: a card field (or a card text) in place: its first 6 characters
// stay, the rest become '*'; a second card after 0x04 keeps its first 6 too.
void MascaraCartaoAudit(std::span<uint8_t> campo);
