// Shape of the field dictionary: which elements are variable and how long their prefix
// is, how many characters the binary elements take, and the lookup's range.
#include <gtest/gtest.h>

#include <set>

#include "hipercard_module/iso8583/dicionario_iso.h"

namespace {

// Expands pairs of first and last field, both inclusive, into a set: {2, 2} gives only 2 and {32,
// 35} gives 32, 33, 34 and 35.
std::set<int> Faixa(std::initializer_list<std::pair<int, int>> faixas) {
  std::set<int> s;
  for (auto [a, b] : faixas)
    for (int c = a; c <= b; ++c) s.insert(c);
  return s;
}

TEST(DicionarioIso, CadaCampoTemSuaEntradaNaOrdem) {
  for (int c = 1; c <= 128; ++c) {
    // 999 is no valid index, so a lookup that reports success without storing an index is noticed.
    size_t i = 999;
    // Has to be an ASSERT: after a failed lookup, i would still be 999 and the table would be read
    // far past its end.
    ASSERT_TRUE(ProcuraCampoDicionario(c, &i)) << c;
    EXPECT_EQ(i, static_cast<size_t>(c - 1));
    EXPECT_EQ(DicionarioIso[i].campo, c);
  }
  // A failed lookup must leave the caller's index as it was, hence the check against the same 7
  // after every miss.
  size_t i = 7;
  for (int c : {-1, 0, 129, 255}) {
    EXPECT_FALSE(ProcuraCampoDicionario(c, &i)) << c;
    EXPECT_EQ(i, 7u);
  }
}

TEST(DicionarioIso, CamposVariaveisEPrefixos) {
  // Together the two sets name every variable field. Any field in neither must be fixed with no
  // prefix, so a change of length type in the dictionary has to be made here as well.
  const std::set<int> llvar = Faixa({{2, 2}, {32, 35}, {44, 45}, {54, 54}, {99, 103}});
  const std::set<int> lllvar = Faixa({{36, 36}, {46, 48}, {55, 63}, {104, 127}});
  for (const auto& e : DicionarioIso) {
    int c = e.campo;
    if (llvar.count(c)) {
      EXPECT_EQ(e.tipoTamanho, kTamanhoLlvar) << c;
      EXPECT_EQ(DigitosPrefixoIso(e), 2u) << c;
    } else if (lllvar.count(c)) {
      EXPECT_EQ(e.tipoTamanho, kTamanhoLllvar) << c;
      EXPECT_EQ(DigitosPrefixoIso(e), 3u) << c;
    } else {
      EXPECT_FALSE(TamanhoVariavelIso(e)) << c;
      EXPECT_EQ(DigitosPrefixoIso(e), 0u) << c;
    }
    EXPECT_NE(e.tipoConteudo, kConteudoLetras) << c;  // no element uses it
  }
}

TEST(DicionarioIso, TiposDeDataEHora) {
  // Tables are indexed by field minus one, which holds because entry i describes field i + 1.
  EXPECT_EQ(DicionarioIso[7 - 1].tipoTamanho, kTamanhoDataHora);
  EXPECT_EQ(DicionarioIso[12 - 1].tipoTamanho, kTamanhoHora);
  EXPECT_EQ(DicionarioIso[14 - 1].tipoTamanho, kTamanhoDataAAMM);
  for (int c : {13, 15, 16, 17}) EXPECT_EQ(DicionarioIso[c - 1].tipoTamanho, kTamanhoDataMMDD) << c;
}

// Binary elements travel as maximum / 8 x 2 hexadecimal characters: field 65 (1 bit)
// takes none, field 61 (variable, 32 bits) at most 8.
TEST(DicionarioIso, ElementosBinarios) {
  struct Caso {
    int campo;
    size_t caracteres;
  };
  const Caso casos[] = {{1, 16}, {52, 16}, {61, 8}, {64, 16}, {65, 0}, {96, 16}, {128, 16}};
  // Gathers the fields checked as binary, so that the loop below can also prove the reverse: no
  // other entry is binary.
  std::set<int> binarios;
  for (const auto& k : casos) {
    const auto& e = DicionarioIso[k.campo - 1];
    EXPECT_EQ(e.tipoConteudo, kConteudoBinario) << k.campo;
    EXPECT_EQ(MaximoCaracteresIso(e), k.caracteres) << k.campo;
    binarios.insert(k.campo);
  }
  for (const auto& e : DicionarioIso)
    if (!binarios.count(e.campo)) {
      EXPECT_NE(e.tipoConteudo, kConteudoBinario) << int(e.campo);
    }
}

TEST(DicionarioIso, MaximosQueAsMensagensUsam) {
  struct Caso {
    int campo;
    uint16_t conteudo;
    size_t maximo;
  };
  // The maximum leaves out the length prefix, and for fixed fields it is the exact width. Field 54
  // is listed with 120 although its two-digit prefix cannot count past 99, so the dictionary alone
  // does not give the longest value that can be sent.
  const Caso casos[] = {
      {2, kConteudoNumerico, 19},     {3, kConteudoNumerico, 6},
      {4, kConteudoNumerico, 12},     {11, kConteudoNumerico, 6},
      {22, kConteudoNumerico, 3},     {32, kConteudoNumerico, 11},
      {35, kConteudoTrilha, 37},      {36, kConteudoTrilha, 104},
      {38, kConteudoAlfanumerico, 6}, {39, kConteudoAlfanumerico, 2},
      {41, kConteudoQualquer, 8},     {42, kConteudoQualquer, 15},
      {48, kConteudoQualquer, 999},   {49, kConteudoNumerico, 3},
      {53, kConteudoNumerico, 16},    {54, kConteudoQualquer, 120},
      {67, kConteudoNumerico, 2},     {70, kConteudoNumerico, 3},
      {82, kConteudoNumerico, 12},    {90, kConteudoNumerico, 42},
      {104, kConteudoQualquer, 100},  {125, kConteudoQualquer, 999},
      {127, kConteudoQualquer, 999},
  };
  for (const auto& k : casos) {
    const auto& e = DicionarioIso[k.campo - 1];
    EXPECT_EQ(e.tipoConteudo, k.conteudo) << k.campo;
    EXPECT_EQ(MaximoCaracteresIso(e), k.maximo) << k.campo;
  }
}

}  // namespace
