// Our external routing library: the full entry answers module 77 (300, a number no
// network table holds, for a card text beginning "9999"), the hash entry 78.
#include <cstring>

#include "standins/plugins/diario_plugin.h"

using plugin_teste::Anota;
using plugin_teste::Hexa;

extern "C" int Roteia(int um, int modulo, const char* cartao, const uint8_t* msg, int tam) {
  Anota("roteamento", "Roteia um=" + std::to_string(um) + " modulo=" + std::to_string(modulo) +
                          " cartao=" + std::string(cartao != nullptr ? cartao : "") +
                          " msg=" + (msg != nullptr && tam > 0 ? Hexa(msg, static_cast<size_t>(tam)) : ""));
  return cartao != nullptr && std::strncmp(cartao, "9999", 4) == 0 ? 300 : 77;
}

extern "C" int RoteiaHash(int um, int modulo, const uint8_t digest[16]) {
  Anota("roteamento", "RoteiaHash um=" + std::to_string(um) + " modulo=" + std::to_string(modulo) +
                          " digest=" + Hexa(digest, 16));
  return 78;
}
