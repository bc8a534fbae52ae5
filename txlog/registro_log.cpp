/*
 * Moves text in and out of a record's fixed fields, and builds and checks the record 0 that opens
 * a log file. Both writers clear the field before copying, so no tail of a longer earlier text
 * survives.
 */
#include "txlog/registro_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string RegistroLog::Texto(CampoLog c) const {
  auto campo = Campo(c);
  auto fim = std::find(campo.begin(), campo.end(), uint8_t{0});
  return std::string(campo.begin(), fim);
}

void RegistroLog::DefineTexto(CampoLog c, std::string_view texto) {
  auto campo = Campo(c);
  std::fill(campo.begin(), campo.end(), uint8_t{0});
  // A 7-byte field takes at most 6 characters, so Texto finds a zero inside the width.
  size_t n = std::min(texto.size(), campo.size() - 1);
  std::memcpy(campo.data(), texto.data(), n);
}

void RegistroLog::CopiaTexto(CampoLog c, std::string_view texto) {
  auto campo = Campo(c);
  std::fill(campo.begin(), campo.end(), uint8_t{0});
  size_t n = std::min(texto.size(), campo.size());
  std::memcpy(campo.data(), texto.data(), n);
}

std::array<uint8_t, kTamRegistroLog> MontaCabecalhoLog(int ano, int mes, int dia) {
  std::array<uint8_t, kTamRegistroLog> r{};
  char data[16];
  std::snprintf(data, sizeof data, "%02d/%02d/%02d", dia % 100, mes % 100, ano % 100);
  std::memcpy(r.data(), data, 8);
  std::memcpy(r.data() + kOffVersaoLog, kVersaoLog, 4);
  return r;
}

bool CabecalhoLogValido(std::span<const uint8_t> registro) {
  // The size test comes first so that memcmp never reads past a short record.
  return registro.size() >= kOffVersaoLog + 3 &&
         std::memcmp(registro.data() + kOffVersaoLog, kVersaoLog, 3) == 0;
}
