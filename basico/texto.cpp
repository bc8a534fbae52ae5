/*
 * Turns numbers, clock readings, dates and cent amounts into fixed-width or terminated text, and
 * reads some of them back. Clock and date output goes through one two-digit writer, while amounts
 * stay digit strings throughout, so their size is not bound by an integer type. The two routines
 * that can refuse their input empty the output before checking it. No state is shared between
 * calls.
 */
#include "basico/texto.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "basico/os2/tempo.h"

void FormataNumeroZeros(USHORT valor, char* campo, BYTE largura) {
  unsigned v = valor;
  // Filling from the right drops the high digits when the width is short: 1234 in width 3 gives
  // "234".
  for (int i = largura - 1; i >= 0; --i) {
    campo[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

USHORT ContaZerosEsquerda(const char* texto, USHORT n) {
  USHORT i = 0;
  while (i < n && texto[i] == '0') ++i;
  return i;
}

USHORT ContaEspacosDireita(const char* texto, USHORT n) {
  USHORT k = 0;
  while (k < n && texto[n - 1 - k] == ' ') ++k;
  return k;
}

void CopiaSemZerosEsquerda(const char* texto, char* saida, USHORT n) {
  const size_t tam = strnlen(texto, n);
  const size_t zeros = ContaZerosEsquerda(texto, static_cast<USHORT>(tam));
  // memmove lets `saida` be `texto` itself. A text of zeros only comes out empty, not as "0".
  std::memmove(saida, texto + zeros, tam - zeros);
  saida[tam - zeros] = '\0';
}

namespace {
// The two-digit fields below are always 0-99 after the modulo: the output fits.
void DuasCasas(char* p, int v) {
  v %= 100;
  if (v < 0) v += 100;
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}
}  // namespace

void ObtemDataMMDD(char* saida) {
  std::tm t{};
  HoraLocalAgora(t);
  DuasCasas(saida, t.tm_mon + 1);
  DuasCasas(saida + 2, t.tm_mday);
  saida[4] = '\0';
}

void ObtemHoraHHMMSS(char* saida) {
  std::tm t{};
  HoraLocalAgora(t);
  DuasCasas(saida, t.tm_hour);
  DuasCasas(saida + 2, t.tm_min);
  DuasCasas(saida + 4, t.tm_sec);
  saida[6] = '\0';
}

void FormataHoraSegundos(ULONG segundos, char* saida, size_t capacidade) {
  // With no capacity nothing is written, but the flush still runs.
  if (capacidade > 0) {
    std::snprintf(saida, capacidade, "%02lu:%02lu:%02lu",
                  static_cast<unsigned long>(segundos / 3600),
                  static_cast<unsigned long>(segundos % 3600 / 60),
                  static_cast<unsigned long>(segundos % 60));
  }
  std::fflush(stdout);
}

namespace {
bool Digito(char c) { return c >= '0' && c <= '9'; }

// Leading digits of a two-character field, as atoi would read it on its own.
ULONG CampoDoisDigitos(const char* p, size_t disponiveis) {
  ULONG v = 0;
  for (size_t i = 0; i < 2 && i < disponiveis && Digito(p[i]); ++i) v = v * 10 + (p[i] - '0');
  return v;
}
}  // namespace

void SegundosDeHora(ULONG* segundos, const char* hora) {
  const size_t tam = strnlen(hora, 8);
  // Fields sit at fixed positions 0, 3 and 6 and the separators are not checked. A field past the
  // end counts 0: "12:3" gives 43200 + 180 = 43380.
  auto campo = [&](size_t pos) {
    return pos < tam ? CampoDoisDigitos(hora + pos, tam - pos) : 0;
  };
  *segundos = campo(0) * 3600 + campo(3) * 60 + campo(6);
}

bool FormataValorMonetario(std::string_view digitos, char* saida, size_t capacidade) {
  constexpr size_t kMaxDigitos = 35;
  size_t zeros = 0;
  while (zeros < digitos.size() && digitos[zeros] == '0') ++zeros;
  std::string_view d = digitos.substr(zeros);
  if (d.empty()) d = "0";
  if (capacidade > 0) saida[0] = '\0';
  // 35 digits give 33 integer digits, 10 dots, the comma and 2 cents: 46 characters, which fit `r`
  // with the terminator.
  if (d.size() > kMaxDigitos) return false;

  // Grouped integer part, ',' and two cents digits: with fewer than three digits the
  // integer part is "0" and the cents are padded with '0' on the left.
  char r[kTamValorMonetario];
  size_t o = 0;
  if (d.size() < 3) {
    r[o++] = '0';
    r[o++] = ',';
    if (d.size() == 1) r[o++] = '0';
    for (char c : d) r[o++] = c;
  } else {
    const size_t inteiros = d.size() - 2;
    for (size_t i = 0; i < inteiros; ++i) {
      // A dot goes in when the integer digits left are a multiple of three: "1234567" has 5, so it
      // falls before the third, giving "12.345,67".
      if (i > 0 && (inteiros - i) % 3 == 0) r[o++] = '.';
      r[o++] = d[i];
    }
    r[o++] = ',';
    r[o++] = d[inteiros];
    r[o++] = d[inteiros + 1];
  }
  if (o + 1 > capacidade) return false;
  std::memcpy(saida, r, o);
  saida[o] = '\0';
  return true;
}

namespace {
int DiasDoMes(int mes, int ano) {
  static const int kDias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (mes == 2 && ano % 4 == 0) ? 29 : kDias[mes - 1];
}
}  // namespace

bool SomaDiasData(const char* data, int dias, char* saida) {
  // Cleared before `data` is read, so the two must not overlap.
  saida[0] = '\0';
  for (int i = 0; i < 6; ++i)
    if (!Digito(data[i])) return false;
  int dia = (data[0] - '0') * 10 + (data[1] - '0');
  int mes = (data[2] - '0') * 10 + (data[3] - '0');
  int ano = (data[4] - '0') * 10 + (data[5] - '0');
  if (dia < 1 || mes < 1 || mes > 12) return false;

  // The calendar repeats every four years (1,461 days): whole cycles only move the year,
  // so a large count costs no more than a small one.
  long resto = dias;
  long ciclos = resto / 1461;
  resto %= 1461;
  // Division truncates toward zero, so a negative count gives negative cycles and rest. 25 cycles
  // make 100 years, hence the % 25. Year 01 with -1500 days: cycle -1, rest -39, year 1 - 4 = -3,
  // wrapped to 97.
  ano = static_cast<int>(((ano + 4 * (ciclos % 25)) % 100 + 100) % 100);
  long d = dia + resto;
  // Also settles a day beyond its month: "310223" plus 0 gives 31 - 28 = 3, "030323".
  while (d > DiasDoMes(mes, ano)) {
    d -= DiasDoMes(mes, ano);
    if (++mes > 12) {
      mes = 1;
      ano = (ano + 1) % 100;
    }
  }
  while (d < 1) {
    // The month steps back first, because the days added are those of the month being entered:
    // "010323" less one day is d = 0, then 28 in February.
    if (--mes < 1) {
      mes = 12;
      ano = (ano + 99) % 100;
    }
    d += DiasDoMes(mes, ano);
  }
  DuasCasas(saida, static_cast<int>(d));
  DuasCasas(saida + 2, mes);
  DuasCasas(saida + 4, ano);
  saida[6] = '\0';
  return true;
}
