// BIN range tables: range texts, the order that makes the narrowest range win, the
// tabrot.bin loader against damaged files, the modules' capability bits and the dump.
#include "tests/terminal_manager/bin/bin_util.h"

#include <fstream>

namespace bin_teste {
namespace {

// A text gives nine-digit bounds: the lower end is padded with zeros and the upper with nines.
// "4576-4580" runs from 457600000 to 458099999. A text without '-' uses the same digits for both
// ends, so an empty one covers everything from 0 to 999999999.
TEST(FaixasBin, TextoDeFaixa) {
  struct Caso {
    const char* texto;
    uint32_t inferior, superior;
  } casos[] = {
      {"4576", 457600000, 457699999},
      {"4576-4580", 457600000, 458099999},
      {"123456789012", 123456789, 123456789},  // digits past the ninth are read past
      {"45-", 450000000, 999999999},           // no digits after '-': all nines
      {"4576x-9", 457600000, 457699999},       // '-' must follow the digits
      {"", 0, 999999999},
  };
  for (const Caso& c : casos) {
    FaixaBin f;
    InterpretaFaixaBin(f, c.texto);
    EXPECT_EQ(f.inferior, c.inferior) << c.texto;
    EXPECT_EQ(f.superior, c.superior) << c.texto;
    // The width is the plain difference, so a range holding a single nine-digit key has width 0,
    // not 1.
    EXPECT_EQ(f.largura, c.superior - c.inferior) << c.texto;
  }
}

// A text that doesn't start with a digit is accepted but adds nothing, so callers still get true.
// Only a list index outside the table gives false.
TEST(FaixasBin, InclusaoIgnoraTextoSemDigitoECresceDeCemEmCem) {
  TabFaixasBin t;
  EXPECT_TRUE(IncluiFaixaBin(kBinCredito, t, "A123", 4));
  EXPECT_TRUE(IncluiFaixaBin(kBinCredito, t, "", 4));
  EXPECT_TRUE(t.listas[kBinCredito].faixas.empty());
  EXPECT_FALSE(IncluiFaixaBin(4, t, "45", 4));
  EXPECT_FALSE(IncluiFaixaBin(-1, t, "45", 4));

  EXPECT_TRUE(IncluiFaixaBin(kBinDebito, t, "123456789012", 7));
  // Refers to the list, not to one of its ranges, so it stays usable when the insertions below
  // make the vector reallocate.
  const ListaFaixasBin& d = t.listas[kBinDebito];
  ASSERT_EQ(d.faixas.size(), 1u);
  EXPECT_EQ(d.faixas[0].inferior, 123456789u);
  EXPECT_EQ(d.faixas[0].rede, 7);
  EXPECT_GE(d.faixas.capacity(), kCrescimentoFaixas);
  // The 150 texts run from "100" to "249". With the range already there the list holds 151, and
  // the last one, at index 150, starts at 249000000.
  for (int i = 0; i < 150; ++i) IncluiFaixaBin(kBinDebito, t, std::to_string(100 + i), 7);
  EXPECT_EQ(d.faixas.size(), 151u);
  EXPECT_EQ(d.faixas[150].inferior, 249000000u);
}

constexpr const char* k4576 = "4576123412341234";

// The table comes by value, so sorting leaves the caller's copy in insertion order. Sorting has to
// precede the search, since the order decides which of several matching ranges wins. The result is
// 0 when no range holds the card.
int RedeDoCartao(TabFaixasBin t, bool emv, const char* cartao) {
  OrdenaTabFaixasBin(t, emv);
  return ProcuraFaixaBinSemTrace(kBinCredito, ChaveCartao(cartao), t).rede;
}

// Width decides first. At equal width the lower start wins: 4601-4602 and 4600-4601 are both
// 199999 wide and both hold 460150000, so the second one, network 9, is chosen. Only identical
// ranges fall back to the network's weight, where other networks such as 33 precede 82, then 4,
// then 5. The EMV order puts 125 ahead of both the start and the weight, but never ahead of a
// narrower range.
TEST(FaixasBin, AFaixaMaisEstreitaVenceEEmpatesSeguemOPesoDaRede) {
  struct Caso {
    const char* nome;
    std::vector<std::pair<const char*, int16_t>> faixas;
    bool emv;
    const char* cartao;
    int rede;
  } casos[] = {
      {"4576 antes de 45", {{"45", 5}, {"4576", 4}}, false, "4576123412341234", 4},
      {"fora da estreita", {{"45", 5}, {"4576", 4}}, false, "4577123412341234", 5},
      {"mesma largura: a mais baixa", {{"4601-4602", 8}, {"4600-4601", 9}}, false,
       "4601500000000000", 9},
      {"iguais 5 e 4: peso 2 antes de 3", {{"4576", 5}, {"4576", 4}}, false, k4576, 4},
      {"iguais 4 e 82: 82 antes", {{"4576", 4}, {"4576", 82}}, false, k4576, 82},
      {"iguais 82 e outra: outra antes", {{"4576", 82}, {"4576", 33}}, false, k4576, 33},
      {"EMV: 125 antes de 4", {{"4576", 4}, {"4576", 125}}, true, k4576, 125},
      {"EMV: 125 antes de uma rede de peso 0", {{"4576", 33}, {"4576", 125}}, true, k4576, 125},
      {"EMV: 125 antes mesmo de uma faixa mais baixa", {{"4575-4576", 4}, {"4576-4577", 125}},
       true, k4576, 125},
      {"sem EMV: 4 e 125 na ordem dada", {{"4576", 4}, {"4576", 125}}, false, k4576, 4},
      {"EMV: a mais estreita ainda vence", {{"45", 125}, {"4576", 4}}, true, k4576, 4},
      {"nada", {{"4576", 4}}, false, "5111111111111111", 0},
      {"chave curta: so os digitos do cartao", {{"4576", 4}}, false, "4576", 0},
  };
  for (const Caso& c : casos) {
    TabFaixasBin t;
    // Insertion follows the order of the case, which matters where the comparison sees a tie:
    // without EMV, 4 and 125 on the same range must stay as given.
    for (auto [texto, rede] : c.faixas) IncluiFaixaBin(kBinCredito, t, texto, rede);
    EXPECT_EQ(RedeDoCartao(t, c.emv, c.cartao), c.rede) << c.nome;
  }
}

TEST(FaixasBin, OrdemEmvEhUmaOrdemEstritaFraca) {
  // A sort with an inconsistent comparison is undefined; check the relation directly.
  std::vector<FaixaBin> fs;
  for (int16_t rede : {4, 5, 82, 125, 33})
    for (const char* texto : {"4576", "4577", "45", "4576-4577"}) {
      FaixaBin f;
      f.rede = rede;
      InterpretaFaixaBin(f, texto);
      fs.push_back(f);
    }
  // Both comparators run over every triple of the 20 ranges built above, which mix equal widths,
  // overlaps and all the networks with a special place in the order.
  for (auto cmp : {&ComparaFaixas, &ComparaFaixasEmv})
    for (const FaixaBin& a : fs)
      for (const FaixaBin& b : fs) {
        // The loops also pair each range with itself, so this covers a range that would sort
        // before itself.
        EXPECT_FALSE(cmp(a, b) && cmp(b, a));
        // Transitivity written as an implication: whenever a precedes b and b precedes c, a must
        // precede c.
        for (const FaixaBin& c : fs) EXPECT_TRUE(!(cmp(a, b) && cmp(b, c)) || cmp(a, c));
      }
}

TEST(FaixasBin, RemoveCopiaELimpa) {
  TabFaixasBin t;
  IncluiFaixaBin(kBinCredito, t, "41", 4);
  IncluiFaixaBin(kBinCredito, t, "51", 5);
  IncluiFaixaBin(kBinCredito, t, "42", 4);
  IncluiFaixaBin(kBinOito, t, "43", 4);
  // A default network is separate from the ranges: it must outlive the removal below and travel
  // with the copy.
  t.listas[kBinDebito].redePadrao = 9;
  RemoveFaixasRede(4, t);
  ASSERT_EQ(t.listas[kBinCredito].faixas.size(), 1u);
  EXPECT_EQ(t.listas[kBinCredito].faixas[0].rede, 5);
  EXPECT_TRUE(t.listas[kBinOito].faixas.empty());

  TabFaixasBin d;
  // Gives the destination a range of its own, to show that copying replaces a list and doesn't
  // merge into it.
  IncluiFaixaBin(kBinOito, d, "99", 1);
  ASSERT_TRUE(CopiaTabFaixasBin(d, t));
  EXPECT_EQ(d.listas[kBinCredito].faixas.size(), 1u);
  EXPECT_TRUE(d.listas[kBinOito].faixas.empty());  // an empty source empties the list
  EXPECT_EQ(d.listas[kBinDebito].redePadrao, 9);
  EXPECT_EQ(d.listas[kBinCredito].redePadrao, kRedeSemPadrao);

  LimpaTabFaixasBin(d);
  for (const ListaFaixasBin& l : d.listas) {
    EXPECT_TRUE(l.faixas.empty());
    // Zero capacity means the storage itself was released; a bare clear() would leave it
    // allocated.
    EXPECT_EQ(l.faixas.capacity(), 0u);
    EXPECT_EQ(l.redePadrao, -1);
  }
}

// ---- tabrot.bin ---------------------------------------------------------------------------

std::string Grupo(int rede, int tipo, std::initializer_list<std::string> registros,
                  int qtd = -1000) {
  // A group opens with 31 bytes of filler, a 16-bit network, one byte of kind and a 16-bit record
  // count, 36 bytes in all. Records of 20 bytes follow, so a group with one record takes 56.
  std::string g(31, 'x');
  Acrescenta16(g, rede);
  g.push_back(static_cast<char>(tipo));
  // The count defaults to the real number of records. The marker is -1000 because the damaged-file
  // cases need to write -1 as a count.
  Acrescenta16(g, qtd == -1000 ? static_cast<int>(registros.size()) : qtd);
  for (std::string r : registros) {
    // Pads with NULs to the fixed record size; a text of exactly 20 characters ends up without any
    // NUL.
    r.resize(20, '\0');
    g += r;
  }
  return g;
}

// The group count is passed apart from the groups themselves, so a header can promise more than
// the file holds.
std::string TabRot(int grupos, std::initializer_list<std::string> corpo, int versao = 1) {
  std::string s;
  Acrescenta16(s, versao);
  Acrescenta16(s, grupos);
  for (const std::string& g : corpo) s += g;
  return s;
}

int Interpreta(const std::string& s, TabFaixasBin& t) {
  return InterpretaTabRot(wire::ComoBytes(s), t);
}

// A positive kind adds its records as ranges to a list; a negative one sets the default network of
// the matching list, so -2 sets the debit default. Records of default groups and of unknown kinds
// must still be stepped over, or the groups after them would be read from the wrong offset.
TEST(TabRot, GruposDeFaixasEDePadroes) {
  TabFaixasBin t;
  const std::string arq = TabRot(5, {Grupo(5, 1, {"5111", "5200-5299"}), Grupo(300, -2, {"ignorado"}),
                                     Grupo(4, 3, {"6011"}), Grupo(7, 9, {"1234"}),
                                     Grupo(0, 2, {"4010"})});
  EXPECT_EQ(Interpreta(arq, t), kTabRotOk);
  ASSERT_EQ(t.listas[kBinCredito].faixas.size(), 2u);
  EXPECT_EQ(t.listas[kBinCredito].faixas[1].inferior, 520000000u);
  EXPECT_EQ(t.listas[kBinDebito].redePadrao, 251);  // network 300 is outside 1-203
  ASSERT_EQ(t.listas[kBinDebito].faixas.size(), 1u);
  EXPECT_EQ(t.listas[kBinDebito].faixas[0].rede, 251);  // network 0 likewise
  ASSERT_EQ(t.listas[kBinCombustivel].faixas.size(), 1u);
  EXPECT_EQ(t.listas[kBinCombustivel].faixas[0].rede, 4);
  EXPECT_TRUE(t.listas[kBinOito].faixas.empty());  // kind 9 skipped
}

// Loading isn't all or nothing: ranges read before the damage stay in the table even when the
// result is an error. With a count of 30000 and one real record, that record is kept and the
// result is kTabRotTruncado. Unusable records alone are not damage, but a file that applies
// nothing has its own result, and setting a default counts as applying something.
TEST(TabRot, ArquivosDanificados) {
  const std::string bom = Grupo(5, 1, {"5111"});
  std::string semNul = Grupo(5, 1, {"5222", "52223333444455556666"});  // 2nd: 20 digits, no NUL
  struct Caso {
    const char* nome;
    std::string arq;
    int resultado;
    size_t faixas;
  } casos[] = {
      {"4 bytes", TabRot(0, {}), kTabRotCurto, 0},
      {"versao 2", TabRot(1, {bom}, 2), kTabRotVersao, 0},
      {"grupos negativos", TabRot(-1, {bom}), kTabRotGruposNegativo, 0},
      {"grupo truncado", TabRot(2, {bom, bom.substr(0, 30)}), kTabRotTruncado, 1},
      {"registro truncado", TabRot(1, {bom.substr(0, bom.size() - 1)}), kTabRotTruncado, 0},
      {"registros negativos", TabRot(2, {bom, Grupo(5, 1, {}, -1)}), kTabRotTruncado, 1},
      {"contagem alem dos bytes", TabRot(1, {Grupo(5, 1, {"5111"}, 30000)}), kTabRotTruncado, 1},
      {"padrao sem registros exigidos", TabRot(1, {Grupo(5, -1, {}, 2)}), kTabRotTruncado, 0},
      {"grupos alem do arquivo", TabRot(3, {bom}), kTabRotTruncado, 1},
      {"registro sem NUL", TabRot(1, {semNul}), kTabRotOk, 1},
      {"nada aplicado", TabRot(1, {Grupo(5, 1, {"abc", ""})}), kTabRotNadaAplicado, 0},
      {"so um padrao", TabRot(1, {Grupo(5, -1, {})}), kTabRotOk, 0},
  };
  for (const Caso& c : casos) {
    TabFaixasBin t;
    EXPECT_EQ(Interpreta(c.arq, t), c.resultado) << c.nome;
    EXPECT_EQ(t.listas[kBinCredito].faixas.size(), c.faixas) << c.nome;
  }
}

class TabRotArquivo : public BinTest {};

TEST_F(TabRotArquivo, DaInstalacaoEDaEmpresa) {
  TabFaixasBin t;
  EXPECT_EQ(CarregaTabRot(t, {}, true), kTabRotSemArquivo);
  raiz_.Escreve("config/tabrot.bin", TabRot(1, {Grupo(5, 1, {"5111"})}));
  // The file exists by now, so this result comes from the switch alone, and the table must stay
  // untouched.
  EXPECT_EQ(CarregaTabRot(t, {}, false), kTabRotDesabilitado);
  EXPECT_TRUE(t.listas[kBinCredito].faixas.empty());
  EXPECT_EQ(CarregaTabRot(t, {}, true), kTabRotOk);
  EXPECT_EQ(t.listas[kBinCredito].faixas.size(), 1u);

  raiz_.Escreve("config/empresas/EMP00001/tabrot.bin", TabRot(1, {Grupo(9, -1, {})}));
  TabFaixasBin e;
  EXPECT_EQ(CarregaTabRot(e, "EMP00001", true), kTabRotOk);
  EXPECT_EQ(e.listas[kBinCredito].redePadrao, 9);
  // A code that could leave the company directory never becomes a path.
  for (const char* codigo : {"../../..", "EMP0000/", "********", "EMP0001"})
    EXPECT_EQ(CarregaTabRot(e, codigo, true), kTabRotSemArquivo) << codigo;
  // The explicit length is needed because the text contains NULs; as a plain C string it would end
  // after one byte.
  raiz_.Escreve("config/empresas/EMP00002/tabrot.bin", std::string("\x01\x00\x01\x00", 4));
  EXPECT_EQ(CarregaTabRot(e, "EMP00002", true), kTabRotCurto);
}

// ---- Capability bits --------------------------------------------------------------------------

TEST(FlagsModulo, TextoDoItemY) {
  struct Caso {
    const char* texto;
    uint32_t flags;
  } casos[] = {
      {"1;3;", 1 | 4}, {"1;3", 1},       {"2;4;5;", 2 | 8 | 16}, {"6;0;9;", 0},
      {"12;1;", 1},    {";;1,", 1},      {"", 0},                {"99999999999;5;", 16},
  };
  for (const Caso& c : casos) EXPECT_EQ(InterpretaFlagsModulo(c.texto), c.flags) << c.texto;

  FlagsModulo f;
  f.Liga(7, 8);
  f.Le(7, "1;3;");  // replaces what the module had
  EXPECT_TRUE(f.Testa(7, 1));
  EXPECT_TRUE(f.Testa(7, 4));
  EXPECT_FALSE(f.Testa(7, 8));
  // Module numbers outside the table are ignored silently on writing and read back as having no
  // flags.
  for (int fora : {0, 250, -1, 1000}) {
    f.Liga(fora, 1);
    f.Le(fora, "1;");
    EXPECT_FALSE(f.Testa(fora, 1)) << fora;
  }
  f.Zera(7);
  EXPECT_EQ(f.Valor(7), 0u);
  f.Liga(3, 2);
  // 249 lies just below the refused 250, so a reset that stopped short of the end would show here.
  f.Liga(249, 16);
  f.ZeraTodas();
  EXPECT_FALSE(f.Testa(3, 2));
  EXPECT_FALSE(f.Testa(249, 16));
}

// ---- Dump -------------------------------------------------------------------------------------

class DumpFaixas : public BinTest {};

TEST_F(DumpFaixas, ArquivoDoDiaEConsole) {
  TabFaixasBin t;
  IncluiFaixaBin(kBinCredito, t, "4576", 4);
  IncluiFaixaBin(kBinOito, t, "12-13", 125);
  // All four lists get a heading with their count, even when empty. The file uses CRLF and closes
  // each dump with a blank line. Time and date are literals here, so the fixture's clock has to be
  // fixed.
  const std::string esperado =
      "--- 00000011: 13:04:09 Credito (1) ---\r\n"
      "457600000-457699999( 99999)>004\r\n"
      "--- 00000011: 13:04:09 Debito (0) ---\r\n"
      "--- 00000011: 13:04:09 Combustivel (0) ---\r\n"
      "--- 00000011: 13:04:09 Bin Oito (1) ---\r\n"
      "120000000-139999999(19999999)>125\r\n"
      "\r\n";
  cfg_.HabilitaDumpRanges = 1;
  ::testing::internal::CaptureStdout();
  DumpFaixasBin(Ctx(), t, "EMP00001", "00000011");
  DumpFaixasBin(Ctx(), t, "EMP00001", "00000011");  // appended
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(raiz_.Le("audit/ranges-EMP00001-20240305.txt"), esperado + esperado);

  cfg_.HabilitaDumpRanges = 0;
  cfg_.Trace = true;
  ::testing::internal::CaptureStdout();
  DumpFaixasBin(Ctx(), TabFaixasBin{}, "********", "");
  // 39 characters are exactly the first heading with its line end, which on the console is a bare
  // newline and not CRLF.
  EXPECT_EQ(::testing::internal::GetCapturedStdout().substr(0, 39),
            "--- ********: 13:04:09 Credito (0) ---\n");
  EXPECT_FALSE(std::ifstream(raiz_.raiz() + "/audit/ranges-********-20240305.txt").good());

  // The file switch goes back on so that only the company code can be what keeps the file from
  // being written.
  cfg_.HabilitaDumpRanges = 1;
  DumpFaixasBin(Ctx(), t, "../x/abc", "");  // no file for a code that is no company code
  EXPECT_FALSE(std::ifstream(raiz_.raiz() + "/audit/ranges-../x/abc-20240305.txt").good());
}

}  // namespace
}  // namespace bin_teste
