// The system's two reversible byte scramblers: one for the 20-byte card field of every
// log record (scrambled on every write to the log and the mirror log, unscrambled on
// every read, also by the report programs), one for host frame payloads when the
// communication process asks for scrambled frames. Both work in place and keep the
// length.
//
// The constants below are part of the stored format: every program that writes or
// reads these bytes uses exactly these values. Changing one makes every existing log
// unreadable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// Card-field scrambler.
inline constexpr uint8_t kEmbCartaoXor = 0x5A;    // X1
inline constexpr uint8_t kEmbCartaoSoma = 0x3D;   // Y1
inline constexpr uint8_t kEmbCartaoPasso = 3;     // K1, step modulus of the swap
// M0..M9: the marker that replaces the first digit; consecutive lower-case letters.
inline constexpr uint8_t kEmbCartaoMarca0 = 'k';  // 'k' .. 't'

// Host-payload scrambler.
inline constexpr uint8_t kEmbHostXor = 0xA7;      // X2
inline constexpr uint8_t kEmbHostSoma = 0x1B;     // Y2
inline constexpr uint8_t kEmbHostPasso = 5;       // K2

// Length of the card field of a log record.
inline constexpr size_t kTamCampoCartao = 20;

// True when the byte is one of the ten markers (the field is stored scrambled).
bool MarcaCampoCartao(uint8_t b);

// Scrambles a plain card field in place. A field whose first byte is not '0'-'9'
// (empty, already scrambled, not a card) is left alone, so scrambling twice is harmless.
void CifraCampoCartao(std::span<uint8_t> campo);

// Undoes CifraCampoCartao in place. A field whose first byte is not a marker is plain
// already and is left alone.
void DecifraCampoCartao(std::span<uint8_t> campo);

// Scrambles / unscrambles a host frame payload in place (any length, 0 included).
void CifraMsgHost(std::span<uint8_t> dados);
void DecifraMsgHost(std::span<uint8_t> dados);
