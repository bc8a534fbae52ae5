// The frame files between the module and the host, seen from the host's side.
//
// The module writes each message as "<PrefixoTx><4 digits>" (module 51: "T-1f0007" in
// \zelto\tmp\), after writing it under a "tmp." name, and reads any "<PrefixoRx>????".
// The host takes only final names (four digits after the prefix), reads and deletes
// them; it writes every answer under its own "<PrefixoRx>tmp.<n>" name (never four
// characters after the prefix, so the module cannot see it) and renames it to a free
// "<PrefixoRx><4 digits>" without replacing an answer the module has not read yet.
//
// A frame: byte 0 type (bit 7: scrambled payload; 0x7F: the peer wants scrambled
// payloads), bytes 1-8 identifier, then the payload.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "basico/os2/vigia.h"

namespace simhost {

inline constexpr size_t kCabecalhoQuadro = 9;
// Far above the module's 2,048-byte messages; larger files are refused unread.
inline constexpr size_t kMaximoQuadro = 65536;

class LinkQuadros {
 public:
  // Builds the prefixes for `modulo` and resolves the frame directory under ZELTO_ROOT
  // (created when missing). False when the directory cannot be had. With
  // `moduloRespostas` (not 0) the answers get the names that module reads instead, where
  // the module does not look: a test then hands them over itself.
  bool Inicializa(unsigned modulo, unsigned moduloRespostas, std::string& erro);

  const std::string& Diretorio() const { return dir_; }
  const std::string& PrefixoTx() const { return prefixoTx_; }
  const std::string& PrefixoRx() const { return prefixoRx_; }

  // Sleeps until one of the module's frames lands or `ms` passes (the whole `ms` when the
  // directory cannot be watched); a signal cuts it short. Events of frames already
  // present are dropped first by DescartaAvisos, before the look that takes them.
  void EsperaQuadro(uint32_t ms) { (void)vigia_.Espera(ms); }
  void DescartaAvisos() { vigia_.Descarta(); }

  // Names (without directory) of the module's finished frames now present, oldest
  // number first as the directory search sorts them.
  std::vector<std::string> QuadrosDoModulo() const;

  // Reads a frame and deletes its file (also when it cannot be read, as the module does
  // with its own). False with `erro` when it could not be read or is too large.
  bool LeEApaga(const std::string& nome, std::vector<uint8_t>& quadro, std::string& erro) const;

  // Writes a frame under a temporary name, then renames it into place. `nome` receives
  // the final name. False with `erro` on failure (nothing is left behind).
  bool GravaQuadro(const std::vector<uint8_t>& quadro, std::string& nome, std::string& erro);

 private:
  std::string dir_;  // Linux path of \zelto\tmp, without trailing '/'
  std::string prefixoTx_, prefixoRx_;
  unsigned contadorRx_ = 0;   // next answer number, 0000..9999
  unsigned contadorTmp_ = 0;  // next temporary-name number
  VigiaDiretorio vigia_;      // wakes the loop when the module's frame lands
};

}  // namespace simhost
