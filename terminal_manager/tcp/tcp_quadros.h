// Frames of the terminal ports.
//
// Main port: u16 little-endian length L (1 to 0x7FFF), then L bytes of `MensagemPdv`.
//
// NAC and MegaNAC ports (`CabecalhoNac`):
//    0  u16 big-endian length of what follows
//    2  transport header: 5 bytes (identifier, 2-byte destination, 2-byte origin) on a NAC
//       port; 21 bytes on a MegaNAC port, unless the message is enveloped ("[Zelto-" right
//       after a 5-byte header and the inner length): then 5 bytes as on a NAC port
//  2+h  u16 little-endian inner length (never compared with anything)
//  4+h  `MensagemPdv`
// Only the first 5 header bytes are kept (`EstadoPortaPdv`); a reply always carries the
// 5-byte header with destination and origin swapped, then the reply frame as sent on the
// main port (its little-endian length included).
//
// Keep-alive (NAC and MegaNAC, service to terminal): 00 05 00 00 00 00 00.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Port type of a listener and of its connections.
constexpr int32_t kPortaPrincipal = 0;
constexpr int32_t kPortaNac = 1;
constexpr int32_t kPortaMegaNac = 2;

// A listener thread's argument: 0 for the main port, port + 0x10000 for a NAC port,
// port + 0x20000 for a MegaNAC port.
constexpr uint32_t ArgumentoEscuta(int32_t tipoPorta, uint16_t porta) {
  return tipoPorta == kPortaPrincipal ? 0u : static_cast<uint32_t>(tipoPorta) << 16 | porta;
}
constexpr int32_t TipoPortaDoArgumento(uint32_t arg) { return static_cast<int32_t>(arg >> 16); }
constexpr uint16_t PortaDoArgumento(uint32_t arg) { return static_cast<uint16_t>(arg & 0xFFFF); }

constexpr size_t kTamCabecalhoNac = 5;        // the header a NAC frame and every reply carry
constexpr size_t kTamCabecalhoMegaNac = 21;
constexpr size_t kTamPalavraTamanho = 2;      // a length word, on every port
constexpr size_t kAcrescimoCabecalhoNac = kTamPalavraTamanho + kTamCabecalhoNac;  // 7
constexpr uint16_t kTamMaxQuadroPdv = 0x7FFF;  // larger (or 0) ends the connection
constexpr size_t kTamMinCorpoPdv = 22;         // shorter bodies are dropped
constexpr std::string_view kMarcaEnvelope = "[Zelto-";
constexpr std::array<uint8_t, 7> kQuadroKeepAliveNac = {0x00, 0x05, 0, 0, 0, 0, 0};

// The port state of a connection: handed to the intake with every message and kept in
// the terminal's session, so that the reply goes out framed for the port it came from.
struct EstadoPortaPdv {
  int32_t tipoPorta = kPortaPrincipal;
  std::array<uint8_t, kTamCabecalhoNac> cabecalhoNac{};  // of the last NAC/MegaNAC frame
};

// Header size of a received NAC/MegaNAC body (what followed the outer length).
size_t TamCabecalhoTransporte(int32_t tipoPorta, std::span<const uint8_t> corpo);

// Unwraps a NAC/MegaNAC body in place: saves its first 5 header bytes in `estado`, moves
// the inner `MensagemPdv` to the start of `corpo` and returns its length (what followed
// the header and the inner length word). -1, with nothing changed, when the body is
// shorter than header + 2 bytes. The port type is taken from `estado`.
[[nodiscard]]
int RetiraCabecalhoNac(EstadoPortaPdv& estado, std::span<uint8_t> corpo);

// Wraps a reply frame (u16 little-endian length + `MensagemPdv`) for a NAC/MegaNAC
// terminal: 7 bytes are put in front of it, the big-endian length (frame + 5) and the
// saved header with its destination and origin swapped. Returns the new size, or -1
// (nothing changed) when the frame is empty or would not fit the 16-bit length.
[[nodiscard]]
int PoeCabecalhoNac(const EstadoPortaPdv& estado, std::vector<uint8_t>& quadro);
