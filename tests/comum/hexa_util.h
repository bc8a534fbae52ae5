// Bytes shown as upper-case hexadecimal, for comparing with fixed texts in tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string Hexa(const uint8_t* p, size_t n) {
  static const char kDigitos[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigitos[p[i] >> 4];
    s += kDigitos[p[i] & 15];
  }
  return s;
}
inline std::string Hexa(const std::vector<uint8_t>& v) { return Hexa(v.data(), v.size()); }
