/*
 * Converts network numbers to and from their two-character code. Reading accepts more than writing
 * produces, so a code can change on the way through: "7A" reads as 7 and is written back as "07".
 */
#include "wire/codigo_rede.h"

namespace {

bool CaractereValido(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Needs a character that passed `CaractereValido`; digits sort before letters, so one comparison
// separates them.
int ValorCaractere(uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

char CaractereDeValor(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

}  // namespace

int LeCodigoRede(std::span<const uint8_t> codigo, int& numero) {
  if (codigo.size() < 2 || !CaractereValido(codigo[0]) || !CaractereValido(codigo[1]))
    return 0;
  if (codigo[0] <= '9') {
    numero = codigo[0] - '0';
    if (codigo[1] <= '9') numero = numero * 10 + (codigo[1] - '0');
  } else {
    // "BR" gives 100 + 1 * 36 + 27 = 163.
    numero = 100 + (codigo[0] - 'A') * 36 + ValorCaractere(codigo[1]);
  }
  return 1;
}

int LeCodigoRede(std::string_view codigo, int& numero) {
  return LeCodigoRede(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(codigo.data()), codigo.size()),
      numero);
}

int FormataCodigoRede(int numero, std::span<char, 3> texto) {
  texto[0] = texto[1] = texto[2] = '\0';
  // 1036 would give 'A' + 26, a character past 'Z'.
  if (numero < 0 || numero > kMaxCodigoRede) return 0;
  if (numero < 100) {
    texto[0] = static_cast<char>('0' + numero / 10);
    texto[1] = static_cast<char>('0' + numero % 10);
  } else {
    texto[0] = static_cast<char>('A' + (numero - 100) / 36);
    texto[1] = CaractereDeValor((numero - 100) % 36);
  }
  return 1;
}
