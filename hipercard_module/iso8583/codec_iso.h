// ISO 8583 codec of the module: builds host messages one element at a time and splits
// received ones into their elements. Nothing here is module-wide: the message under
// construction (`MensagemIso`) and the parse result (`MensagemRecebidaIso`) are objects
// the caller owns, over buffers the caller owns. Callers still serialise their own use
// of one object.
//
// Message text: MTI (4 characters), primary bitmap (16 upper-case hexadecimal
// characters), the secondary bitmap (16 more) when field 1's bit is set, then the
// elements in field-number order, each laid out by its DicionarioIso entry.
//
// Bit order: field f is bit 7 - ((f - 1) mod 8) of bitmap byte (f - 1) / 8; the most
// significant bit of byte 0 is field 1, which announces the secondary bitmap.
//
// The parser reads what the host sends: it never reads outside the text it is given
// and refuses, with a `FalhaIso`, anything whose lengths do not add up.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "hipercard_module/iso8583/dicionario_iso.h"

// Requests are built in, and host frames carry at most, this many bytes.
constexpr size_t kTamMaxMsgIso = 2048;
constexpr size_t kTamMtiIso = 4;
constexpr size_t kTamBitmapIso = 8;              // bytes of one bitmap
constexpr size_t kTamTextoBitmapIso = 16;        // its hexadecimal characters
constexpr size_t kInicioCamposIso = kTamMtiIso + kTamTextoBitmapIso;  // 20

// Results of FormataCampoIso and of the message-under-construction calls. The builder
// stops at the first non-zero one and maps it to the terminal's reply.
constexpr int kIsoOk = 0;
constexpr int kErroIsoCampoIndefinido = 3;  // no such dictionary index
constexpr int kErroIsoCaracteres = 5;       // a character the content kind refuses
constexpr int kErroIsoTamanho = 6;          // too long for the element, or no room left
constexpr int kErroIsoTrilha = 10;          // track data without '=' and expiry

// Card data the last track element (content kind z) carried, for the RegistroLog being
// built: the card number is what comes before '=', the expiry the four characters after
// it ("" when they are "0000", which skips the expiry check).
struct DadosTrilhaIso {
  bool presente = false;   // set by a track element encoded since Inicia
  char cartao[20] = {};    // at most 19 characters, NUL-terminated
  char validade[5] = {};   // YYMM, NUL-terminated, or empty
};

// A message under construction in a caller-owned output buffer (2,048 bytes for
// requests). Invariant: Tamanho() <= the buffer's size; the next element is written at
// Tamanho(), which is both the write position and the running length.
class MensagemIso {
 public:
  explicit MensagemIso(std::span<char> buffer) : buf_(buffer) {}

  // Starts a message: the MTI (exactly 4 characters) and 16 characters reserved for the
  // primary bitmap; clears the bitmap, the secondary-bitmap flag and the track data.
  // The processing code is left as it is. Tamanho() becomes 20. kErroIsoTamanho (and
  // nothing written) when the MTI is not 4 characters or the buffer holds fewer than 20.
  [[nodiscard]] int Inicia(std::string_view mti);

  // Reserves 16 more characters for the secondary bitmap, sets the flag and field 1's
  // bit. Only right after Inicia (the secondary bitmap follows the primary one):
  // kErroIsoTamanho otherwise, or when the buffer has no room. Once reserved, further
  // calls change nothing and give kIsoOk.
  [[nodiscard]] int ReservaBitmapSecundario();
  bool BitmapSecundario() const { return secundario_; }

  // Bits of the bitmap being built (numbers outside 1-128 are ignored / false).
  void MarcaCampo(int campo);
  void DesmarcaCampo(int campo);
  bool CampoMarcado(int campo) const;
  std::span<const uint8_t, 16> Bitmap() const { return bitmap_; }

  size_t Tamanho() const { return tamanho_; }
  size_t Capacidade() const { return buf_.size(); }
  // The message so far. Writable so the log writer can stamp NSU, date and time into
  // the placeholders the builder recorded (positions from Tamanho() before each field).
  std::span<char> Texto() { return buf_.first(tamanho_); }
  std::span<const char> Texto() const { return std::span<const char>(buf_).first(tamanho_); }

  // Processing code of the definition being built (at most 6 characters).
  void DefineCodigoProcessamento(std::string_view codigo);
  std::string_view CodigoProcessamento() const { return codigoProcessamento_.data(); }

  const DadosTrilhaIso& Trilha() const { return trilha_; }

 private:
  friend int FormataCampoIso(MensagemIso& msg, std::string_view valor, size_t indice);
  friend int MontaBitmap(MensagemIso& msg);
  // Room for n characters at the write position, or null.
  char* Espaco(size_t n);

  std::span<char> buf_;
  size_t tamanho_ = 0;
  std::array<uint8_t, 16> bitmap_{};
  bool secundario_ = false;
  std::array<char, 7> codigoProcessamento_{};
  DadosTrilhaIso trilha_;
};

// `FormataCampoIso`: appends the element whose dictionary index is `indice` with the
// value `valor` (characters, or the raw bytes of a binary element) at the write
// position; the caller has already set the element's bit. Returns kIsoOk or:
//   kErroIsoCampoIndefinido: indice >= 128;
//   kErroIsoCaracteres: a character the content kind does not allow (n: digits, '+',
//     '-'; a: letters and blank; an: those plus digits, '+', '-'), console line
//     "DADOS INCONSISTENTES";
//   kErroIsoTamanho: longer than the element's maximum (binary: maximum / 8 x 2
//     hexadecimal characters), an LLVAR value above 99 characters, or no room left in
//     the output buffer, console line "TAMANHO ERRADO";
//   track data (z): kErroIsoTrilha when the copy (without a leading ';', up to '?', EOT
//     or the end) has no '=' or fewer than 4 characters after it;
//     kErroIsoTamanho when the copy is longer than the maximum or the card number
//     before '=' longer than 19. On success the card number and expiry go to Trilha().
// Layouts: fixed numeric and binary '0' fill, value right-aligned; fixed a/an/ans
// blank fill, left-aligned; fixed track '0' fill, left-aligned; LLVAR/LLLVAR the
// value's length (binary: its hexadecimal characters) in 2/3 digits, then the value.
// A binary or track element of a date/time length kind writes nothing and gives kIsoOk.
// On any error nothing is written. Console lines never show the value of a card-data
// element (fields 2, 14, 35, 36, 45, 52, 53).
[[nodiscard]] int FormataCampoIso(MensagemIso& msg, std::string_view valor, size_t indice);
[[nodiscard]] int FormataCampoIso(MensagemIso& msg, std::span<const uint8_t> valor, size_t indice);

// `MontaBitmap`: writes the bitmap as upper-case hexadecimal at offset 4: 16
// characters, or 32 with the secondary bitmap. kErroIsoTamanho when Inicia has not run.
[[nodiscard]] int MontaBitmap(MensagemIso& msg);

// ---- Received messages ------------------------------------------------------------------

// Why a received message was refused. Every refusal drops the whole message.
enum class FalhaIso : uint8_t {
  kNenhuma = 0,
  kMensagemCurta,            // fewer than 20 characters (MTI and primary bitmap)
  kBitmapSecundarioAusente,  // field 1 announced, fewer than 36 characters
  kPrefixoIncompleto,        // a length prefix runs past the end of the text
  kPrefixoNaoNumerico,       // a length prefix holds something other than '0'-'9'
  kCampoAcimaMaximo,         // a length prefix above the element's maximum
  kCampoAlemDoFim,           // an element runs past the end of the text
  kHexaImpar,                // a variable binary element of an odd character count
};

// The parse of one received message. It points into the caller's text, which must stay
// alive and unchanged while the fields are used; nothing is copied or terminated.
class MensagemRecebidaIso {
 public:
  std::string_view Texto() const { return texto_; }
  // The 4 MTI characters; empty until LeCabecalhoIso has accepted the text.
  std::string_view Mti() const { return cabecalho_ ? texto_.substr(0, kTamMtiIso) : std::string_view(); }
  bool BitmapSecundario() const { return tamBitmap_ == 16; }
  // 8 or 16 bytes (none before LeCabecalhoIso).
  std::span<const uint8_t> Bitmap() const { return std::span(bitmap_).first(tamBitmap_); }
  // Bit of `campo` in the bitmap read (fields 65-128 only with a secondary bitmap).
  bool CampoNoBitmap(int campo) const;

  // After a successful SeparaCamposIso: the field was announced and located. Field 1
  // (the secondary bitmap) and field 65 are present with no characters.
  bool Presente(int campo) const;
  // Position of the value in Texto() and its character count; 0 when absent.
  size_t Posicao(int campo) const;
  size_t Tamanho(int campo) const;
  // The value's characters (empty when absent).
  std::string_view Campo(int campo) const;

  // Characters after the last located element (trailing bytes are not an error).
  size_t BytesRestantes() const { return restantes_; }
  // The field whose location failed in the last SeparaCamposIso, 0 for none.
  int CampoFalho() const { return campoFalho_; }

 private:
  friend FalhaIso LeCabecalhoIso(std::string_view texto, MensagemRecebidaIso& msg);
  friend FalhaIso SeparaCamposIso(MensagemRecebidaIso& msg);
  // `SeparaCampoIso`: locates one element at `leitura` and moves past it.
  FalhaIso SeparaCampoIso(int campo, size_t& leitura);
  // Position and length of a field; meaningful only while its bit in presentes_ is set.
  struct Campo_ {
    size_t posicao;
    size_t tamanho;
  };
  void Localiza(int campo, size_t posicao, size_t tamanho);
  void Limpa();
  void LimpaCampos();

  std::string_view texto_;
  bool cabecalho_ = false;
  std::array<uint8_t, 16> bitmap_{};
  size_t tamBitmap_ = 0;
  std::array<uint8_t, 16> presentes_{};  // located fields, bitmap order
  std::array<Campo_, kCamposIso> campos_{};
  size_t restantes_ = 0;
  int campoFalho_ = 0;
};

// Reads the MTI and the bitmap(s) of `texto`, clears every field and counts the bytes
// left (length - 4 - 2 x bitmap bytes). Bitmap characters that are not hexadecimal
// digits convert by the ConverteHexaBytes rule. kMensagemCurta, kBitmapSecundarioAusente.
[[nodiscard]] FalhaIso LeCabecalhoIso(std::string_view texto, MensagemRecebidaIso& msg);

// `SeparaCamposIso`: locates every element the bitmap announces, in field order, from
// the end of the bitmaps, never past the end of the text. On a refusal no field is
// present and CampoFalho() names the field that failed. The caller shows
// "CAMPO INDEFINIDO" and drops the message. kMensagemCurta when no header was read.
[[nodiscard]] FalhaIso SeparaCamposIso(MensagemRecebidaIso& msg);

// LeCabecalhoIso, then SeparaCamposIso.
[[nodiscard]] FalhaIso SeparaMensagemIso(std::string_view texto, MensagemRecebidaIso& msg);

// ---- Converters -------------------------------------------------------------------------

// `ConverteHexaBytes`: two characters per byte, first the high half. 'A'-'F' stand for
// 10-15; any other character gives its low four bits (digits convert; lower-case
// letters do not). An odd count makes the last byte's low half 0xF. Returns the number
// of bytes written, (count + 1) / 2, or -1 (nothing written) when `bytes` is smaller.
int ConverteHexaBytes(std::string_view texto, std::span<uint8_t> bytes);

// `ConverteBytesHexa`: each byte as two upper-case characters; no terminator. Returns
// 2 x count, or -1 (nothing written) when `texto` is smaller.
int ConverteBytesHexa(std::span<const uint8_t> bytes, std::span<char> texto);

// `ConverteHexaValor`: the first 8 characters (fewer when the text is shorter) by the
// same character rule, the first pair the most significant byte.
uint32_t ConverteHexaValor(std::string_view texto);

// `ValorDecimal`: the low four bits of each character as a decimal digit, the last the
// units. Digits are not checked (the parser checks them first); wraps modulo 2^32.
uint32_t ValorDecimal(std::string_view texto);

// `RemoveControles`: drops the bytes below 32 from the first n bytes of `texto`,
// moving the rest up, and NUL-fills the bytes freed. Returns the new count.
size_t RemoveControles(char* texto, size_t n);
