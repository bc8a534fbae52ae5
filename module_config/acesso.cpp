/*
 * Reads the day-code settings, builds the code for a date and compares passwords, wiping secret
 * bytes before their memory is released. The wipes share one helper, and LeRegraSenhaDoDia
 * supplies the key that gera_senha_do_dia takes.
 */
#include "module_config/acesso.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "basico/os2/perfil.h"
#include "basico/os2/tempo.h"

namespace {

// A wipe the compiler may not drop as a dead store.
void Zera(void* p, size_t n) {
  if (n != 0) explicit_bzero(p, n);
}

uint8_t Minuscula(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

}  // namespace

// Copies instead of moving: a move could leave a short text's bytes in the source's inner buffer
// with its size at 0, and the wipe would miss them.
SenhaSegura::SenhaSegura(std::string&& s) : s_(s) { Zera(s.data(), s.size()); }

void SenhaSegura::Apaga() {
  // Must come before clear(), which sets the size that bounds the wipe to 0.
  Zera(s_.data(), s_.size());
  s_.clear();
}

BufferSegredo::~BufferSegredo() { Zera(b_.data(), b_.size()); }

std::string copia_ate_nulo(const uint8_t* bytes, size_t n) {
  // Without this test n - 1 would wrap to a huge length.
  if (n == 0) return {};
  const size_t max = n - 1;
  const auto* fim = static_cast<const uint8_t*>(std::memchr(bytes, 0, max));
  // With no NUL the last byte is dropped: the four bytes "ABCD" give "ABC".
  const size_t len = fim == nullptr ? max : static_cast<size_t>(fim - bytes);
  return std::string(reinterpret_cast<const char*>(bytes), len);
}

bool SenhasIguais(std::string_view a, std::string_view b, bool semCaixa) {
  const size_t n = std::max(a.size(), b.size());
  // A length difference is recorded at once, since the padding with 0 below would make "ab" equal
  // to "ab" plus a NUL.
  uint8_t dif = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = i < a.size() ? static_cast<uint8_t>(a[i]) : 0;
    uint8_t y = i < b.size() ? static_cast<uint8_t>(b[i]) : 0;
    if (semCaixa) {
      x = Minuscula(x);
      y = Minuscula(y);
    }
    dif |= static_cast<uint8_t>(x ^ y);
  }
  return dif == 0;
}

RegraSenhaDoDia LeRegraSenhaDoDia(const std::string& zeltocfg) {
  const CaminhoResolvido arq(zeltocfg);
  RegraSenhaDoDia r;
  r.aceita = PerfilLeInt(arq, "Tesken", "SenhaDoDia", 1) != 0;
  r.chave = static_cast<uint32_t>(
      PerfilLeInt(arq, "Tesken", "ChaveSenhaDoDia", static_cast<int>(kChaveSenhaDoDiaPadrao)));
  return r;
}

std::string gera_senha_do_dia(time_t agora, uint32_t chave) {
  std::tm t{};
  if (!HoraLocal(agora, t)) return {};
  char data[48];
  std::snprintf(data, sizeof data, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  // DD/MM/YYYY -> DDMMYY
  const char digitos[6] = {data[0], data[1], data[3], data[4], data[8], data[9]};
  uint32_t soma = chave;
  // Unsigned on purpose: the sum passes 32 bits and wraps, which is defined only for unsigned
  // types.
  for (int i = 0; i < 6; ++i) soma = soma * 31 + static_cast<uint32_t>(digitos[i] - '0') * (i + 3);
  char codigo[9];
  std::snprintf(codigo, sizeof codigo, "%.6s%02u", digitos, soma % 100);
  std::string r(codigo);
  Zera(codigo, sizeof codigo);
  return r;
}
