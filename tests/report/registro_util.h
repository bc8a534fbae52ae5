// Log records for the report tests, field by field.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "txlog/registro_log.h"

// Writes `texto` at `offset` (no terminator added beyond the record's zeros).
inline void Poe(RegistroLog& r, size_t offset, std::string_view texto) {
  for (size_t i = 0; i < texto.size() && offset + i < kTamRegistroLog; ++i)
    r.Bytes()[offset + i] = static_cast<uint8_t>(texto[i]);
}

// A plausible record: terminal, company, NSU, time, amount, state, function, network.
inline RegistroLog RegistroTeste(int rede = 51, int funcao = 48, int estado = 4,
                                 std::string_view cartao = "6062820000000003") {
  RegistroLog r;
  Poe(r, 0, "PDV00001");
  Poe(r, 12, "010001");
  Poe(r, 19, "123456");
  r.DefineByte(kCampoEstado, static_cast<uint8_t>(estado));
  r.DefineByte(kCampoCodigoFuncao, static_cast<uint8_t>(funcao));
  Poe(r, 31, "003000");
  Poe(r, 38, "00");
  Poe(r, 50, "093015");
  Poe(r, 57, cartao);
  Poe(r, 112, "0000000010500");
  Poe(r, 133, "A1B2C3");
  r.DefineByte(kCampoRede, static_cast<uint8_t>(rede));
  Poe(r, 169, "123456789012345");
  Poe(r, 185, "LOJA0001");
  Poe(r, 194, "021");
  return r;
}
