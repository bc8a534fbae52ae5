// The library's editor of COMUNIC.cnf, on the layout and reader of comunic/comunic.h. The
// library touches three kinds of record and keeps every other byte of the file as it was:
//   type 0 (link):      2 link number, 4 link kind (0: the link takes a host address)
//   type 1 (host):      2 network, 4 link number, 32 host address (NUL-ended text)
//   type 2 (network):   2 network, 4 module that serves it (251: not configured)
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comunic/comunic.h"

namespace trevalin {

inline constexpr size_t kTamRegistro = kTamRegistroComunic;
// The services read at most kMaxBytesComunic bytes; the library keeps no file it could
// not keep whole.
inline constexpr size_t kOffEndereco = kOffHostEndereco;
// One byte of the field is kept for the NUL.
inline constexpr size_t kLargEndereco = kLargHostEndereco - 1;

// What the dialog edits.
struct ConfigRede {
  std::string endereco;      // host address of the network (type 1), CP1252
  uint16_t link = 1;         // its link number (type 1 at 4)
  bool temLink = false;      // a type-0 record of that link exists
  uint16_t tipoLink = 0;     // its kind
  bool moduloAtende = false; // the type-2 record of the module's network names the module
};

class ArquivoComunic {
 public:
  // Reads the file at a Linux path. A missing file is an empty configuration; a file
  // that is not header + whole records, or too big, is refused (nullopt).
  static std::optional<ArquivoComunic> Le(const std::string& caminho);

  ConfigRede Config(int rede, int modulo) const;
  // Changes the records of `rede` and `modulo` (appending those that are missing; a
  // missing link record gets kind 0) and leaves the others alone.
  void Aplica(int rede, int modulo, const ConfigRede& c);
  // The header and the records, as the file holds them.
  std::string Imagem() const;
  size_t Registros() const { return bytes_.size() / kTamRegistro; }

 private:
  uint16_t Palavra(size_t registro, size_t off) const;
  void DefinePalavra(size_t registro, size_t off, uint16_t v);
  std::optional<size_t> Acha(uint16_t tipo, uint16_t numero) const;
  size_t Novo(uint16_t tipo, uint16_t numero);
  std::vector<uint8_t> bytes_;  // the records, without the header
};

// The file the caller named: its directory and its name looked up without case, so
// "COMUNIC.cnf" finds the services' "comunic.cnf".
std::string CaminhoArquivo(const std::string& arquivo);

// Writes the whole file through a temporary file renamed over it.
bool GravaArquivo(const std::string& caminho, const ArquivoComunic& a);

// The description PegaConfigComunic hands out (CP1252, lines ended by "\n").
std::string Descricao(const ArquivoComunic& a, int rede, int modulo);

}  // namespace trevalin
