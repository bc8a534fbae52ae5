// The host's own reading and writing of the network's all-text ISO 8583 messages: MTI as
// four ASCII digits, bitmaps as upper-case hexadecimal, binary elements as hexadecimal
// text, variable elements with two or three decimal length digits.
//
// This is deliberately a second, independent implementation of the message set: the
// stand-in is the module's peer, so a fault in the module's codec shows up as a frame the
// host refuses (and journals) instead of being hidden by shared code.
//
// Reading is strict: every announced element must lie inside the bytes held, a length
// prefix must be decimal digits and not above the element's maximum, contents must fit
// the element's kind, and nothing may follow the last element.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simhost {

enum class Tamanho : uint8_t { Fixo, LLVAR, LLLVAR };
enum class Conteudo : uint8_t { Binario, Numerico, Alfanumerico, Qualquer, Trilha };

// One data element of the dictionary.
struct ElementoIso {
  Tamanho tamanho;
  Conteudo conteudo;
  uint16_t maximo;  // characters; bits for binary elements
};

// Dictionary entry of element 1..128.
const ElementoIso& ElementoDicionario(int campo);

// Characters a fixed element occupies in the text (binary: maximo / 8 * 2).
size_t TamanhoFixoTexto(const ElementoIso& e);

// A message: MTI and the text of each present element (without its length prefix).
// Index 0 and 1 are unused (element 1 is the secondary bitmap, derived on writing).
struct MensagemIso {
  std::string mti;
  bool secundario = false;  // read: the message carried a secondary bitmap
  std::array<std::optional<std::string>, 129> campos;

  bool Tem(int c) const { return c >= 2 && c <= 128 && campos[c].has_value(); }
  std::string_view Campo(int c) const {
    return Tem(c) ? std::string_view(*campos[c]) : std::string_view();
  }
};

// Reads `texto`. Empty result string on success, else a short reason (no card data in it).
std::string LeMensagemIso(std::string_view texto, MensagemIso& msg);

// Writes `msg`: the secondary bitmap is added when an element above 64 is present. Fixed
// elements are laid out as the dictionary says (numeric: '0'-filled right-aligned;
// others: blank-filled left-aligned; binary: hex text right-aligned in '0'). A value
// that does not fit its element gives false.
bool MontaMensagemIso(const MensagemIso& msg, std::string& saida);

// Position of element `campo`'s text (prefix included) inside a text written by
// MontaMensagemIso, with its total length; false when the element is not there. Used to
// damage answers on purpose.
bool LocalizaCampoIso(std::string_view texto, int campo, size_t& inicio, size_t& tamanho);

}  // namespace simhost
