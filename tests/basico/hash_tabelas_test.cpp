/*
 * Checks a hash that sums up a set of table records in one buffer. Each test feeds records through
 * AcumulaHashTab into one or more Hash objects and compares them as hex text. The first 32 hex
 * characters change with every position tried inside a "03" record, while the last 32 stay zero
 * without such a kind-1 record and ignore some of its positions. The order of the calls does not
 * matter.
 */
#include "basico/hash_tabelas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The constructor has to zero b, because AcumulaHashTab folds each record into what b already
// holds.
struct Hash {
  uint8_t b[kTamHashTab];
  Hash() { ZeraHashTab(b); }
  std::string Hexa() const {
    char t[kTamHashTabHexa];
    HashTabParaHexa(t, b);
    return t;
  }
  std::string Inteiros() const { return Hexa().substr(0, 32); }
  std::string Neutros() const { return Hexa().substr(32); }
};

// An application record of kind "03" (positions 61-62, from 1), 170 characters.
std::string Aplicacao03(char preenche = 'A') {
  std::string r(170, preenche);
  r[60] = '0';
  r[61] = '3';
  return r;
}

}  // namespace

TEST(HashTabelas, ZeradoEAcumulacaoReversivel) {
  Hash h;
  EXPECT_EQ(h.Hexa(), std::string(64, '0'));
  const std::string r = Aplicacao03();
  AcumulaHashTab(1, r.c_str(), h.b);
  EXPECT_NE(h.Inteiros(), std::string(32, '0'));
  EXPECT_NE(h.Neutros(), std::string(32, '0'));
  // A second call with the same kind and text cancels the first, so a record can be taken out
  // without hashing the others again.
  AcumulaHashTab(1, r.c_str(), h.b);
  EXPECT_EQ(h.Hexa(), std::string(64, '0'));
}

TEST(HashTabelas, NaoDependeDaOrdem) {
  const std::string registros[] = {Aplicacao03('B'), "chave CA 01", "revogada 9"};
  Hash a, b;
  AcumulaHashTab(1, registros[0].c_str(), a.b);
  AcumulaHashTab(2, registros[1].c_str(), a.b);
  AcumulaHashTab(3, registros[2].c_str(), a.b);
  AcumulaHashTab(3, registros[2].c_str(), b.b);
  AcumulaHashTab(1, registros[0].c_str(), b.b);
  AcumulaHashTab(2, registros[1].c_str(), b.b);
  EXPECT_EQ(a.Hexa(), b.Hexa());
  // Upper-case hex.
  EXPECT_EQ(a.Hexa().find_first_of("abcdef"), std::string::npos);
}

TEST(HashTabelas, FaixasVariaveisSoNaSegundaMetade) {
  const std::string base = Aplicacao03();
  struct Caso {
    const char* nome;
    int tipo;
    size_t posicao;  // from 1; the character there is changed
    bool mesmaSegundaMetade;
  };
  const Caso casos[] = {
      {"posicao 7", 1, 7, true},         {"posicao 63", 1, 63, true},
      {"posicao 126", 1, 126, true},     {"posicao 164", 1, 164, true},
      {"posicao 127", 1, 127, false},    {"posicao 6", 1, 6, false},
  };
  Hash hBase;
  AcumulaHashTab(1, base.c_str(), hBase.b);
  for (const Caso& c : casos) {
    std::string outro = base;
    // posicao counts from 1, so the case for 127 changes index 126.
    outro[c.posicao - 1] = 'Z';
    Hash h;
    AcumulaHashTab(c.tipo, outro.c_str(), h.b);
    EXPECT_NE(h.Inteiros(), hBase.Inteiros()) << c.nome;
    EXPECT_EQ(h.Neutros() == hBase.Neutros(), c.mesmaSegundaMetade) << c.nome;
  }
  // Kind other than 1, or not "03", or shorter than 62: the second half stays zero.
  for (auto [tipo, texto] : {std::pair{2, base}, std::pair{1, std::string(170, 'A')},
                             std::pair{1, base.substr(0, 61)}}) {
    // The 61-character text keeps the '0' at index 60 but loses the '3' at index 61, so it does
    // not count as "03".
    Hash h;
    AcumulaHashTab(tipo, texto.c_str(), h.b);
    EXPECT_EQ(h.Neutros(), std::string(32, '0')) << tipo << " " << texto.size();
  }
  // 62 characters: the neutralised ranges lie mostly beyond the text; no read past it.
  Hash h;
  AcumulaHashTab(1, base.substr(0, 62).c_str(), h.b);
  EXPECT_NE(h.Neutros(), std::string(32, '0'));
}

TEST(HashTabelas, SoOsPrimeiros1023Caracteres) {
  std::string longo(1500, 'x'), outro(1500, 'x');
  // Index 1200 lies past the 1023 characters that count, so both texts must hash alike.
  outro[1200] = 'y';
  Hash a, b, c;
  AcumulaHashTab(2, longo.c_str(), a.b);
  AcumulaHashTab(2, outro.c_str(), b.b);
  AcumulaHashTab(2, longo.substr(0, 1023).c_str(), c.b);
  EXPECT_EQ(a.Hexa(), b.Hexa());
  EXPECT_EQ(a.Hexa(), c.Hexa());
}
