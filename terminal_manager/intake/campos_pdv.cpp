/*
 * Splits request data at its NULs into views of the message, which must outlive them, and copies
 * single fields out as text.
 */
#include "terminal_manager/intake/campos_pdv.h"

#include <algorithm>

#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"

std::vector<std::span<const uint8_t>> CamposDadosPdv(std::span<const uint8_t> msg) {
  std::vector<std::span<const uint8_t>> campos;
  if (msg.size() < kTamCabecalhoPdv) return campos;
  const size_t tam = std::min<size_t>(wire::LeU16(msg, kPosTamDados), msg.size() - kPosDados);
  const std::span<const uint8_t> dados = msg.subspan(kPosDados, tam);
  size_t pos = 0;
  // "A", NUL, NUL, "B" gives "A", an empty field and "B"; a final NUL adds no field.
  while (pos < dados.size()) {
    size_t fim = pos;
    while (fim < dados.size() && dados[fim] != 0) ++fim;
    campos.push_back(dados.subspan(pos, fim - pos));
    pos = fim + 1;
  }
  return campos;
}

std::string CampoPdv(const std::vector<std::span<const uint8_t>>& campos, size_t n) {
  if (n == 0 || n > campos.size()) return {};
  return {campos[n - 1].begin(), campos[n - 1].end()};
}
