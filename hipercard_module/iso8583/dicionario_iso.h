// The field dictionary of the host's ISO 8583:1987 dialect: one constant entry per data
// element, 1 to 128, in field-number order (the entry of field f is DicionarioIso[f - 1]).
//
// The host speaks an all-text form: MTI as four ASCII digits, bitmaps and binary elements
// as upper-case ASCII hexadecimal, length prefixes of variable elements as ASCII decimal
// digits. The entry fixes how many characters an element occupies:
//   fixed (and the date/time kinds 4-7): `maximo` characters, or for binary
//     maximo / 8 x 2 hexadecimal characters (integer division: field 65 takes none);
//   LLVAR / LLLVAR: 2 / 3 decimal digits, then that many characters (hexadecimal
//     characters for binary).
// The table is read-only data; nothing here keeps state.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Length kind of an element.
enum TipoTamanhoIso : uint8_t {
  kTamanhoFixo = 1,
  kTamanhoLlvar = 2,         // two length digits, then the value
  kTamanhoLllvar = 3,        // three length digits, then the value
  kTamanhoDataMMDD = 4,      // fixed; kinds 4 to 7 only say what the element holds
  kTamanhoHora = 5,          // fixed hhmmss
  kTamanhoDataHora = 6,      // fixed MMDDhhmmss
  kTamanhoDataAAMM = 7,      // fixed YYMM
};

// Content kind of an element.
enum TipoConteudoIso : uint16_t {
  kConteudoBinario = 1,      // b: maximum in bits, travels as hexadecimal
  kConteudoNumerico = 2,     // n
  kConteudoLetras = 3,       // a: letters and blanks (no entry uses it)
  kConteudoAlfanumerico = 4, // an
  kConteudoQualquer = 5,     // ans
  kConteudoTrilha = 6,       // z: track data
};

struct EntradaDicionarioIso {
  uint8_t campo;        // 1 to 128
  uint8_t tipoTamanho;  // TipoTamanhoIso
  uint16_t tipoConteudo;  // TipoConteudoIso
  uint16_t maximo;      // characters; bits for binary
};

constexpr size_t kCamposIso = 128;

namespace detalhe_iso {

// Runs of equal entries, as the dialect is documented.
struct FaixaDicionarioIso {
  uint8_t primeiro, ultimo;
  uint8_t tipoTamanho;
  uint16_t tipoConteudo;
  uint16_t maximo;
};

inline constexpr FaixaDicionarioIso kFaixas[] = {
    {1, 1, kTamanhoFixo, kConteudoBinario, 64},
    {2, 2, kTamanhoLlvar, kConteudoNumerico, 19},
    {3, 3, kTamanhoFixo, kConteudoNumerico, 6},
    {4, 6, kTamanhoFixo, kConteudoNumerico, 12},
    {7, 7, kTamanhoDataHora, kConteudoNumerico, 10},
    {8, 10, kTamanhoFixo, kConteudoNumerico, 8},
    {11, 11, kTamanhoFixo, kConteudoNumerico, 6},
    {12, 12, kTamanhoHora, kConteudoNumerico, 6},
    {13, 13, kTamanhoDataMMDD, kConteudoNumerico, 4},
    {14, 14, kTamanhoDataAAMM, kConteudoNumerico, 4},
    {15, 17, kTamanhoDataMMDD, kConteudoNumerico, 4},
    {18, 18, kTamanhoFixo, kConteudoNumerico, 4},
    {19, 24, kTamanhoFixo, kConteudoNumerico, 3},
    {25, 26, kTamanhoFixo, kConteudoNumerico, 2},
    {27, 27, kTamanhoFixo, kConteudoNumerico, 1},
    {28, 31, kTamanhoFixo, kConteudoAlfanumerico, 9},
    {32, 33, kTamanhoLlvar, kConteudoNumerico, 11},
    {34, 34, kTamanhoLlvar, kConteudoQualquer, 28},
    {35, 35, kTamanhoLlvar, kConteudoTrilha, 37},
    {36, 36, kTamanhoLllvar, kConteudoTrilha, 104},
    {37, 37, kTamanhoFixo, kConteudoAlfanumerico, 12},
    {38, 38, kTamanhoFixo, kConteudoAlfanumerico, 6},
    {39, 39, kTamanhoFixo, kConteudoAlfanumerico, 2},
    {40, 40, kTamanhoFixo, kConteudoAlfanumerico, 3},
    {41, 41, kTamanhoFixo, kConteudoQualquer, 8},
    {42, 42, kTamanhoFixo, kConteudoQualquer, 15},
    {43, 43, kTamanhoFixo, kConteudoQualquer, 40},
    {44, 44, kTamanhoLlvar, kConteudoQualquer, 25},
    {45, 45, kTamanhoLlvar, kConteudoQualquer, 76},
    {46, 48, kTamanhoLllvar, kConteudoQualquer, 999},
    {49, 51, kTamanhoFixo, kConteudoNumerico, 3},
    {52, 52, kTamanhoFixo, kConteudoBinario, 64},
    {53, 53, kTamanhoFixo, kConteudoNumerico, 16},
    {54, 54, kTamanhoLlvar, kConteudoQualquer, 120},
    {55, 60, kTamanhoLllvar, kConteudoQualquer, 999},
    {61, 61, kTamanhoLllvar, kConteudoBinario, 32},
    {62, 63, kTamanhoLllvar, kConteudoQualquer, 999},
    {64, 64, kTamanhoFixo, kConteudoBinario, 64},
    {65, 65, kTamanhoFixo, kConteudoBinario, 1},
    {66, 66, kTamanhoFixo, kConteudoNumerico, 1},
    {67, 67, kTamanhoFixo, kConteudoNumerico, 2},
    {68, 70, kTamanhoFixo, kConteudoNumerico, 3},
    {71, 72, kTamanhoFixo, kConteudoNumerico, 4},
    {73, 73, kTamanhoFixo, kConteudoNumerico, 6},
    {74, 81, kTamanhoFixo, kConteudoNumerico, 10},
    {82, 85, kTamanhoFixo, kConteudoNumerico, 12},
    {86, 89, kTamanhoFixo, kConteudoNumerico, 16},
    {90, 90, kTamanhoFixo, kConteudoNumerico, 42},
    {91, 91, kTamanhoFixo, kConteudoAlfanumerico, 1},
    {92, 92, kTamanhoFixo, kConteudoAlfanumerico, 2},
    {93, 93, kTamanhoFixo, kConteudoAlfanumerico, 5},
    {94, 94, kTamanhoFixo, kConteudoAlfanumerico, 7},
    {95, 95, kTamanhoFixo, kConteudoAlfanumerico, 42},
    {96, 96, kTamanhoFixo, kConteudoBinario, 64},
    {97, 97, kTamanhoFixo, kConteudoAlfanumerico, 17},
    {98, 98, kTamanhoFixo, kConteudoQualquer, 25},
    {99, 100, kTamanhoLlvar, kConteudoNumerico, 11},
    {101, 101, kTamanhoLlvar, kConteudoQualquer, 17},
    {102, 103, kTamanhoLlvar, kConteudoQualquer, 28},
    {104, 104, kTamanhoLllvar, kConteudoQualquer, 100},
    {105, 127, kTamanhoLllvar, kConteudoQualquer, 999},
    {128, 128, kTamanhoFixo, kConteudoBinario, 64},
};

constexpr std::array<EntradaDicionarioIso, kCamposIso> MontaDicionario() {
  std::array<EntradaDicionarioIso, kCamposIso> d{};
  for (const auto& f : kFaixas)
    for (int c = f.primeiro; c <= f.ultimo; ++c)
      d[c - 1] = {static_cast<uint8_t>(c), f.tipoTamanho, f.tipoConteudo, f.maximo};
  return d;
}

}  // namespace detalhe_iso

// `DicionarioIso`: 128 entries, entry i for field i + 1.
inline constexpr std::array<EntradaDicionarioIso, kCamposIso> DicionarioIso =
    detalhe_iso::MontaDicionario();

// `ProcuraCampoDicionario`: true with the dictionary index of `campo` (every number 1 to
// 128 has one), false for any other number.
bool ProcuraCampoDicionario(int campo, size_t* indice);

// True for the variable layouts (LLVAR, LLLVAR).
constexpr bool TamanhoVariavelIso(const EntradaDicionarioIso& e) {
  return e.tipoTamanho == kTamanhoLlvar || e.tipoTamanho == kTamanhoLllvar;
}

// Digits of the length prefix: 2, 3, or 0 for the fixed layouts.
constexpr size_t DigitosPrefixoIso(const EntradaDicionarioIso& e) {
  return e.tipoTamanho == kTamanhoLlvar ? 2 : e.tipoTamanho == kTamanhoLllvar ? 3 : 0;
}

// Most characters the element's value may take on the wire (hexadecimal characters for
// binary); for a fixed layout, exactly the characters it occupies.
constexpr size_t MaximoCaracteresIso(const EntradaDicionarioIso& e) {
  return e.tipoConteudo == kConteudoBinario ? e.maximo / 8 * 2 : e.maximo;
}
