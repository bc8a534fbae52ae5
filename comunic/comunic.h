// comunic.cnf: the communication configuration that the suite's configurator writes and
// that both services, the configuration program, its communication library and the report
// read. Only the format lives here (no state of any program), so every reader takes the
// file the same way.
//
// Layout (all 16-bit fields little-endian):
//   offset 0   u16 header, always 312
//   offset 2   records of 130 bytes back to back: record k starts at 2 + 130 k
// Each record begins with its u16 type; the fields below are record offsets. Texts are
// NUL-terminated within their width; a text that fills its width has no terminator and
// is taken whole.
//   type 0: 2 link identifier; 4 link kind (0: the module takes a host address)
//   type 1: 2 network number; 4 link identifier (a type-0 record); 32 host address text
//   type 2: 2 network number; 4 link value (251: not configured)
//   type 3: 2 terminal interface mode; 4 request path (51); 55 reply path (51);
//           106 .901 administrative replies scrambled when 0
//   type 5: 2 store number (5)
//   type 7: 2 not 0: read the Tecban network's version
// Several records of one type may exist; readers apply them in file order, so a later
// record overwrites what an earlier one set.
//
// A file is accepted only when it holds the header 312 and, past the header, a whole
// number of records (a file of exactly 2 bytes has none). At most kMaxBytesComunic bytes
// are read; what lies beyond is not looked at.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kArquivoComunic = "\\zelto\\config\\comunic.cnf";

constexpr uint16_t kCabecalhoComunic = 312;
constexpr size_t kTamCabecalhoComunic = 2;
constexpr size_t kTamRegistroComunic = 130;
// The read block of the services: the header and 518 records.
constexpr size_t kMaxBytesComunic = 67342;

// Record types and field offsets.
enum : uint16_t {
  kComunicLink = 0,
  kComunicHostRede = 1,
  kComunicRede = 2,
  kComunicInterface = 3,
  kComunicLoja = 5,
  kComunicTecban = 7,
};
constexpr size_t kOffLinkId = 2, kOffLinkTipo = 4;                           // type 0
constexpr size_t kOffHostRede = 2, kOffHostLink = 4, kOffHostEndereco = 32;  // type 1
constexpr size_t kLargHostEndereco = kTamRegistroComunic - kOffHostEndereco;
constexpr size_t kOffRedeNumero = 2, kOffRedeValor = 4;  // type 2
// The value of a type-2 record whose network no module serves.
constexpr uint16_t kRedeNaoConfiguradaComunic = 251;
constexpr size_t kOffModoInterface = 2, kOffPathRequisicao = 4, kOffPathResposta = 55,
                 kOffEmbaralhaAdm = 106;  // type 3
constexpr size_t kLargPathInterface = 51;
constexpr size_t kOffNumeroLoja = 2, kLargNumeroLoja = 5;  // type 5
constexpr size_t kOffVersaoTecban = 2;  // type 7

// One record, copied out of the file.
struct RegistroComunic {
  std::array<uint8_t, kTamRegistroComunic> bytes{};

  uint16_t Tipo() const { return Palavra(0); }
  // The u16 at a record offset; offsets past the record are a fault of the caller's
  // code and stop the process.
  uint16_t Palavra(size_t deslocamento) const;
  // The text at a record offset: up to its NUL or to `largura` bytes, never past the
  // record.
  std::string Texto(size_t deslocamento, size_t largura) const;
};

enum class ResultadoComunic {
  Ok,
  NaoAbriu,     // the file cannot be opened for reading
  ErroLeitura,  // the read failed
  Malformado,   // wrong header, or a length that is not 2 + a multiple of 130
};

// Splits a file image into records. Malformado for an image shorter than the header, of
// a length that is not 2 + k * 130, or with another header; `registros` is then empty.
// Only the first kMaxBytesComunic bytes of `imagem` are considered.
ResultadoComunic DecodificaComunic(std::span<const uint8_t> imagem,
                                   std::vector<RegistroComunic>& registros);

// Reads and splits the file (read-only, at most kMaxBytesComunic bytes).
ResultadoComunic LeArquivoComunic(std::string_view nome, std::vector<RegistroComunic>& registros);

// The fields of the types the services read.
struct LinkComunic {  // type 0
  uint16_t id;
  uint16_t tipo;
};
struct HostRedeComunic {  // type 1
  uint16_t rede;
  uint16_t link;
  std::string endereco;
};
struct RedeComunic {  // type 2
  uint16_t rede;
  uint16_t valor;
};
struct InterfaceComunic {  // type 3
  uint16_t modo;           // 0 TCP/IP, 1 files, 2 other files
  std::string requisicao;  // request directory and file name prefix, as written
  std::string resposta;    // reply path; only its directory is used
  bool embaralhaAdm901;    // the word at 106 is 0
};
LinkComunic LeLinkComunic(const RegistroComunic& r);
HostRedeComunic LeHostRedeComunic(const RegistroComunic& r);
RedeComunic LeRedeComunic(const RegistroComunic& r);
InterfaceComunic LeInterfaceComunic(const RegistroComunic& r);
bool LeVersaoTecbanComunic(const RegistroComunic& r);  // the word at 2 is not 0

// Splits a path at its last '/' or '\' that is not its first character: the directory
// before it, the name from it on (separator included). Without such a separator the
// directory is empty and the name is the whole path. "C:\pdv\req" -> "C:\pdv", "\req".
void SeparaCaminhoComunic(std::string_view caminho, std::string& diretorio, std::string& nome);

// Builds a record field by field, for the configurator's stand-in and for tests.
class MontaRegistroComunic {
 public:
  explicit MontaRegistroComunic(uint16_t tipo);
  MontaRegistroComunic& Palavra(size_t deslocamento, uint16_t valor);
  // Copies the text cut to `largura` bytes; a NUL follows when there is room.
  MontaRegistroComunic& Texto(size_t deslocamento, size_t largura, std::string_view texto);
  const RegistroComunic& Registro() const { return r_; }

 private:
  RegistroComunic r_;
};

// The header followed by the records, as the file holds them.
std::vector<uint8_t> ImagemComunic(std::span<const RegistroComunic> registros);
