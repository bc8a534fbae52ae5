// The fake module process of the terminal-manager tests (aux_modulo_falso): its journal
// holds every request it read, each as a u32 little-endian length and its bytes.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The requests journaled so far, in order; a record cut short at the end is left out.
inline std::vector<std::string> PedidosDiarioModulo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::string> pedidos;
  for (size_t pos = 0; pos + 4 <= s.size();) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(s[pos + i])) << (8 * i);
    if (n > s.size() - pos - 4) break;
    pedidos.push_back(s.substr(pos + 4, n));
    pos += 4 + n;
  }
  return pedidos;
}
