// Every message type the module sends or receives, built through the encoder and split
// again by the parser: each element comes back at its place with its wire value, and
// nothing else is present.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "hipercard_module/iso8583/codec_iso.h"
#include "tests/hipercard_module/iso_util.h"

namespace {

using iso_teste::MensagemTeste;

class MensagensIso : public ::testing::TestWithParam<MensagemTeste> {
 protected:
  iso_teste::RelogioFixo relogio_;
};

TEST_P(MensagensIso, IdaEVolta) {
  const MensagemTeste& m = GetParam();
  std::string texto = iso_teste::Monta(m);
  ASSERT_FALSE(HasFailure());

  iso_teste::TextoExato exato(texto);
  MensagemRecebidaIso r;
  ASSERT_EQ(SeparaMensagemIso(exato.Vista(), r), FalhaIso::kNenhuma) << texto;
  EXPECT_EQ(r.Mti(), m.mti);
  EXPECT_EQ(r.BitmapSecundario(), m.secundario);
  EXPECT_EQ(r.BytesRestantes(), 0u);

  std::set<int> esperados;
  if (m.secundario) esperados.insert(1);
  for (const auto& e : m.elementos) {
    esperados.insert(e.campo);
    EXPECT_TRUE(r.Presente(e.campo)) << "field " << e.campo;
    EXPECT_EQ(r.Campo(e.campo), e.Esperado()) << "field " << e.campo;
  }
  for (int c = 1; c <= 128; ++c)
    if (!esperados.count(c)) {
      EXPECT_FALSE(r.Presente(c)) << "field " << c;
    }

  // The elements follow each other without gaps, in field order, to the last byte.
  size_t fim = m.secundario ? 36 : 20;
  for (int c = 2; c <= 128; ++c) {
    if (!r.Presente(c)) continue;
    size_t prefixo = DigitosPrefixoIso(DicionarioIso[c - 1]);
    EXPECT_EQ(r.Posicao(c), fim + prefixo) << "field " << c;
    fim = r.Posicao(c) + r.Tamanho(c);
  }
  EXPECT_EQ(fim, texto.size());
}

INSTANTIATE_TEST_SUITE_P(Modulo, MensagensIso,
                         ::testing::ValuesIn(iso_teste::MensagensDoModulo()),
                         [](const ::testing::TestParamInfo<MensagemTeste>& i) {
                           std::string n;
                           for (char c : i.param.nome)
                             n += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                           return n;
                         });

// The layouts of the dialect, checked on the bytes of a whole message.
TEST(MensagensIsoTexto, SignOnPorExtenso) {
  iso_teste::RelogioFixo relogio;
  std::string t = iso_teste::Monta(iso_teste::MensagensDoModulo()[0]);
  // Fields 1, 7, 11, 42, 48, 60 in the primary bitmap; 70 in the secondary.
  EXPECT_EQ(t.substr(0, 36), "0800" "8220000000410010" "0400000000000000");
  EXPECT_EQ(t.substr(36),
            "0615123045" "000000" "000001234567890" "009*00000042" "009CVX199911" "001");
}

TEST(MensagensIsoTexto, VendaAVistaSemBitmapSecundario) {
  iso_teste::RelogioFixo relogio;
  std::string t = iso_teste::Monta(iso_teste::MensagensDoModulo()[2]);
  EXPECT_EQ(t.substr(0, 4), "0200");
  EXPECT_LT(t[4], '8');  // no secondary bitmap announced
  EXPECT_NE(t.find("0081234ABCD"), std::string::npos);  // field 61: 8 hex characters
  EXPECT_NE(t.find("346062820000000001=29121010000000000"), std::string::npos);
}

}  // namespace
