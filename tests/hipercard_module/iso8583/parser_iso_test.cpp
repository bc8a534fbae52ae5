// The parser on what a host may send: bitmaps, zero-width elements, the refusals (each
// case parsed from a heap copy of exactly its bytes, so the sanitizer catches a read
// past the end) and randomly damaged valid messages.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hipercard_module/iso8583/codec_iso.h"
#include "tests/hipercard_module/iso_util.h"

namespace {

using iso_teste::TextoExato;

FalhaIso Separa(std::string_view texto, MensagemRecebidaIso& r) {
  return SeparaMensagemIso(texto, r);
}

TEST(SeparaMensagemIso, BitmapSecundarioPeloPrimeiroCaractere) {
  // The top bit of the first bitmap character is field 1, which announces the secondary bitmap; it
  // is set from 8 to F. Some of these characters also mark fields 2 to 4 (B is 1011, so fields 1,
  // 3 and 4) whose elements are not in the text, which is why only the header is read here.
  for (char c : std::string("89ABCDEF")) {
    std::string t = "0810" + std::string(1, c) + "000000000000000" "0400000000000000" "001";
    MensagemRecebidaIso r;
    TextoExato e(t);
    ASSERT_EQ(LeCabecalhoIso(e.Vista(), r), FalhaIso::kNenhuma) << c;
    // The bitmap is kept as bytes: 32 hexadecimal characters become 16, against 8 when there is
    // only the primary one.
    EXPECT_EQ(r.Bitmap().size(), 16u);
    EXPECT_TRUE(r.BitmapSecundario()) << c;
    EXPECT_TRUE(r.CampoNoBitmap(70)) << c;
  }
  for (char c : std::string("01234567")) {
    std::string t = "0810" + std::string(1, c) + "000000000000000";
    MensagemRecebidaIso r;
    TextoExato e(t);
    ASSERT_EQ(LeCabecalhoIso(e.Vista(), r), FalhaIso::kNenhuma) << c;
    EXPECT_FALSE(r.BitmapSecundario()) << c;
    EXPECT_EQ(r.Bitmap().size(), 8u);
  }
}

TEST(SeparaMensagemIso, SoCampo1NoPrimarioESo70NoSecundario) {
  TextoExato e("0810" "8000000000000000" "0400000000000000" "001");
  MensagemRecebidaIso r;
  ASSERT_EQ(Separa(e.Vista(), r), FalhaIso::kNenhuma);
  EXPECT_EQ(r.Mti(), "0810");
  EXPECT_EQ(r.Campo(70), "001");
  // The first element starts after 4 of MTI and two bitmaps of 16 characters each.
  EXPECT_EQ(r.Posicao(70), 36u);
  for (int c = 2; c <= 128; ++c)
    if (c != 70) {
      EXPECT_FALSE(r.Presente(c)) << c;
    }
  // Field 1 counts as present but has no element of its own, so its size is 0.
  EXPECT_TRUE(r.Presente(1));
  EXPECT_EQ(r.Tamanho(1), 0u);
}

TEST(SeparaMensagemIso, Campo65NaoOcupaCaracteres) {
  TextoExato e("0810" "8000000000000000" "8400000000000000" "001");
  MensagemRecebidaIso r;
  ASSERT_EQ(Separa(e.Vista(), r), FalhaIso::kNenhuma);
  EXPECT_TRUE(r.Presente(65));
  EXPECT_EQ(r.Tamanho(65), 0u);
  // The secondary bitmap starts with 84, which is bits 1 and 6: fields 65 and 70. As field 65
  // takes no characters, the whole "001" belongs to field 70.
  EXPECT_EQ(r.Campo(70), "001");
}

TEST(SeparaMensagemIso, CaracteresDeBitmapForaDoHexaPelosQuatroBitsBaixos) {
  // 'a' counts as 1 (field 8), 'P' (0x50) as 0.
  TextoExato e("0210" "0aP0000000000000" "12345678");
  MensagemRecebidaIso r;
  ASSERT_EQ(Separa(e.Vista(), r), FalhaIso::kNenhuma);
  // The second bitmap character covers fields 5 to 8 and its lowest bit is field 8. 'a' is 0x61,
  // so it counts as 1 and not as the 10 of an 'A', which would have marked fields 5 and 7.
  EXPECT_EQ(r.Campo(8), "12345678");
}

TEST(SeparaMensagemIso, BytesDepoisDoUltimoCampoSobram) {
  TextoExato e("0210" "0000000002000000" "00XYZ");
  MensagemRecebidaIso r;
  ASSERT_EQ(Separa(e.Vista(), r), FalhaIso::kNenhuma);
  EXPECT_EQ(r.Campo(39), "00");
  // Extra characters after the last element are no refusal; they are only counted, so a caller
  // that wants an exact end has to check this itself.
  EXPECT_EQ(r.BytesRestantes(), 3u);
}

TEST(SeparaMensagemIso, ObjetoReaproveitadoNaoGuardaCamposAntigos) {
  MensagemRecebidaIso r;
  TextoExato a("0210" "4000000000000000" "041234");
  ASSERT_EQ(Separa(a.Vista(), r), FalhaIso::kNenhuma);
  EXPECT_EQ(r.Campo(2), "1234");
  TextoExato b("0210" "0000000002000000" "00");
  ASSERT_EQ(Separa(b.Vista(), r), FalhaIso::kNenhuma);
  EXPECT_FALSE(r.Presente(2));
  EXPECT_EQ(r.Campo(39), "00");
  TextoExato c("0210" "40000");
  // A text too short for its header must also clear what the previous parse left, MTI included, or
  // old fields could be taken for the new answer.
  EXPECT_EQ(Separa(c.Vista(), r), FalhaIso::kMensagemCurta);
  EXPECT_FALSE(r.Presente(39));
  EXPECT_EQ(r.Mti(), "");
  // Splitting the fields after a refused header repeats that refusal instead of working on an
  // empty bitmap.
  EXPECT_EQ(SeparaCamposIso(r), FalhaIso::kMensagemCurta);
}

struct CasoRecusa {
  const char* nome;
  std::string texto;
  FalhaIso falha;
  int campo;  // CampoFalho(); 0 for header refusals and acceptances
};

// Bitmaps used below (fields in the primary bitmap only):
//   2 -> 4000000000000000   3 -> 2000000000000000   35 -> 0000000020000000
//   48 -> 0000000000010000  61 -> 0000000000000008  64 -> 0000000000000001
//   2 and 3 -> 6000000000000000
TEST(SeparaMensagemIso, Recusas) {
  const std::string b2 = "4000000000000000", b3 = "2000000000000000",
                    b35 = "0000000020000000", b48 = "0000000000010000",
                    b61 = "0000000000000008", b64 = "0000000000000001",
                    b23 = "6000000000000000";
  // 16 digits of card, the separator and 20 more digits: exactly the 37 characters allowed for
  // field 35.
  const std::string trilha37 = "6062820000000001=29121010000000000000";
  // The order of checks decides which refusal comes out. In "prefix colon", ':' would count as 10
  // by its low four bits and "1:" as 20, so the prefix must be checked for digits before it is
  // converted and compared with the maximum. In "binary odd", 7 is within the maximum of 8, so
  // only the parity is wrong. In "second field absent", field 2 is complete with "041234" and
  // field 3 finds 4 of its 6 characters.
  const CasoRecusa casos[] = {
      {"empty", "", FalhaIso::kMensagemCurta, 0},
      {"MTI only", "0210", FalhaIso::kMensagemCurta, 0},
      {"bitmap cut", "0210" + b2.substr(0, 15), FalhaIso::kMensagemCurta, 0},
      {"secondary missing", "0810" "8000000000000000" "04000", FalhaIso::kBitmapSecundarioAusente, 0},
      {"secondary one short", "0810" "8000000000000000" "040000000000000",
       FalhaIso::kBitmapSecundarioAusente, 0},
      {"announced, absent", "0210" + b3, FalhaIso::kCampoAlemDoFim, 3},
      {"fixed one short", "0210" + b3 + "00300", FalhaIso::kCampoAlemDoFim, 3},
      {"second field absent", "0210" + b23 + "0412340030", FalhaIso::kCampoAlemDoFim, 3},
      {"prefix absent", "0210" + b2, FalhaIso::kPrefixoIncompleto, 2},
      {"prefix cut", "0210" + b2 + "1", FalhaIso::kPrefixoIncompleto, 2},
      {"prefix letter", "0210" + b2 + "1A" + std::string(16, '1'), FalhaIso::kPrefixoNaoNumerico, 2},
      {"prefix blank", "0210" + b2 + " 4" "1234", FalhaIso::kPrefixoNaoNumerico, 2},
      {"prefix sign", "0210" + b2 + "-4" "1234", FalhaIso::kPrefixoNaoNumerico, 2},
      {"prefix colon", "0210" + b2 + "1:" + std::string(20, '1'), FalhaIso::kPrefixoNaoNumerico, 2},
      {"prefix 20 > 19", "0210" + b2 + "20" + std::string(20, '1'), FalhaIso::kCampoAcimaMaximo, 2},
      {"track 38 > 37", "0210" + b35 + "38" + trilha37 + "0", FalhaIso::kCampoAcimaMaximo, 35},
      {"track 37", "0210" + b35 + "37" + trilha37, FalhaIso::kNenhuma, 0},
      {"track runs past", "0210" + b35 + "37" + trilha37.substr(0, 36), FalhaIso::kCampoAlemDoFim, 35},
      {"LLLVAR 999", "0210" + b48 + "999*0000", FalhaIso::kCampoAlemDoFim, 48},
      {"binary odd", "0210" + b61 + "007" "1234ABC", FalhaIso::kHexaImpar, 61},
      {"binary 10 > 8", "0210" + b61 + "010" "1234ABCD00", FalhaIso::kCampoAcimaMaximo, 61},
      {"binary 8", "0210" + b61 + "008" "1234ABCD", FalhaIso::kNenhuma, 0},
      {"binary fixed short", "0210" + b64 + "1234567890ABCDE", FalhaIso::kCampoAlemDoFim, 64},
      {"secondary field absent", "0810" "8000000000000000" "0400000000000000",
       FalhaIso::kCampoAlemDoFim, 70},
      {"secondary field cut", "0810" "8000000000000000" "0400000000000000" "00",
       FalhaIso::kCampoAlemDoFim, 70},
      {"last field exact", "0810" "8000000000000000" "0400000000000000" "001", FalhaIso::kNenhuma, 0},
  };
  for (const auto& k : casos) {
    TextoExato e(k.texto);
    MensagemRecebidaIso r;
    EXPECT_EQ(Separa(e.Vista(), r), k.falha) << k.nome;
    EXPECT_EQ(r.CampoFalho(), k.campo) << k.nome;
    if (k.falha != FalhaIso::kNenhuma) {
      // A refusal is all or nothing: fields split correctly before the bad one are withdrawn too,
      // like field 2 when field 3 is cut.
      for (int c = 1; c <= 128; ++c) EXPECT_FALSE(r.Presente(c)) << k.nome << " field " << c;
    }
  }
}

// ---- Damaged messages ---------------------------------------------------------------------

// What an accepted parse must satisfy: every element inside the text, in field order,
// without overlaps, and the bytes left make up the rest.
void ConfereAceita(std::string_view texto, const MensagemRecebidaIso& r) {
  size_t fim = r.BitmapSecundario() ? 36 : 20;
  ASSERT_LE(fim, texto.size());
  for (int c = 2; c <= 128; ++c) {
    // Nothing marked may be missing and nothing unmarked may appear.
    ASSERT_EQ(r.Presente(c), r.CampoNoBitmap(c)) << c;
    if (!r.Presente(c)) continue;
    // At least, not exactly, fim: the position of a variable field is that of its value, after the
    // 2 or 3 digits of its prefix.
    ASSERT_GE(r.Posicao(c), fim) << c;
    ASSERT_LE(r.Posicao(c) + r.Tamanho(c), texto.size()) << c;
    const auto& e = DicionarioIso[c - 1];
    // A variable field may be shorter than its maximum; a fixed one must fill its width exactly.
    if (TamanhoVariavelIso(e)) ASSERT_LE(r.Tamanho(c), MaximoCaracteresIso(e)) << c;
    else ASSERT_EQ(r.Tamanho(c), MaximoCaracteresIso(e)) << c;
    fim = r.Posicao(c) + r.Tamanho(c);
  }
  ASSERT_EQ(fim + r.BytesRestantes(), texto.size());
}

TEST(SeparaMensagemIso, MensagensDanificadas) {
  iso_teste::RelogioFixo relogio;
  std::vector<std::string> validas;
  for (const auto& m : iso_teste::MensagensDoModulo()) validas.push_back(iso_teste::Monta(m));
  // Stops if a message could not be built, since damaging an invalid text would prove nothing.
  ASSERT_FALSE(HasFailure());

  // Where the length prefixes are, to damage them on purpose.
  std::vector<std::vector<size_t>> prefixos(validas.size());
  for (size_t i = 0; i < validas.size(); ++i) {
    MensagemRecebidaIso r;
    ASSERT_EQ(Separa(validas[i], r), FalhaIso::kNenhuma);
    for (int c = 2; c <= 128; ++c) {
      size_t d = DigitosPrefixoIso(DicionarioIso[c - 1]);
      // The prefix lies just before the value: a field 2 at position 22 has its two digits at
      // offsets 20 and 21.
      if (r.Presente(c) && d != 0)
        for (size_t k = 0; k < d; ++k) prefixos[i].push_back(r.Posicao(c) - d + k);
    }
  }

  // The fixed seed makes a failing case repeat on the next run with the same standard library. The
  // numbers drawn through the distribution may differ with another library.
  std::mt19937 gerador(20250615);
  // The upper bound is included, so callers pass size - 1 and must make sure the size is not zero,
  // or the bound would wrap around.
  auto ate = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(gerador); };
  // A message without variable fields falls back to offset 0, so the damage lands on the MTI.
  auto prefixo = [&](size_t i) {
    return prefixos[i].empty() ? size_t{0} : prefixos[i][ate(prefixos[i].size() - 1)];
  };
  int aceitas = 0, recusadas = 0;
  for (int caso = 0; caso < 5000; ++caso) {
    size_t i = ate(validas.size() - 1);
    std::string t = validas[i];
    // One to three kinds of damage pile up on the same text, and any of them may leave it empty,
    // which ends the loop.
    int danos = 1 + static_cast<int>(ate(2));
    for (int d = 0; d < danos && !t.empty(); ++d) {
      switch (ate(5)) {
        case 0:  // one bit flipped anywhere
          t[ate(t.size() - 1)] ^= static_cast<char>(1u << ate(7));
          break;
        case 1:  // cut short
          // The new length runs from 0 to one less than the current one, so the text really gets
          // shorter.
          t.resize(ate(t.size() - 1));
          break;
        case 2:  // a length digit changed to any byte
          // The prefix offsets were taken from the undamaged message. After an earlier cut or
          // dropped byte they may lie past the end, hence the check, or fall on some other
          // character.
          if (size_t p = prefixo(i); p < t.size()) t[p] = static_cast<char>(ate(255));
          break;
        case 3:  // a length digit changed to another digit
          if (size_t p = prefixo(i); p < t.size()) t[p] = static_cast<char>('0' + ate(9));
          break;
        case 4:  // a bitmap character changed
          // Reaches offsets 4 to 35, the span of both bitmaps, limited to the end of a shorter
          // text. With 5 characters only offset 4 remains. In a message with no secondary bitmap,
          // offsets from 20 on are element data.
          if (t.size() > 4) t[4 + ate(std::min<size_t>(31, t.size() - 5))] = "0123456789ABCDEF"[ate(15)];
          break;
        default:  // a byte dropped
          t.erase(ate(t.size() - 1), 1);
          break;
      }
    }
    // The exact copy is made after the damage, so that its end is the end of the damaged text.
    TextoExato e(t);
    MensagemRecebidaIso r;
    FalhaIso f = Separa(e.Vista(), r);
    if (f == FalhaIso::kNenhuma) {
      ++aceitas;
      ConfereAceita(e.Vista(), r);
    } else {
      ++recusadas;
      for (int c = 1; c <= 128; ++c) ASSERT_FALSE(r.Presente(c));
    }
    // An ASSERT inside ConfereAceita leaves only that function. This check ends the test and adds
    // the case number and text needed to reproduce the failure.
    if (HasFatalFailure()) {
      ADD_FAILURE() << "case " << caso << ": " << t;
      return;
    }
  }
  // Both outcomes must actually occur, or the damage is not exercising the parser.
  EXPECT_GT(aceitas, 100);
  EXPECT_GT(recusadas, 100);
}

}  // namespace
