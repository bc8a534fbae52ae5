// Our owner-password library. Parameter A (or C) steers it: "ST" + two characters makes
// that the status; "NADA" makes it write nothing at all; anything else succeeds ("00")
// with 64 bytes 'K'... (security key) or "SENHA12345" (client password).
#include <cstring>
#include <string>

#include "standins/plugins/diario_plugin.h"

using plugin_teste::Anota;
using plugin_teste::Hexa;

namespace {

bool Comanda(const char* p, size_t n, char status[2]) {
  if (std::strncmp(p, "NADA", 4) == 0) return false;
  if (n >= 4 && p[0] == 'S' && p[1] == 'T') {
    status[0] = p[2];
    status[1] = p[3];
    return false;
  }
  status[0] = status[1] = '0';
  return true;
}

}  // namespace

extern "C" void CVObtemChaveSeguranca(uint8_t resultado[64], const char a[40], const char b[32],
                                      char status[2]) {
  Anota("senha", "CVObtemChaveSeguranca a=" + Hexa(a, 40) + " b=" + Hexa(b, 32));
  if (Comanda(a, 40, status)) std::memset(resultado, 'K', 64);
}

extern "C" void CVObtemSenhaCliente(uint8_t* resultado, const char c[20], const char d[68],
                                    const char b[32], char status[2]) {
  Anota("senha", "CVObtemSenhaCliente c=" + Hexa(c, 20) + " d=" + Hexa(d, 68) + " b=" + Hexa(b, 32));
  if (Comanda(c, 20, status)) std::memcpy(resultado, "SENHA12345", 10);
}
