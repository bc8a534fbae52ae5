// The transaction-log record and the first record of a log file: the one definition of
// these bytes for the whole system. The module writes them, the terminal manager's
// transaction lists and the report programs read them.
//
// A log file is a `CabecalhoLog` (record 0) followed by `RegistroLog` records; record n
// starts at byte n x 214. Every field is at a fixed offset; texts are ASCII ended by a
// NUL inside their width, every other byte is zero. The record is only ever handled as
// 214 raw bytes: never write a C++ struct to disk.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr size_t kTamRegistroLog = 214;

// One field of the record: its offset and its width in bytes.
struct CampoLog {
  uint16_t offset;
  uint16_t largura;
};

// Layout of `RegistroLog`. Text fields keep room for their NUL inside the width, except
// the two marked "no terminator".
inline constexpr CampoLog kCampoTerminal{0, 9};            // terminal code, 8 chars
inline constexpr CampoLog kCampoSufixoTerminal{9, 3};      // header bytes 12-14, no terminator
inline constexpr CampoLog kCampoNsu{12, 7};                // NSU, 6 digits
inline constexpr CampoLog kCampoNsuHost{19, 10};           // host reference, at most 9 chars
inline constexpr CampoLog kCampoEstado{29, 1};             // state byte (EstadoLog)
inline constexpr CampoLog kCampoCodigoFuncao{30, 1};       // request's function code; 1 sign-on
inline constexpr CampoLog kCampoCodigoProcessamento{31, 7};  // 6 digits
inline constexpr CampoLog kCampoCodigoResposta{38, 7};     // 2 chars; bytes 41-44 zero
inline constexpr CampoLog kCampoDataTransacao{45, 5};      // MMDD
inline constexpr CampoLog kCampoHoraTransacao{50, 7};      // hhmmss
inline constexpr CampoLog kCampoCartao{57, 36};            // card number text
inline constexpr CampoLog kCampoCartaoEmbaralhado{57, 20};  // the part stored scrambled
inline constexpr CampoLog kCampoTaxaServico{93, 19};       // field 82
inline constexpr CampoLog kCampoValor{112, 13};            // amount in cents
inline constexpr CampoLog kCampoValidade{125, 5};          // card expiry YYMM
inline constexpr CampoLog kCampoParcelas{130, 3};          // 2 digits
inline constexpr CampoLog kCampoCodigoAutorizacao{133, 7};  // 6 chars
inline constexpr CampoLog kCampoRede{140, 1};              // network number byte
inline constexpr CampoLog kCampoDataLancamento{141, 5};    // settlement MMDD (field 15)
inline constexpr CampoLog kCampoSequenciaPdv{146, 1};      // request header byte 15
inline constexpr CampoLog kCampoDocumentoCancelado{147, 10};  // cancelled transaction's ref.
inline constexpr CampoLog kCampoCodigoCampo32{157, 12};    // first 4 chars of the card data
inline constexpr CampoLog kCampoEstabelecimento{169, 16};  // 15 chars
inline constexpr CampoLog kCampoEmpresa{185, 9};           // company code, 8 chars
inline constexpr CampoLog kCampoModoEntrada{194, 3};       // "021"/"011", no terminator
inline constexpr CampoLog kCampoFlag{209, 1};              // always 0

// Fields that only the modules of other networks write (this module leaves them zero);
// the report programs read them. Several overlap fields above: the layout is the
// writing network's. Widths here are what a reader takes at most (no room for a NUL).
inline constexpr CampoLog kCampoMarcaBandeira{9, 1};       // '#': brand code follows
inline constexpr CampoLog kCampoCodigoBandeira{10, 2};     // brand code, 16-bit LE
inline constexpr CampoLog kCampoResposta125{38, 3};        // network 125: 3 chars
inline constexpr CampoLog kCampoChip125{41, 1};            // network 125: 1 = chip read
inline constexpr CampoLog kCampoCartaoEstendido{57, 46};   // card text as read (cheques, CPF)
inline constexpr CampoLog kCampoDocumentoPessoa{58, 14};   // network 107: CPF/CNPJ after 'F'/'J'
inline constexpr CampoLog kCampoValorParcial{77, 12};      // networks 103, 192: cents
inline constexpr CampoLog kCampoValorSaque{80, 46};        // network 5: withdrawal, cents
inline constexpr CampoLog kCampoTextoAutorizacao{82, 46};  // network 1, function 116
inline constexpr CampoLog kCampoTaxaEmbarque{93, 46};      // boarding fee, cents
inline constexpr CampoLog kCampoProdutoFidelidade{103, 9};  // network 163: product code
inline constexpr CampoLog kCampoIndicador1{125, 1};
inline constexpr CampoLog kCampoIndicador2{126, 1};        // network 107: 'F' card in clear
inline constexpr CampoLog kCampoPrazoLiberado{166, 1};     // network 4: '1' old records
inline constexpr CampoLog kCampoLayoutData{196, 1};        // 1, 2 or 4: other date layout
inline constexpr CampoLog kCampoComplemento{197, 2};       // extension record, 16-bit LE
inline constexpr CampoLog kCampoResultado22{210, 2};       // function 22 result, 2 chars

// Network 21 keeps its day files under the extension "bsl", with 592-byte records (its
// header is record 0 as well). Of that layout only what the terminal manager's
// transaction lists read is known here: state, terminal, NSU, host reference and function
// code lie where a 214-byte record has them; these lie elsewhere.
constexpr size_t kTamRegistroLogBsl = 592;
inline constexpr CampoLog kCampoBslDia{45, 2};    // the date is DDMM: day first,
inline constexpr CampoLog kCampoBslMes{47, 2};    // then month
inline constexpr CampoLog kCampoBslCodigoAutorizacao{137, 7};
inline constexpr CampoLog kCampoBslRede{144, 1};
inline constexpr CampoLog kCampoBslEmpresa{189, 9};

// Network number of this module, written into byte 140 of every record it logs.
constexpr uint8_t kRedeHipercard = 51;

// State byte (offset 29).
enum EstadoLog : uint8_t {
  kEstadoEnviadoHost = 1,        // sent to the host, waiting
  kEstadoAprovado = 2,           // approved, waiting for the terminal's outcome
  kEstadoFinalizado = 4,         // confirmed or declined
  kEstadoTimeoutHost = 5,        // host answer timed out
  kEstadoDesfeito = 6,           // undone or interrupted
  kEstadoEfetuadoAdm = 132,      // settled by the administrator
  kEstadoCanceladoAdm = 134,     // cancelled by the administrator
  kEstadoVendaCancelada = 135,   // a sale whose cancellation the host approved
};

// One record held in memory: exactly 214 bytes, zeroed at construction.
class RegistroLog {
 public:
  RegistroLog() { bytes_.fill(0); }
  explicit RegistroLog(std::span<const uint8_t, kTamRegistroLog> b) {
    std::copy(b.begin(), b.end(), bytes_.begin());
  }

  std::span<uint8_t, kTamRegistroLog> Bytes() { return bytes_; }
  std::span<const uint8_t, kTamRegistroLog> Bytes() const { return bytes_; }
  void Limpa() { bytes_.fill(0); }

  // The bytes of one field, e.g. as a destination of GravaLog's stamps.
  std::span<uint8_t> Campo(CampoLog c) { return std::span(bytes_).subspan(c.offset, c.largura); }
  std::span<const uint8_t> Campo(CampoLog c) const {
    return std::span(bytes_).subspan(c.offset, c.largura);
  }

  // Text of a field: its bytes up to the first NUL, at most the width.
  std::string Texto(CampoLog c) const;
  // Writes `texto` cut to width - 1 and zero-fills the rest of the field.
  void DefineTexto(CampoLog c, std::string_view texto);
  // Writes `texto` cut to the width, without terminator; the rest of the field is zeroed.
  void CopiaTexto(CampoLog c, std::string_view texto);

  uint8_t Byte(CampoLog c) const { return bytes_[c.offset]; }
  void DefineByte(CampoLog c, uint8_t v) { bytes_[c.offset] = v; }

  uint8_t Estado() const { return Byte(kCampoEstado); }
  uint8_t Rede() const { return Byte(kCampoRede); }

  bool operator==(const RegistroLog&) const = default;

 private:
  std::array<uint8_t, kTamRegistroLog> bytes_;
};

// `CabecalhoLog`, record 0 of every log file: "dd/mm/aa", NUL, "0200", NUL, zeros.
inline constexpr char kVersaoLog[] = "0200";
inline constexpr size_t kOffVersaoLog = 9;

// Builds the header of the log file of a day (year with century).
std::array<uint8_t, kTamRegistroLog> MontaCabecalhoLog(int ano, int mes, int dia);

// True when the bytes hold a header readers accept: the version's first three
// characters "020" at bytes 9-11. Fewer than 12 bytes never qualify.
bool CabecalhoLogValido(std::span<const uint8_t> registro);
