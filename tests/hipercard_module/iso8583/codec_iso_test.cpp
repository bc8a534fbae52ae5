// The encoder (one element at a time, its layouts and refusals), the bitmap writer, the
// converters and the expiry check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hipercard_module/iso8583/codec_iso.h"
#include "tests/hipercard_module/iso_util.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using iso_teste::Bytes;

// A message started with "0200" in a buffer of the given size.
class Construcao {
 public:
  // Writes the MTI before any element. The default capacity leaves room for the whole message, and
  // a smaller one lets a test hit the end of the buffer.
  explicit Construcao(size_t capacidade = kTamMaxMsgIso) : buf_(capacidade), msg_(buf_) {
    EXPECT_EQ(msg_.Inicia("0200"), kIsoOk);
  }
  // Marks the field in the bitmap before encoding it, so the mark stays even when the value is
  // refused. Fields count from 1 and dictionary entries from 0: field 41 is encoded with index 40.
  int Formata(int campo, std::string_view valor) {
    msg_.MarcaCampo(campo);
    return FormataCampoIso(msg_, valor, static_cast<size_t>(campo - 1));
  }
  // The elements written after the bitmap.
  std::string Corpo() const {
    // No secondary bitmap is reserved in this helper, so the elements start right at
    // kInicioCamposIso. An empty result after a refusal shows that no prefix or partial value was
    // left behind.
    auto t = msg_.Texto();
    return std::string(t.begin() + kInicioCamposIso, t.end());
  }
  MensagemIso& Msg() { return msg_; }

 private:
  // buf_ must stay declared before msg_: members are initialised in declaration order, and msg_ is
  // constructed from buf_.
  std::vector<char> buf_;
  MensagemIso msg_;
};

struct CasoCodificacao {
  int campo;
  std::string valor;
  int resultado;
  std::string corpo;  // what the element occupies ("" on refusal)
};

TEST(FormataCampoIso, LayoutsERecusas) {
  const std::string s99(99, 'x'), s100(100, 'x');
  // The NUL case passes its length explicitly, since a plain literal would end at the "1" and be
  // accepted. For field 61 the prefix counts hexadecimal characters, not bytes: 4 bytes become 8
  // characters, hence "008", and a fifth byte would need 10. Field 65 has room for no characters
  // at all, so the empty value is accepted and a single byte is refused.
  const CasoCodificacao casos[] = {
      // Fixed numeric: '0' fill, right-aligned; '+' and '-' allowed.
      {3, "123", kIsoOk, "000123"},
      {11, "", kIsoOk, "000000"},
      {7, "0", kIsoOk, "0000000000"},
      {4, "+12", kIsoOk, "000000000+12"},
      {4, "1234567890123", kErroIsoTamanho, ""},
      {4, "12A", kErroIsoCaracteres, ""},
      {4, std::string("1\0", 2), kErroIsoCaracteres, ""},
      // Variable numeric: length in digits, then the value.
      {2, "6062820000000001", kIsoOk, "166062820000000001"},
      {2, "60628200000000012345", kErroIsoTamanho, ""},
      {32, "6062", kIsoOk, "046062"},
      // Alphanumeric and any characters: blank fill, left-aligned.
      {38, "AB", kIsoOk, "AB    "},
      {39, "0A", kIsoOk, "0A"},
      {39, "0*", kErroIsoCaracteres, ""},
      {38, "1234567", kErroIsoTamanho, ""},
      {41, "PDV*0001", kIsoOk, "PDV*0001"},
      {43, "LOJA", kIsoOk, "LOJA" + std::string(36, ' ')},
      {48, "*00000042", kIsoOk, "009*00000042"},
      {60, "CVX199911", kIsoOk, "009CVX199911"},
      // Field 54 is LLVAR with a maximum of 120: two digits cannot count past 99.
      {54, s99, kIsoOk, "99" + s99},
      {54, s100, kErroIsoTamanho, ""},
      // Binary: hexadecimal, fixed '0' fill right-aligned, variable counts characters.
      {61, Bytes({0x12, 0x34, 0xAB, 0xCD}), kIsoOk, "0081234ABCD"},
      {61, Bytes({1, 2, 3, 4, 5}), kErroIsoTamanho, ""},
      {64, Bytes({0xAB, 0xCD}), kIsoOk, "000000000000ABCD"},
      {64, Bytes({0, 1, 2, 3, 4, 5, 6, 7}), kIsoOk, "0001020304050607"},
      {64, Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8}), kErroIsoTamanho, ""},
      {65, "", kIsoOk, ""},
      {65, Bytes({1}), kErroIsoTamanho, ""},
  };
  // Each case gets a message of its own, so Corpo() holds that one element and nothing from the
  // case before.
  for (const auto& k : casos) {
    Construcao c;
    // Refusals print to the console. The capture keeps that out of the test log and must be closed
    // before the next one starts, because gtest allows one stdout capture at a time.
    CaptureStdout();
    EXPECT_EQ(c.Formata(k.campo, k.valor), k.resultado) << "field " << k.campo << " " << k.valor;
    GetCapturedStdout();
    EXPECT_EQ(c.Corpo(), k.corpo) << "field " << k.campo << " " << k.valor;
  }
  Construcao c;
  // Index 128 would be field 129, one past the last entry of the dictionary.
  EXPECT_EQ(FormataCampoIso(c.Msg(), "1", 128), kErroIsoCampoIndefinido);
}

TEST(FormataCampoIso, LinhasDoConsole) {
  Construcao c;
  CaptureStdout();
  EXPECT_EQ(c.Formata(4, "12A"), kErroIsoCaracteres);
  // The refused value is dumped byte by byte in hexadecimal, each followed by two blanks: '1',
  // '2', 'A' give 31, 32, 41.
  EXPECT_EQ(GetCapturedStdout(), "Erro Consistencia: DADOS INCONSISTENTES\n31  32  41  \n");
  CaptureStdout();
  EXPECT_EQ(c.Formata(4, "1234567890123"), kErroIsoTamanho);
  // The message line with its line break takes 34 characters; the 35th is the first digit of the
  // dump, the 3 of 0x31.
  EXPECT_EQ(GetCapturedStdout().substr(0, 35), "Erro Consistencia: TAMANHO ERRADO\n3");
  // Card data never reaches the console.
  CaptureStdout();
  EXPECT_EQ(c.Formata(2, "60628200000X0001"), kErroIsoCaracteres);
  EXPECT_EQ(GetCapturedStdout(), "Erro Consistencia: DADOS INCONSISTENTES\n\n");
  CaptureStdout();
  EXPECT_EQ(c.Formata(35, "60628200000000000000001=2912"), kErroIsoTamanho);
  EXPECT_EQ(GetCapturedStdout(), "Erro Consistencia: TAMANHO ERRADO\n\n");
}

TEST(FormataCampoIso, ElementosSeguemUmAoOutro) {
  Construcao c;
  ASSERT_EQ(c.Formata(3, "003000"), kIsoOk);
  // The size before the element is added is the offset of its first character, because field 11 is
  // fixed and has no length prefix. Here it is kInicioCamposIso + 6, just after field 3. For a
  // variable field this offset would point at the prefix.
  size_t posicao11 = c.Msg().Tamanho();
  ASSERT_EQ(c.Formata(11, "0"), kIsoOk);
  ASSERT_EQ(c.Formata(41, "PDV00001"), kIsoOk);
  EXPECT_EQ(c.Corpo(), "003000000000PDV00001");
  EXPECT_EQ(c.Msg().Tamanho(), kInicioCamposIso + 20);
  // The log writer stamps the NSU where the placeholder was recorded.
  std::memcpy(c.Msg().Texto().data() + posicao11, "000123", 6);
  EXPECT_EQ(c.Corpo(), "003000000123PDV00001");
}

// A buffer that cannot hold the next element refuses it and keeps what it has.
TEST(FormataCampoIso, CapacidadeDoBuffer) {
  // Leaves 8 characters for elements. Field 39 takes 2, so 6 remain: field 41 needs 8 and field 48
  // needs 3 of prefix plus 5 of value, both too many, while field 3 needs exactly 6. The last step
  // also shows that the two refusals used up no space.
  Construcao c(kInicioCamposIso + 8);
  ASSERT_EQ(c.Formata(39, "00"), kIsoOk);
  CaptureStdout();
  EXPECT_EQ(c.Formata(41, "PDV00001"), kErroIsoTamanho);
  EXPECT_EQ(c.Formata(48, "*0000"), kErroIsoTamanho);
  GetCapturedStdout();
  EXPECT_EQ(c.Corpo(), "00");
  EXPECT_EQ(c.Formata(3, "1"), kIsoOk);  // exactly fills it
  EXPECT_EQ(c.Msg().Tamanho(), c.Msg().Capacidade());
}

TEST(MensagemIso, InicioEBitmapSecundario) {
  // A started message needs 20 characters, 4 of MTI and 16 of primary bitmap, so 19 is one too
  // few. The bitmap writer must refuse this message too, as it has no place to write.
  std::vector<char> curto(19);
  MensagemIso m1(curto);
  EXPECT_EQ(m1.Inicia("0200"), kErroIsoTamanho);
  EXPECT_EQ(MontaBitmap(m1), kErroIsoTamanho);

  std::vector<char> buf(64);
  MensagemIso m(buf);
  EXPECT_EQ(m.Inicia("020"), kErroIsoTamanho);
  ASSERT_EQ(m.Inicia("0800"), kIsoOk);
  ASSERT_EQ(m.ReservaBitmapSecundario(), kIsoOk);
  // A repeated reservation succeeds without adding another 16 characters: the size stays at 4 + 16
  // + 16 = 36.
  ASSERT_EQ(m.ReservaBitmapSecundario(), kIsoOk);
  EXPECT_EQ(m.Tamanho(), 36u);
  // Reserving the secondary bitmap also marks field 1, the bit that announces it to the receiver.
  EXPECT_TRUE(m.CampoMarcado(1));
  m.MarcaCampo(70);
  ASSERT_EQ(FormataCampoIso(m, "001", 69), kIsoOk);
  EXPECT_EQ(m.ReservaBitmapSecundario(), kIsoOk);  // already there: nothing moves
  // The bitmaps are written last, from the marks gathered so far. Field 1 is the top bit of the
  // primary one, giving 80; field 70 is bit 6 of the secondary one (70 - 64), giving 04.
  ASSERT_EQ(MontaBitmap(m), kIsoOk);
  EXPECT_EQ(std::string(m.Texto().begin(), m.Texto().end()),
            "0800" "8000000000000000" "0400000000000000" "001");

  // Too late for a secondary bitmap once an element follows the primary one.
  ASSERT_EQ(m.Inicia("0200"), kIsoOk);
  // Starting again on the same object clears the marks of the previous message.
  EXPECT_FALSE(m.CampoMarcado(70));
  m.MarcaCampo(39);
  ASSERT_EQ(FormataCampoIso(m, "00", 38), kIsoOk);
  EXPECT_EQ(m.ReservaBitmapSecundario(), kErroIsoTamanho);
  EXPECT_FALSE(m.BitmapSecundario());
}

TEST(MensagemIso, BitsDoBitmap) {
  std::vector<char> buf(64);
  MensagemIso m(buf);
  ASSERT_EQ(m.Inicia("0200"), kIsoOk);
  // Four fields share a hexadecimal digit, the lowest field in the highest bit. Fields 3 and 4
  // give 3, field 7 gives 2 once 8 is unmarked, field 9 gives 8, and field 64 is the final 1.
  for (int c : {3, 4, 7, 8, 9, 64}) m.MarcaCampo(c);
  // Fields 0 and 129 lie outside 1 to 128; marking them must change nothing.
  m.MarcaCampo(0);
  m.MarcaCampo(129);
  m.DesmarcaCampo(8);
  ASSERT_EQ(MontaBitmap(m), kIsoOk);
  EXPECT_EQ(std::string(m.Texto().begin() + 4, m.Texto().begin() + 20), "3280000000000001");
  EXPECT_FALSE(m.CampoMarcado(8));
  EXPECT_TRUE(m.CampoMarcado(64));
  EXPECT_FALSE(m.CampoMarcado(129));
}

TEST(MensagemIso, CodigoDeProcessamento) {
  std::vector<char> buf(32);
  MensagemIso m(buf);
  m.DefineCodigoProcessamento("003020");
  ASSERT_EQ(m.Inicia("0200"), kIsoOk);  // the definition's code survives the start
  EXPECT_EQ(m.CodigoProcessamento(), "003020");
  // Only the first six characters are kept, so the trailing "1234" is dropped.
  m.DefineCodigoProcessamento("2000301234");
  EXPECT_EQ(m.CodigoProcessamento(), "200030");
}

// ---- Track data -------------------------------------------------------------------------

struct CasoTrilha {
  std::string nome;
  std::string valor;
  int resultado;
  std::string corpo;  // field 35 on the wire ("" on refusal)
  // An accepted track can also leave validade empty: an expiry of zeros counts as none.
  std::string cartao, validade;
};

TEST(FormataCampoIso, Trilha) {
  iso_teste::RelogioFixo relogio;
  const std::string eot = "\x04";
  // The prefix counts what is left after trimming. In "read", ';' and '?' are dropped and 16 + 1 +
  // 7 characters remain, so 24; in the EOT case the copy stops before the \x04, leaving 16 + 1 + 4
  // = 21. In "copy of 38", 16 + 1 + 21 passes the maximum of 37.
  const CasoTrilha casos[] = {
      {"read", ";6062820000000001=2912101?", kIsoOk, "246062820000000001=2912101",
       "6062820000000001", "2912"},
      {"without sentinel", "6062820000000001=29121010", kIsoOk, "256062820000000001=29121010",
       "6062820000000001", "2912"},
      {"track 1 after EOT", "6062820000000001=2912" + eot + "B6062^NOME^2912", kIsoOk,
       "216062820000000001=2912", "6062820000000001", "2912"},
      {"no expiry", "6062820000000001=00000000000000000000", kIsoOk,
       "376062820000000001=00000000000000000000", "6062820000000001", ""},
      {"current month", "6062820000000001=2506", kIsoOk, "216062820000000001=2506",
       "6062820000000001", "2506"},
      // The codec carries an expiry; whether the card may still be used is the builder's.
      {"month before", "6062820000000001=2505", kIsoOk, "216062820000000001=2505",
       "6062820000000001", "2505"},
      {"no separator", "6062820000000001" + eot + "B6062^NOME^2912", kErroIsoTrilha, "", "", ""},
      {"separator after end", ";6062820000000001?=2912", kErroIsoTrilha, "", "", ""},
      {"short expiry", "6062820000000001=29", kErroIsoTrilha, "", "", ""},
      {"card of 20", "60628200000000000001=2912", kErroIsoTamanho, "", "", ""},
      {"card of 19", "6062820000000000001=2912", kIsoOk, "246062820000000000001=2912",
       "6062820000000000001", "2912"},
      {"copy of 38", "6062820000000001=" + std::string(21, '0'), kErroIsoTamanho, "", "", ""},
  };
  for (const auto& k : casos) {
    Construcao c;
    CaptureStdout();
    EXPECT_EQ(c.Formata(35, k.valor), k.resultado) << k.nome;
    GetCapturedStdout();
    EXPECT_EQ(c.Corpo(), k.corpo) << k.nome;
    // The parsed card data must follow the result: a refused track leaves the flag off and both
    // strings empty.
    EXPECT_EQ(c.Msg().Trilha().presente, k.resultado == kIsoOk) << k.nome;
    EXPECT_STREQ(c.Msg().Trilha().cartao, k.cartao.c_str()) << k.nome;
    EXPECT_STREQ(c.Msg().Trilha().validade, k.validade.c_str()) << k.nome;
  }
}

// ---- Converters ---------------------------------------------------------------------------

TEST(ConversoresIso, HexaParaBytes) {
  // Filled with 0xEE so that bytes the converter did not write would show.
  uint8_t b[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(ConverteHexaBytes("1234ABCD", b), 4);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD}));
  // Lower-case letters count by their low four bits; an odd count ends in 0xF.
  EXPECT_EQ(ConverteHexaBytes("abC", b), 2);
  // 'a' is 0x61 and 'b' is 0x62, so their low four bits give 1 and 2.
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0xCF);
  EXPECT_EQ(ConverteHexaBytes("", b), 0);
  // Three digits need two bytes. The converter refuses before writing anything, so the 0x55 must
  // survive.
  uint8_t um[1] = {0x55};
  EXPECT_EQ(ConverteHexaBytes("123", um), -1);
  EXPECT_EQ(um[0], 0x55);
}

TEST(ConversoresIso, BytesParaHexa) {
  const uint8_t b[] = {0x00, 0x1F, 0xFF};
  // Exactly two characters per byte, with no room for a terminator; the text is therefore compared
  // with an explicit length.
  char t[6];
  EXPECT_EQ(ConverteBytesHexa(b, t), 6);
  EXPECT_EQ(std::string(t, 6), "001FFF");
  char curto[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(ConverteBytesHexa(b, curto), -1);
  EXPECT_EQ(std::string(curto, 5), "xxxxx");
}

TEST(ConversoresIso, ValoresHexaEDecimal) {
  EXPECT_EQ(ConverteHexaValor("1234ABCD"), 0x1234ABCDu);
  EXPECT_EQ(ConverteHexaValor("000002FF99"), 0x2FFu);  // only 8 characters are read
  EXPECT_EQ(ConverteHexaValor("FF"), 0xFFu);
  EXPECT_EQ(ValorDecimal("037"), 37u);
  EXPECT_EQ(ValorDecimal(""), 0u);
  EXPECT_EQ(ValorDecimal(":"), 10u);  // unchecked: low four bits
}

TEST(ConversoresIso, RemoveControles) {
  // The literal is split after \x01 because a hexadecimal escape takes in every hexadecimal digit
  // that follows, and 'C' is one.
  char t[] = "AB\x01" "C\nD\xE7";
  size_t n = sizeof t - 1;
  EXPECT_EQ(RemoveControles(t, n), 5u);
  // The 7 characters lose 0x01 and the line break, so 5 move together and the 2 freed places at
  // the end become zero. The byte 0xE7 is not treated as a control.
  EXPECT_EQ(std::string(t, n), std::string("ABCD\xE7\0\0", 7));
  EXPECT_EQ(RemoveControles(nullptr, 3), 0u);
}

}  // namespace
