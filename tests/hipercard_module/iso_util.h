// Test helpers of the ISO 8583 codec: building whole messages from (field, value) lists,
// exact-size copies of received texts (so the sanitizer sees any read past the end), a
// fixed wall clock for the expiry check, and the representative messages of every type
// the module sends or receives.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "basico/os2/tempo.h"
#include "hipercard_module/iso8583/codec_iso.h"

namespace iso_teste {

// One element: the value given to FormataCampoIso (raw bytes for binary elements) and
// the characters it must occupy on the wire after its prefix ("" = same as the value).
struct Elemento {
  int campo;
  std::string valor;
  std::string naRede = "";

  std::string Esperado() const { return naRede.empty() ? valor : naRede; }
};

struct MensagemTeste {
  std::string nome;
  std::string mti;
  bool secundario;
  std::vector<Elemento> elementos;  // in field order
};

// Builds the message through the codec; fails the test on any non-zero result.
inline std::string Monta(const MensagemTeste& m, size_t capacidade = kTamMaxMsgIso) {
  std::vector<char> buf(capacidade);
  MensagemIso msg(buf);
  EXPECT_EQ(msg.Inicia(m.mti), kIsoOk) << m.nome;
  if (m.secundario) {
    EXPECT_EQ(msg.ReservaBitmapSecundario(), kIsoOk) << m.nome;
  }
  for (const Elemento& e : m.elementos) {
    size_t indice = 0;
    EXPECT_TRUE(ProcuraCampoDicionario(e.campo, &indice));
    msg.MarcaCampo(e.campo);
    EXPECT_EQ(FormataCampoIso(msg, e.valor, indice), kIsoOk) << m.nome << " field " << e.campo;
  }
  EXPECT_EQ(MontaBitmap(msg), kIsoOk) << m.nome;
  return std::string(msg.Texto().begin(), msg.Texto().end());
}

// A heap copy of exactly the text's bytes: parse a view over it.
class TextoExato {
 public:
  explicit TextoExato(std::string_view s) : n_(s.size()), p_(new char[s.size()]) {
    if (n_ != 0) std::memcpy(p_.get(), s.data(), n_);
  }
  std::string_view Vista() const { return {p_.get(), n_}; }

 private:
  size_t n_;
  std::unique_ptr<char[]> p_;
};

// Wall clock fixed at 2025-06-15 12:00 UTC (mid-month, so any zone is in June 2025),
// and the expiry switch unset, for the life of the fixture.
inline time_t RelogioJunho2025() { return 1749988800; }

class RelogioFixo {
 public:
  RelogioFixo() {
    const char* v = std::getenv(kChave);
    if (v != nullptr) salvo_ = v, tinha_ = true;
    unsetenv(kChave);
    DefineRelogioZelto(RelogioJunho2025);
  }
  ~RelogioFixo() {
    DefineRelogioZelto(nullptr);
    if (tinha_) setenv(kChave, salvo_.c_str(), 1);
    else unsetenv(kChave);
  }
  static constexpr const char* kChave = "NAO_VALIDA_DATA_CARTAO_DE_CREDITO_LOCAL";

 private:
  std::string salvo_;
  bool tinha_ = false;
};

// gtest prints the case by its name.
inline void PrintTo(const MensagemTeste& m, std::ostream* os) { *os << m.nome; }

inline std::string Bytes(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

// Representative messages of every type, with the elements the module's definitions and
// the host's answers carry. Values are wire-ready unless a padded form is given.
inline std::vector<MensagemTeste> MensagensDoModulo() {
  const std::string estab = "000001234567890";
  const std::string host = "*00000042";
  const std::string opcao = Bytes({0x12, 0x34, 0xAB, 0xCD});
  return {
      {"0800 sign-on", "0800", true,
       {{7, "0615123045"}, {11, "000000"}, {42, estab}, {48, host}, {60, "CVX199911"},
        {70, "001"}}},
      {"0810 sign-on answer", "0810", true,
       {{7, "0615123045"}, {11, "000001"}, {12, "123046"}, {13, "0615"}, {39, "00"},
        {42, estab}, {70, "001"}, {127, "000045678"}}},
      {"0200 cash sale, read card", "0200", false,
       {{3, "003000"}, {4, "10500", "000000010500"}, {7, "0", "0000000000"}, {11, "0", "000000"},
        {12, "0", "000000"}, {13, "0", "0000"}, {22, "021"}, {32, "6062"},
        {35, ";6062820000000001=29121010000000000?", "6062820000000001=29121010000000000"},
        {41, "PDV00001"}, {42, "123456789", "123456789      "}, {48, host}, {49, "986"},
        {53, "123", "0000000000000123"}, {61, opcao, "1234ABCD"}}},
      {"0200 typed sale in instalments", "0200", true,
       {{2, "6062820000000001"}, {3, "003020"}, {4, "000000010500"}, {7, "0000000000"},
        {11, "000000"}, {12, "000000"}, {13, "0000"}, {14, "2912"}, {22, "011"}, {32, "6062"},
        {41, "PDV00001"}, {42, estab}, {48, host}, {49, "986"}, {61, opcao, "1234ABCD"},
        {67, "03"}, {82, "500", "000000000500"}}},
      {"0210 approval", "0210", true,
       {{2, "6062820000000001"}, {3, "003000"}, {4, "000000010500"}, {7, "0615123045"},
        {11, "000123"}, {12, "123050"}, {13, "0615"}, {15, "0616"}, {32, "6062"},
        {38, "A1B2", "A1B2  "}, {39, "00"}, {41, "PDV00001"}, {42, estab}, {49, "986"},
        {62, "FHIPERCARD\x01LINHA 2 DO COMPROVANTE"}, {127, "000045678"}}},
      {"0202 confirmation", "0202", true,
       {{3, "003000"}, {4, "000000010500"}, {7, "0615123100"}, {11, "000123"}, {22, "021"},
        {32, "6062"}, {39, "86"}, {41, "PDV00001"}, {42, estab}, {48, host}, {49, "986"},
        {82, "000000000500"}, {127, "000045678"}}},
      {"0400 cancellation", "0400", true,
       {{2, "6062820000000001"}, {3, "200030"}, {4, "000000010500"}, {7, "0000000000"},
        {11, "000000"}, {13, "0000"}, {14, "2912"}, {22, "021"}, {32, "6062"},
        {38, "A1B2C3"}, {39, "00"}, {41, "PDV00001"}, {42, estab}, {48, host}, {49, "986"},
        {61, opcao, "1234ABCD"}, {82, "000000000500"},
        {90, "020000012306151230456062000000000000000000"}, {125, "000045678"}}},
      {"0410 cancellation answer", "0410", true,
       {{2, "6062820000000001"}, {3, "200030"}, {4, "000000010500"}, {7, "0615124000"},
        {11, "000124"}, {12, "124001"}, {13, "0615"}, {32, "6062"}, {39, "00"},
        {41, "PDV00001"}, {42, estab}, {49, "986"},
        {62, "M123456789012345CANCELAMENTO OK "},
        {90, "020000012306151230456062000000000000000000"}, {127, "000045679"}}},
      {"0420 undo", "0420", true,
       {{3, "003000"}, {4, "000000010500"}, {7, "0615123500"}, {11, "980000"}, {13, "0615"},
        {22, "021"}, {32, "6062"}, {35, "6062820000000001=00000000000000000000"},
        {38, "A1B2C3"}, {39, "00"}, {41, "PDV00001"}, {42, estab}, {48, host}, {49, "986"},
        {61, opcao, "1234ABCD"}, {82, "000000000500"},
        {90, "020000012300000000006062000000000000000000"}}},
      {"0430 undo answer", "0430", true,
       {{3, "003000"}, {4, "000000010500"}, {7, "0615123500"}, {11, "980000"},
        {12, "123501"}, {13, "0615"}, {32, "6062"}, {39, "00"}, {41, "PDV00001"},
        {42, estab}, {90, "020000012300000000006062000000000000000000"},
        {127, "000045680"}}},
      {"0600 host inquiry", "0600", true,
       {{3, "003000"}, {4, "000000010500"}, {7, "0615130000"}, {11, "000777"},
        {12, "130000"}, {13, "0615"}, {41, "PDV00001"}, {42, estab}, {125, "000000123"},
        {127, "000045681"}}},
      {"0610 inquiry answer", "0610", true,
       {{3, "003000"}, {7, "0615130000"}, {11, "000777"}, {12, "130000"}, {13, "0615"},
        {32, "6062"}, {39, "90"}, {41, "PDV00001"}, {42, estab}, {48, host},
        {125, "000000123"}, {127, "000045681"}}},
  };
}

}  // namespace iso_teste
