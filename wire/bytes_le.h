// Little-endian fields of the terminal message format, read and written byte by byte so
// that nothing depends on the host's layout or alignment (the 0x400 header keeps a 16-bit
// field at an odd offset). Callers check the bytes they hold first; a position outside the
// span here is a fault in our own code and stops the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

namespace wire {

inline void ExigeBytes(size_t tamanho, size_t pos, size_t largura) {
  if (pos > tamanho || largura > tamanho - pos) std::abort();
}

inline uint16_t LeU16(std::span<const uint8_t> b, size_t pos) {
  ExigeBytes(b.size(), pos, 2);
  return static_cast<uint16_t>(b[pos] | (b[pos + 1] << 8));
}

inline void GravaU16(std::span<uint8_t> b, size_t pos, uint16_t v) {
  ExigeBytes(b.size(), pos, 2);
  b[pos] = static_cast<uint8_t>(v & 0xFF);
  b[pos + 1] = static_cast<uint8_t>(v >> 8);
}

inline int16_t LeI16(std::span<const uint8_t> b, size_t pos) {
  return static_cast<int16_t>(LeU16(b, pos));
}

inline void GravaI16(std::span<uint8_t> b, size_t pos, int16_t v) {
  GravaU16(b, pos, static_cast<uint16_t>(v));
}

// The bytes of a text, for the routines that take data as bytes.
inline std::span<const uint8_t> ComoBytes(std::string_view texto) {
  return {reinterpret_cast<const uint8_t*>(texto.data()), texto.size()};
}

}  // namespace wire
