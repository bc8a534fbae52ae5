/*
 * Scrambles and unscrambles the password field in place: a first byte 0x41 becomes 0x82, then
 * 0xDC; a second 0x41 becomes 0x00.
 */
#include "module_config/senha_empresa.h"

void decifra_senha(std::span<uint8_t> campo) {
  uint8_t anterior = 0;
  for (uint8_t& b : campo) {
    // Kept before overwriting, because the next byte chains on it.
    const uint8_t guardado = b;
    b = static_cast<uint8_t>(static_cast<uint8_t>((guardado ^ anterior) - kSenhaEmpresaSoma) ^
                             kSenhaEmpresaXor);
    anterior = guardado;
  }
}

void CifraSenhaEmpresa(std::span<uint8_t> campo) {
  uint8_t anterior = 0;
  for (uint8_t& b : campo) {
    b = static_cast<uint8_t>(static_cast<uint8_t>((b ^ kSenhaEmpresaXor) + kSenhaEmpresaSoma) ^
                             anterior);
    anterior = b;
  }
}
