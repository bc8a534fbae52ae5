// Small text, date, time and amount routines of both services. Texts are single-byte;
// fixed fields carry no terminator unless said.
#pragma once
#include "basico/os2/os2.h"

#include <cstddef>
#include <string_view>

// Writes `valor` in decimal, right-aligned in exactly `largura` characters filled with
// '0' on the left; no terminator. A value with more digits than the width keeps its
// last `largura` digits (the field is fixed; nothing is ever written past it).
void FormataNumeroZeros(USHORT valor, char* campo, BYTE largura);

// Number of leading '0' characters within the first `n` characters (stops at a NUL).
USHORT ContaZerosEsquerda(const char* texto, USHORT n);

// Number of trailing blanks within the first `n` characters, counted from character n
// backwards. All `n` characters must be readable.
USHORT ContaEspacosDireita(const char* texto, USHORT n);

// The first `n` characters (up to a NUL) without their leading '0' characters, terminated.
// `saida` must hold n + 1 bytes.
void CopiaSemZerosEsquerda(const char* texto, char* saida, USHORT n);

// Today (AgoraZelto, local time) as "MMDD" and a terminator: 5 bytes.
void ObtemDataMMDD(char* saida);

// Now (AgoraZelto, local time) as "HHMMSS" and a terminator: 7 bytes.
void ObtemHoraHHMMSS(char* saida);

// "%02d:%02d:%02d" of hours (segundos / 3600), minutes and seconds of the rest, cut to
// `capacidade` bytes with the terminator (9 bytes hold anything under 100 hours); then
// flushes the console.
void FormataHoraSegundos(ULONG segundos, char* saida, size_t capacidade);
template <size_t N>
void FormataHoraSegundos(ULONG segundos, char (&saida)[N]) {
  FormataHoraSegundos(segundos, saida, N);
}

// hours * 3600 + minutes * 60 + seconds of a "HH:MM:SS" text, each number read from its
// two characters as leading digits (a field without digits counts 0).
void SegundosDeHora(ULONG* segundos, const char* hora);

// Amount in cents as money text: '.' between thousands, ',' before the last two digits
// ("00123456789" -> "1.234.567,89", "5" -> "0,05", "" -> "0,00"). The leading '0'
// characters are dropped first; at most 35 significant digits are accepted. Beyond
// that, or when `capacidade` cannot hold the result, `saida` gets the empty text and the
// result is false. kTamValorMonetario bytes hold any accepted amount.
constexpr size_t kTamValorMonetario = 48;
bool FormataValorMonetario(std::string_view digitos, char* saida, size_t capacidade);
template <size_t N>
bool FormataValorMonetario(std::string_view digitos, char (&saida)[N]) {
  return FormataValorMonetario(digitos, saida, N);
}

// The date "DDMMYY" plus `dias` days as "DDMMYY" and a terminator (7 bytes in `saida`).
// Every two-digit year divisible by 4 is a leap year ("00" too). A negative `dias` goes
// back. A date that is not six digits with a day from 01 and a month of 01-12 gives
// the empty text and false (a day beyond its month simply runs into the next one).
bool SomaDiasData(const char* data, int dias, char* saida);
