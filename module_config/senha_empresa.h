// The company password field of the company file (<company>.cnf), as the suite's main
// configurator stores it: 8 bytes at offset 28, NUL-padded, each byte scrambled with the
// stored byte before it (0 before the first) and the two constants below. The constants
// are values of the file format: the writer, Tesken and the test fixtures share them from
// here (scripts/demo-raiz.sh reads them from this file too).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kPosSenhaEmpresa = 28;
inline constexpr size_t kTamSenhaEmpresa = 8;
// The company file as Tesken reads it: at most this many bytes.
inline constexpr size_t kTamArquivoEmpresa = 689;

inline constexpr uint8_t kSenhaEmpresaSoma = 0x5A;
inline constexpr uint8_t kSenhaEmpresaXor = 0xC3;

// Stored byte s[i], previous stored byte s[i-1]:
//   clear = ((s[i] ^ s[i-1]) - kSenhaEmpresaSoma) ^ kSenhaEmpresaXor   (mod 256)
// In place, first byte to last; the chain follows the stored values.
void decifra_senha(std::span<uint8_t> campo);

// The inverse, for the writers of company files (test fixtures, the demo).
void CifraSenhaEmpresa(std::span<uint8_t> campo);
