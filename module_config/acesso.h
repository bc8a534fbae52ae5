// Company access of the configuration program, without widgets: the company file's
// password, the day code and the comparisons.
//
// Secrets (typed text, the stored password, the day code, the company-file buffer) live
// in SenhaSegura / BufferSegredo, which wipe their bytes when they go; they are never
// shown, logged or written anywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// A text that holds a secret: wiped (not just freed) when it goes or is cleared.
class SenhaSegura {
 public:
  SenhaSegura() = default;
  explicit SenhaSegura(std::string_view s) : s_(s) {}
  // Takes the text and wipes the source (a temporary returned by a routine).
  explicit SenhaSegura(std::string&& s);
  ~SenhaSegura() { Apaga(); }
  SenhaSegura(const SenhaSegura&) = delete;
  SenhaSegura& operator=(const SenhaSegura&) = delete;
  void Apaga();
  std::string_view texto() const { return s_; }
  bool vazia() const { return s_.empty(); }

 private:
  std::string s_;
};

// Wipes a byte buffer (the company file as read) when it goes.
class BufferSegredo {
 public:
  explicit BufferSegredo(size_t n) : b_(n, 0) {}
  ~BufferSegredo();
  BufferSegredo(const BufferSegredo&) = delete;
  BufferSegredo& operator=(const BufferSegredo&) = delete;
  std::vector<uint8_t>& bytes() { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// Bytes up to the first NUL, at most n - 1 of them.
std::string copia_ate_nulo(const uint8_t* bytes, size_t n);

// Equal texts, compared in time that depends on their lengths only (never on where they
// differ); `semCaixa`: ASCII letters compare without case.
bool SenhasIguais(std::string_view a, std::string_view b, bool semCaixa);

// Settings of the day code, in ZELTOCFG.INI [Tesken]: `ChaveSenhaDoDia` (the constant of
// the code's check, default kChaveSenhaDoDiaPadrao) and `SenhaDoDia` (0 refuses the day
// code; any other value, or none, accepts it).
inline constexpr uint32_t kChaveSenhaDoDiaPadrao = 1957;
struct RegraSenhaDoDia {
  bool aceita = true;
  uint32_t chave = kChaveSenhaDoDiaPadrao;
};
// `zeltocfg`: the resolved ZELTOCFG.INI (may not exist).
RegraSenhaDoDia LeRegraSenhaDoDia(const std::string& zeltocfg);

// The day code of the local date of `agora`: the six digits DDMMYY of the date followed
// by a two-digit check of those digits and `chave`.
std::string gera_senha_do_dia(time_t agora, uint32_t chave);
