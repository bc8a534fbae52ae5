// What our plug-ins received, appended as one line per call to
// $ZELTO_ROOT/tmp/plugin_<name>.diario: the entry's name, then each argument as
// "<label>=<hex>" (tests read it back to see what the terminal manager handed over).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace plugin_teste {

inline std::string Hexa(const void* p, size_t n) {
  static const char k[] = "0123456789ABCDEF";
  std::string s;
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    s += k[b[i] >> 4];
    s += k[b[i] & 15];
  }
  return s;
}

inline void Anota(const char* plugin, const std::string& linha) {
  const char* raiz = std::getenv("ZELTO_ROOT");
  const std::string nome = std::string(raiz != nullptr ? raiz : "/zelto") + "/tmp/plugin_" + plugin + ".diario";
  if (FILE* f = std::fopen(nome.c_str(), "a")) {
    std::fprintf(f, "%s\n", linha.c_str());
    std::fclose(f);
  }
}

}  // namespace plugin_teste
