// Bytes both ends of the queue tests build: the test and its helper process
// (aux_fila_processo) each check what the other wrote.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline uint32_t Proximo(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

inline void PoeU16(std::string& s, size_t pos, unsigned v) {
  s[pos] = static_cast<char>(v & 0xFF);
  s[pos + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Self-checking message of one writer: word 0x0102, writer, sequence, size (32-bit
// little-endian each), then bytes derived from them.
inline std::string MensagemEscritor(uint32_t escritor, uint32_t seq, size_t tam) {
  std::string m(tam, '\0');
  m[0] = 0x02;
  m[1] = 0x01;
  for (int i = 0; i < 4; ++i) {
    m[2 + i] = static_cast<char>((escritor >> (8 * i)) & 0xFF);
    m[6 + i] = static_cast<char>((seq >> (8 * i)) & 0xFF);
    m[10 + i] = static_cast<char>((tam >> (8 * i)) & 0xFF);
  }
  uint32_t x = escritor * 7919u + seq * 104729u + 1u;
  for (size_t i = 14; i < tam; ++i) m[i] = static_cast<char>(Proximo(x) & 0xFF);
  return m;
}
