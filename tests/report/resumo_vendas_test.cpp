/*
 * Checks how log records are added up into the sales summary, and how cancellations of purchases
 * that were no sale are taken out again. The Resumo helper carries one pass: it extracts a
 * record's fields, notes its key, builds a context and files the record, while blocks, withdrawal
 * and payment rows, documents and matched cancellations pile up from one record to the next. Tests
 * mostly read the outcome through Celulas(), a text of the filled cells. The cancellation tests
 * write real log files, because the purchase is searched for in the file named by caminhoLog,
 * which therefore has to be set before filing. The correction step comes last and works on what
 * filing left in estado.
 */
#include "report/log/resumo_vendas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basico/os2/caminho.h"
#include "txlog/leitor_log.h"
#include "tests/report/registro_util.h"
#include "tests/report/relatorio_util.h"

namespace {

// A summary pass without the listing around it: the company/PDV table adds a block for
// each new key, as the table does before a record is filed.
struct Resumo {
  // These three outlive a single record: the cells and rows, the matches that the correction step
  // reads later, and the documents already cancelled. A test that needs a clean start makes a new
  // Resumo.
  ResumoVendas resumo;
  EstadoResumo estado;
  TabDocumentos docs;
  ClassificaResumo classifica;
  // Position i here belongs to blocos[i], since NotaEntrada extends both lists together. The size
  // is handed to the filing as the number of entries in use.
  std::vector<std::string> chavesTabela;
  // With "dat" the columns that depend on a "POL" file stay out of play;
  // ColunasDaExtensaoEDoArquivo changes it to reach them.
  std::string extensaoLog = "dat";
  std::string caminhoLog;
  ExtensoesRegistro ext;
  // Far above what these tests need, so that the table fills up only where a test lowers it, as
  // SemEntradaNadaArquiva does with 1.
  size_t limiteEntradas = 10000;
  std::vector<std::pair<int, int>> parceladas;  // (column - 1, group) the instalment hook saw
  // The lambda captures this, so a copy of a Resumo would still report into the object it was
  // copied from. Keep using the original object in tests that look at parceladas.
  GanchoParceladas gancho = [this](const ContextoResumo&, int c, int g) { parceladas.push_back({c, g}); };

  // Fills `c` from the record as the loop does; the product and network names as given.
  static CamposRegistro Campos(const RegistroAvaliado& a, const std::string& produto, const std::string& rede) {
    // The two names are written after the extraction, so they hold whatever it put there. The
    // count of invalid fields is dropped, as no test here looks at it.
    CamposRegistro c;
    int32_t invalidos = 0;
    ExtraiCamposRegistro(a, c, invalidos);
    c.NomeProduto = produto;
    c.NomeAutorizador = rede;
    return c;
  }

  // A known key changes nothing, and a full table returns before either list grows, which keeps
  // keys and blocks aligned. The comparison takes the whole key. The new block is added without a
  // key; it gets one when a record is filed under it.
  void NotaEntrada(const CamposRegistro& c) {
    const std::string chave = ChaveResumo(c, classifica);
    for (const std::string& k : chavesTabela)
      if (k == chave) return;
    if (chavesTabela.size() >= limiteEntradas) return;
    chavesTabela.push_back(chave);
    resumo.blocos.push_back(NovoBlocoResumo());
  }

  // The entry count is taken at the moment of the call, so NotaEntrada has to run first: with the
  // old count, the block just added would lie beyond the entries in use and the record would not
  // be filed. The extension reader is left out here; SaqueDasExtensoes sets it on the returned
  // context.
  ContextoResumo Contexto(const RegistroAvaliado& a, const CamposRegistro& c) {
    return ContextoResumo{a, c, ext, extensaoLog, caminhoLog, classifica, docs, resumo, estado,
                          chavesTabela.size(), nullptr, &gancho};
  }

  void Arquiva(const RegistroLog& r, const std::string& produto = "HIPERCARD", const std::string& rede = "HIPER",
               const std::string& parcelas = "<record>") {
    RegistroAvaliado a(r);
    CamposRegistro c = Campos(a, produto, rede);
    if (parcelas != "<record>") c.TextoParcelas = parcelas;
    NotaEntrada(c);
    ContextoResumo ctx = Contexto(a, c);
    insere_registro_na_grade_resumo(ctx);
    AcumulaPreAutorizacao(ctx);
  }

  // Skips blocks that are null, which SemEntradaNadaArquiva puts in on purpose, and gives back
  // nullptr for a key without a block. The pointer belongs to the summary, so use it before blocks
  // are removed.
  const BlocoResumoEmpresa* Bloco(const std::string& chave) const {
    for (const auto& b : resumo.blocos)
      if (b && b->chave == chave) return b.get();
    return nullptr;
  }

  // Every filled cell of every block: "key product g.c T completed/amount pending/amount".
  std::string Celulas() const {
    // The separator is written only once the stream holds text, so an empty summary gives "" and
    // no stray "; ". A product slot without columns leaves no trace in the text; tests that care
    // about such a slot look at the block itself.
    std::ostringstream o;
    for (const auto& b : resumo.blocos) {
      if (!b) continue;
      for (const SlotResumo& s : b->produtos)
        for (const auto& [gc, col] : s.colunas)
          o << (o.tellp() > 0 ? "; " : "") << b->chave << " " << s.produto << " " << gc.first << "." << gc.second
            << " " << col.tipo << " " << col.completas.qtde << "/" << col.completas.valor << " "
            << col.pendentes.qtde << "/" << col.pendentes.valor;
    }
    return o.str();
  }
};

// The field zeroed, then the text written over it (all 13 characters of an amount).
void PoeCampo(RegistroLog& r, CampoLog c, std::string_view texto) {
  // Without the zeroing, a short text such as "100" would leave the old bytes of the field behind
  // it and read as a longer amount. An empty text leaves the field all zero bytes, which is how
  // the empty-amount cases are made.
  for (size_t i = 0; i < c.largura; ++i) r.Bytes()[c.offset + i] = 0;
  Poe(r, c.offset, texto);
}

// A record of LOJA0001's terminal PDV00001, approved and completed unless told otherwise.
RegistroLog Registro(int funcao, int rede = 51, int estado = 4, const char* proc = "003000",
                     const char* resp = "00", const char* valor = "0000000010500") {
  // Mind the argument order: RegistroTeste takes the network first, while this helper takes the
  // function first. Both are plain integers, so a swap compiles without complaint and files the
  // record somewhere else.
  RegistroLog r = RegistroTeste(rede, funcao, estado);
  r.DefineTexto(kCampoCodigoProcessamento, proc);
  r.DefineTexto(kCampoCodigoResposta, resp);
  PoeCampo(r, kCampoValor, valor);
  return r;
}

}  // namespace

// The group and column each kind of record is filed in, and its cells.
TEST(ResumoVendas, GrupoEColunaPorRegistro) {
  struct Caso {
    const char* nome;
    RegistroLog registro;
    const char* parcelas;  // the instalment text as extracted ("<record>": the record's)
    const char* celulas;   // "group.column type completed/amount pending/amount"; "" nothing
  };
  // The expected group depends on the high half of this byte: 0x30 gives 3 and credit, 0x21 gives
  // 2 and debit with its low 1 ignored, 0x10 gives 1 and no cell.
  auto modo = [](RegistroLog r, uint8_t byte) {
    r.Bytes()[kCampoModoEntrada.offset] = byte;
    return r;
  };
  auto compl5 = [](RegistroLog r, const char* saque) {
    Poe(r, kCampoValorSaque.offset, saque);  // network 5's text, before the amount
    return r;
  };
  // Writes only the characters given and does not clear the field first, unlike PoeCampo.
  auto parcel = [](RegistroLog r, const char* p) {
    Poe(r, kCampoParcelas.offset, p);
    return r;
  };
  // Read "2.24 C 1/10500 0/0" as group 2, column 24, type C, one completed record of 10500 and
  // none pending. Neighbouring rows often differ in one input, so a failure points at the rule
  // that reads it: the same 3-instalment sale goes to column 5 on network 51 and to column 6 on
  // network 1. When adding a rule, add the row just outside it too, as the "other proc" cases do.
  const Caso casos[] = {
      {"credit sale, no instalment", Registro(48), "<record>", "1.4 C 1/10500 0/0"},
      {"credit sale, 3 instalments", parcel(Registro(48), "03"), "<record>", "1.5 C 1/10500 0/0"},
      {"same on network 1", parcel(Registro(48, 1), "03"), "<record>", "1.6 C 1/10500 0/0"},
      {"proc 003010", parcel(Registro(49, 51, 4, "003010"), "03"), "<record>", "1.5 C 1/10500 0/0"},
      {"proc 003800 network 1", parcel(Registro(49, 1, 4, "003800"), "03"), "<record>", "1.5 C 1/10500 0/0"},
      {"other proc, fc 48", parcel(Registro(48, 51, 4, "000000"), "03"), "<record>", "1.5 C 1/10500 0/0"},
      {"other proc, fc 49", parcel(Registro(49, 51, 4, "000000"), "03"), "<record>", "1.6 C 1/10500 0/0"},
      {"invalid instalment text", Registro(49, 51, 4, "000000"), "??", "1.6 C 1/10500 0/0"},
      {"network 50 virtual", Registro(48, 50, 4, "002030"), "<record>", "5.4 C 1/10500 0/0"},
      {"network 50 virtual denied: type set by nothing", Registro(48, 50, 4, "002030", "05"), "<record>", ""},
      {"network 50 other proc: credit", Registro(48, 50, 4, "003000"), "<record>", "1.4 C 1/10500 0/0"},
      {"fc 131 nibble 3: credit", modo(Registro(131), 0x30), "<record>", "1.4 C 1/10500 0/0"},
      {"fc 131 nibble 2: debit", modo(Registro(131), 0x21), "<record>", "2.1 C 1/10500 0/0"},
      {"fc 131 nibble 1: nothing", modo(Registro(131), 0x10), "<record>", ""},
      {"fc 0x13 completed", Registro(0x13), "<record>", "4.4 C 1/10500 0/0"},
      {"fc 0x13 pending: both cells, whatever the state", Registro(0x13, 51, 2), "<record>",
       "4.4 P 1/10500 1/10500"},
      {"fc 16 approved", Registro(16), "<record>", "4.4 C 1/10500 0/0"},
      {"fc 17 state 133", Registro(17, 51, 133), "<record>", "4.4 C 1/10500 0/0"},
      {"fc 18 state 135 denied", Registro(18, 51, 135, "003000", "05"), "<record>", ""},
      {"fc 16 pending: not summarised", Registro(16, 51, 2), "<record>", ""},
      {"fc 25 with instalment 1", parcel(Registro(25), "1"), "<record>", "4.4 C 1/10500 0/0"},
      {"fc 28 with 3 instalments", parcel(Registro(28), "03"), "<record>", "4.18 C 1/10500 0/0"},
      {"fc 28 pending: not summarised", Registro(28, 51, 2), "<record>", ""},
      {"network 118 proc 003040", Registro(48, 118, 4, "003040"), "<record>", "1.26 C 1/10500 0/0"},
      {"fc 52 network 23 003900", Registro(52, 23, 4, "003900"), "<record>", "1.19 C 1/10500 0/0"},
      {"fc 53 network 23 003901", Registro(53, 23, 4, "003901"), "<record>", "1.19 C 1/10500 0/0"},
      {"fc 52 network 23 other proc: prorata", Registro(52, 23, 4, "003000"), "<record>", "1.7 C 1/10500 0/0"},
      {"fc 53 network 4", Registro(53, 4), "<record>", "1.23 C 1/10500 0/0"},
      {"network 58, 1 instalment", parcel(Registro(49, 58), "01"), "<record>", "1.4 C 1/10500 0/0"},
      {"network 58, 3 instalments 003000", parcel(Registro(49, 58), "03"), "<record>", "1.5 C 1/10500 0/0"},
      {"network 58, 3 instalments other", parcel(Registro(49, 58, 4, "003001"), "03"), "<record>",
       "1.6 C 1/10500 0/0"},
      {"network 93 fc 48 cash", Registro(48, 93), "<record>", "1.20 C 1/10500 0/0"},
      {"network 93 fc 50 instalments", parcel(Registro(50, 93), "05"), "<record>", "1.22 C 1/10500 0/0"},
      {"fc 59", parcel(Registro(59), "05"), "<record>", "1.21 C 1/10500 0/0"},
      {"fc 0xA0 instalments", parcel(Registro(0xA0, 51, 4, "000000"), "03"), "<record>", "1.5 C 1/10500 0/0"},
      {"credit cancellation, no purchase in a file", Registro(54), "<record>", ""},
      {"credit pending", Registro(48, 51, 2), "<record>", "1.4 P 0/0 1/10500"},
      {"network 41 state 33 pending", Registro(48, 41, 33), "<record>", "1.4 P 0/0 1/10500"},
      {"debit cash", Registro(32), "<record>", "2.1 C 1/10500 0/0"},
      {"debit pre-dated", Registro(34), "<record>", "2.3 C 1/10500 0/0"},
      {"debit instalments", Registro(36), "<record>", "2.2 C 1/10500 0/0"},
      {"debit CDC", Registro(40), "<record>", "2.9 C 1/10500 0/0"},
      {"fc 39 query: nothing", Registro(39), "<record>", ""},
      {"network 5 090000: withdrawal purchase", compl5(Registro(32, 5, 4, "090000"), "2000"), "<record>",
       "2.24 C 1/10500 0/0"},
      {"090000 on another network: cash", Registro(32, 51, 4, "090000"), "<record>", "2.1 C 1/10500 0/0"},
      {"debit cancellation 200000: filed as a sale column", Registro(35, 5, 4, "200000"), "<record>",
       "2.25 C 1/10500 0/0"},
      {"guarantee", Registro(121), "<record>", "3.1 C 1/10500 0/0"},
      {"guarantee denied", Registro(116, 51, 4, "003000", "05"), "<record>", ""},
      {"empty amount: count only", Registro(48, 51, 4, "003000", "00", ""), "<record>", "1.4 C 1/0 0/0"},
      {"13-digit amount", Registro(48, 51, 4, "003000", "00", "9999999999999"), "<record>",
       "1.4 C 1/9999999999999 0/0"},
  };
  // A new Resumo for each case keeps keys, documents and cells of one record from reaching the
  // next. No classification is ticked, so the key is the company alone and each filled cell starts
  // with "LOJA0001 HIPERCARD". An empty expectation stays empty, because a record that is not
  // filed leaves no text at all.
  for (const Caso& c : casos) {
    Resumo r;
    r.Arquiva(c.registro, "HIPERCARD", "HIPER", c.parcelas);
    std::string esperado = c.celulas;
    if (!esperado.empty()) esperado = "LOJA0001 HIPERCARD " + esperado;
    EXPECT_EQ(r.Celulas(), esperado) << c.nome;
  }
}

// The record's log file and extension records give some columns.
TEST(ResumoVendas, ColunasDaExtensaoEDoArquivo) {
  struct {
    const char* extensao;
    int rede, funcao, indicador125;
    const char* proc;
    int coluna;
  } casos[] = {
      {"POL", 51, 56, 0, "003000", 4}, {"pol", 51, 56, 0, "182000", 6}, {".POL", 51, 56, 0, "172000", 5},
      {"dat", 51, 56, 0, "182000", 6},  // not "POL": the instalment rules (fc 56, other proc)
      {"POL", 51, 56, 0, "000000", 6},  // other proc: the rules go on
      {"dat", 125, 49, 1, "000000", 6}, {"dat", 125, 49, 2, "000000", 5}, {"dat", 125, 49, 0, "000000", 4},
  };
  for (const auto& c : casos) {
    RegistroLog reg = Registro(c.funcao, c.rede, 4, c.proc);
    Poe(reg, kCampoParcelas.offset, "03");
    if (c.rede == 125) reg.CopiaTexto(kCampoResposta125, "000");
    RegistroAvaliado a(reg);
    Resumo r;
    r.extensaoLog = c.extensao;
    // Set by hand instead of being read from an extension file. For network 125 it decides alone:
    // 1 gives column 6, 2 gives column 5 and 0 gives column 4, although the record itself says 03
    // instalments.
    r.ext.indicadorParcelamento125 = c.indicador125;
    const CamposRegistro campos = Resumo::Campos(a, "X", "Y");
    // The function counts columns from zero, while the table above and the cells use numbers from
    // one, hence the + 1. It is asked directly and nothing is filed, so no entry has to be noted
    // first.
    EXPECT_EQ(ColunaResumoCredito(r.Contexto(a, campos)) + 1, c.coluna)
        << c.extensao << " " << c.rede << " " << c.funcao << " " << c.proc;
  }
}

// Sales in state 4, 132 or 148 also go to the instalment summary; the others do not.
TEST(ResumoVendas, ChamaAsParceladas) {
  Resumo r;
  r.Arquiva(Registro(48));
  r.Arquiva(Registro(32, 51, 148));
  r.Arquiva(Registro(48, 51, 133));
  r.Arquiva(Registro(0x13));
  // The hook gets the column counted from zero. The credit sale in column 4 of group 1 arrives as
  // {3, 1}, and the debit sale in column 1 of group 2 as {0, 2}. State 133 and function 0x13 leave
  // nothing, so two calls remain of four records.
  EXPECT_EQ(r.parceladas, (std::vector<std::pair<int, int>>{{3, 1}, {0, 2}}));
  // Without the hook set nothing is called and the filing is the same.
  Resumo s;
  // Contexto still passes the address of this now empty function, so the pointer is not null. The
  // filing has to test the function as well, since calling an empty std::function throws.
  s.gancho = nullptr;
  s.Arquiva(Registro(48));
  EXPECT_EQ(s.Celulas(), "LOJA0001 HIPERCARD 1.4 C 1/10500 0/0");
}

// Entries are found by their whole key: a terminal's key that begins another's is its own.
TEST(ResumoVendas, EntradaPelaChaveExata) {
  Resumo r;
  // Ticking the terminal makes the key company plus terminal, which the rest of this test depends
  // on.
  r.classifica.pdv = true;
  auto doPdv = [](const char* pdv, const char* valor) {
    RegistroLog reg = Registro(48, 51, 4, "003000", "00", valor);
    reg.DefineTexto(kCampoTerminal, pdv);
    return reg;
  };
  r.Arquiva(doPdv("PDV12", "100"));
  r.Arquiva(doPdv("PDV1", "200"));
  r.Arquiva(doPdv("PDV00001", "300"));
  r.Arquiva(doPdv("PDV1", "400"));
  // Blocks appear in the order their keys were first met. "PDV1" is the beginning of "PDV12" but
  // keeps its own entry, where 200 and 400 add up to 600; matching by prefix would have put them
  // on top of the 100.
  EXPECT_EQ(r.Celulas(),
            "LOJA0001PDV12 HIPERCARD 1.4 C 1/100 0/0; LOJA0001PDV1 HIPERCARD 1.4 C 2/600 0/0; "
            "LOJA0001PDV00001 HIPERCARD 1.4 C 1/300 0/0");
  ASSERT_NE(r.Bloco("LOJA0001PDV00001"), nullptr);
  // Eight characters of company and eight of terminal: the longest key here, and it has to be kept
  // whole to be found again.
  EXPECT_EQ(std::string("LOJA0001PDV00001").size(), 16u);
  // Without "PDV" the key is the company alone, and every terminal shares it.
  Resumo s;
  s.Arquiva(doPdv("PDV12", "100"));
  s.Arquiva(doPdv("PDV1", "200"));
  EXPECT_EQ(s.Celulas(), "LOJA0001 HIPERCARD 1.4 C 2/300 0/0");
}

// A key met after the table filled up has no block: nothing is filed, nothing else hit.
TEST(ResumoVendas, SemEntradaNadaArquiva) {
  Resumo r;
  // The first record takes the only place. The second company finds no room in NotaEntrada, so the
  // count stays at 1 and the filing has no entry to give it.
  r.limiteEntradas = 1;
  RegistroLog outra = Registro(48);
  outra.DefineTexto(kCampoEmpresa, "LOJA0002");
  r.Arquiva(Registro(48));
  r.Arquiva(outra);
  EXPECT_EQ(r.Celulas(), "LOJA0001 HIPERCARD 1.4 C 1/10500 0/0");
  // A block that could not be had is skipped, never written through.
  r.resumo.blocos.insert(r.resumo.blocos.begin(), nullptr);
  // The null block now sits at index 0, which moves LOJA0001 to index 1. With both entries in use
  // passed over or taken, LOJA0002 gets -1.
  EXPECT_EQ(localiza_empresa_no_resumo(r.resumo, r.estado, 2, "LOJA0001"), 1);
  EXPECT_EQ(localiza_empresa_no_resumo(r.resumo, r.estado, 2, "LOJA0002"), -1);
  // Entries beyond those in use are not taken.
  r.resumo.blocos.push_back(NovoBlocoResumo());
  // The free block just added has index 2. A count of 2 covers indexes 0 and 1 only, so the block
  // is out of reach; a count of 3 lets LOJA0003 claim it.
  EXPECT_EQ(localiza_empresa_no_resumo(r.resumo, r.estado, 2, "LOJA0003"), -1);
  EXPECT_EQ(localiza_empresa_no_resumo(r.resumo, r.estado, 3, "LOJA0003"), 2);
}

// Slots: one per product, as many as there are products; the network name only with
// "Autorizador" ticked, the last record's.
TEST(ResumoVendas, SlotsPorProduto) {
  Resumo r;
  // Filing 1200 different names and then the last one again tests growth and look-up together: the
  // repeat has to find slot 1199 and raise its count to 2, not open slot 1200.
  for (int i = 0; i < 1200; ++i) r.Arquiva(Registro(48), "PRODUTO" + std::to_string(i), "REDE");
  r.Arquiva(Registro(48), "PRODUTO1199", "REDE");
  const BlocoResumoEmpresa* b = r.Bloco("LOJA0001");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->produtos.size(), 1200u) << "no product is turned away";
  EXPECT_EQ(b->produtos[1199].produto, "PRODUTO1199");
  EXPECT_EQ(b->produtos[1199].colunas.at({1, 4}).completas.qtde, 2);
  EXPECT_EQ(b->produtos[0].rede, "") << "the network name is written only when grouping by network";

  Resumo a;
  a.classifica.autorizador = true;
  a.Arquiva(Registro(48), "  VISA  ", " REDE UM DOIS TRES ");
  a.Arquiva(Registro(48, 4), "VISA", "CIELO");
  // A name past 20 characters is kept by its first 20, and found again by them.
  a.Arquiva(Registro(48), "NOME DE PRODUTO MUITO LONGO A", "X");
  // Both long names are cut to "NOME DE PRODUTO MUIT", 20 characters, so the differing last letter
  // is lost and they share one slot with a count of 2. The look-up has to cut the name in the same
  // way as the storing, or each record would open a new slot.
  a.Arquiva(Registro(48), "NOME DE PRODUTO MUITO LONGO B", "X");
  const BlocoResumoEmpresa* ba = a.Bloco("LOJA0001");
  ASSERT_NE(ba, nullptr);
  ASSERT_EQ(ba->produtos.size(), 2u);
  EXPECT_EQ(ba->produtos[0].produto, "VISA");
  EXPECT_EQ(ba->produtos[0].rede, "CIELO") << "the network of the last record filed";
  EXPECT_EQ(ba->produtos[0].colunas.at({1, 4}).completas.qtde, 2);
  EXPECT_EQ(ba->produtos[1].produto, "NOME DE PRODUTO MUIT");
  EXPECT_EQ(ba->produtos[1].colunas.at({1, 4}).completas.qtde, 2);
}

// Sums of 13-digit amounts are exact however many are added.
TEST(ResumoVendas, SomasNuncaCortam) {
  Resumo r;
  // 1000 times 9999999999999 is 9999999999999000, which is above 2^53 and so beyond the range
  // where a double holds every integer. Keep the sum in exact arithmetic; the cell holds it as
  // text.
  for (int i = 0; i < 1000; ++i) r.Arquiva(Registro(48, 51, 4, "003000", "00", "9999999999999"));
  const BlocoResumoEmpresa* b = r.Bloco("LOJA0001");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->produtos[0].colunas.at({1, 4}).completas.valor, "9999999999999000");
  EXPECT_EQ(b->produtos[0].colunas.at({1, 4}).completas.qtde, 1000);
}

// Withdrawals: a row per entry key and product, found by the print-out under the same
// names as the cell.
TEST(ResumoVendas, LinhasDeSaque) {
  // Builds network 5 records, which carry the withdrawal amount inside the record itself. It is
  // separate from the purchase amount, which stays at the default 10500 and does not enter the
  // sums checked below.
  auto saque = [](int funcao, const char* proc, const char* valor, const char* pdv = "PDV00001") {
    RegistroLog r = Registro(funcao, 5, 4, proc);
    Poe(r, kCampoValorSaque.offset, valor);
    r.DefineTexto(kCampoTerminal, pdv);
    return r;
  };
  Resumo r;
  r.classifica.pdv = true;
  r.Arquiva(saque(32, "090000", "0000000002000"), "MAESTRO", "REDECARD");
  r.Arquiva(saque(32, "090000", "0000000003000"), "MAESTRO", "REDECARD");
  r.Arquiva(saque(35, "200000", "0000000002000"), "MAESTRO", "REDECARD");
  r.Arquiva(saque(32, "090000", "0000000001000", "PDV00002"), "MAESTRO", "REDECARD");
  // Not a withdrawal: a purchase without one, a credit purchase on a network that never
  // has one.
  r.Arquiva(Registro(32, 5, 4, "003000"), "ELECTRON", "REDECARD");
  r.Arquiva(Registro(48), "HIPERCARD", "HIPER");
  // Two rows come out of six records, one for each terminal. On the first, 2000 and 3000 make 5000
  // with a count of 2, while the cancellation of 2000 goes to its own pair of columns and is not
  // subtracted. The grid keeps its numbers as text, hence the quotes.
  ASSERT_EQ(r.resumo.TSaque.size(), 2u);
  const LinhaSaque& l = r.resumo.TSaque[0];
  EXPECT_EQ(l.chave, "LOJA0001PDV00001");
  EXPECT_EQ(l.produto, "MAESTRO");
  EXPECT_EQ(l.qtde, "2");
  EXPECT_EQ(l.valor, "5000");
  EXPECT_EQ(l.qtdeCanc, "1");
  EXPECT_EQ(l.valorCanc, "2000");
  EXPECT_EQ(l.coluna, "24");
  EXPECT_EQ(r.resumo.TSaque[1].chave, "LOJA0001PDV00002");
  EXPECT_EQ(r.resumo.TSaque[1].valor, "1000");

  // A cancellation met first makes its row, with the column of its own cell; a credit
  // cancellation carries no withdrawal but is counted.
  Resumo c;
  c.Arquiva(saque(35, "200000", "0000000002000"), "MAESTRO", "REDECARD");
  c.Arquiva(saque(32, "090000", "0000000003000"), "MAESTRO", "REDECARD");
  ASSERT_EQ(c.resumo.TSaque.size(), 1u);
  EXPECT_EQ(c.resumo.TSaque[0].chave, "LOJA0001");
  // The row keeps the column of the record that created it: the cancellation gave 25, and the
  // purchase that follows adds its 3000 without changing that to 24.
  EXPECT_EQ(c.resumo.TSaque[0].coluna, "25");
  EXPECT_EQ(c.resumo.TSaque[0].qtde, "1");
  EXPECT_EQ(c.resumo.TSaque[0].valor, "3000");
  EXPECT_EQ(c.resumo.TSaque[0].qtdeCanc, "1");
  EXPECT_EQ(c.resumo.TSaque[0].valorCanc, "2000");

  // The look-up is not fooled by the grid emptied under it.
  c.resumo.Limpa();
  // A row position remembered from before would now point outside the emptied grid. The purchase
  // has to open a new row and start counting at 1.
  c.Arquiva(saque(32, "090000", "0000000003000"), "MAESTRO", "REDECARD");
  ASSERT_EQ(c.resumo.TSaque.size(), 1u);
  EXPECT_EQ(c.resumo.TSaque[0].qtde, "1");
}

// Networks 4 and 125 keep their withdrawals in the day's extension files.
TEST(ResumoVendas, SaqueDasExtensoes) {
  RaizTemporaria raiz;
  const std::string dir = raiz.raiz() + "/log/Empresas/LOJA0001";
  std::filesystem::create_directories(dir);
  // The file holds two records of `tamanho` bytes, both zero except for the amount in the second
  // one, at tamanho + offset. The replaced stretch is as long as the text, so the file size does
  // not change.
  auto arquivo = [&](const std::string& nome, size_t tamanho, size_t offset, const std::string& saque) {
    std::string bytes(2 * tamanho, '\0');
    bytes.replace(tamanho + offset, saque.size(), saque);  // record 1
    std::ofstream(dir + "/" + nome, std::ios::binary) << bytes;
  };
  arquivo("ext_1215.004", kTamExtensao004, 146, "0000000001500");
  arquivo("ext_1215.125", kTamExtensao125, 130, "700");
  LeitorExtensoes leitor;
  // The path and date have to agree with the files written above: "15/12/2026" leads to ext_1215,
  // followed by the network number as extension. The lambda refers to raiz, which must live as
  // long as the reader is used.
  leitor.Local = [&] { return LocalExtensoes{raiz.raiz() + "/log", "LOJA0001", "15/12/2026"}; };
  auto comExtensao = [](RegistroLog r) {
    // The 1 points at the second record of the extension file, the one that holds the amount.
    // Record 0 is all zeros and would show up as a missing withdrawal.
    r.DefineByte(kCampoComplemento, 1);
    return r;
  };
  RegistroLog rede125 = comExtensao(Registro(48, 125));
  rede125.CopiaTexto(kCampoResposta125, "000");
  Resumo r;
  // The network 51 record carries the same pointer but belongs to neither network with an
  // extension file here, so it leaves no row and two are expected. Product names are made from the
  // network number to show which record each row came from.
  for (const RegistroLog& reg : {comExtensao(Registro(32, 4)), rede125, comExtensao(Registro(32, 51))}) {
    RegistroAvaliado a(reg);
    CamposRegistro c = Resumo::Campos(a, "P" + std::to_string(reg.Rede()), "R");
    r.NotaEntrada(c);
    ContextoResumo ctx = r.Contexto(a, c);
    ctx.leitorExtensoes = &leitor;
    // The reader has to be told of the current record before it is filed, since the filing asks it
    // for that record's withdrawal.
    leitor.NovoRegistro(reg, c);
    insere_registro_na_grade_resumo(ctx);
  }
  ASSERT_EQ(r.resumo.TSaque.size(), 2u);
  EXPECT_EQ(r.resumo.TSaque[0].produto, "P4");
  EXPECT_EQ(r.resumo.TSaque[0].valor, "1500");
  EXPECT_EQ(r.resumo.TSaque[1].produto, "P125");
  EXPECT_EQ(r.resumo.TSaque[1].valor, "700");
  EXPECT_EQ(r.resumo.TSaque[1].coluna, "4");
}

// Payments: a row per entry key; cancellations on their own columns.
TEST(ResumoVendas, LinhasDePagamento) {
  auto pagamento = [](int funcao, const char* valor, const char* pdv = "PDV00001", const char* proc = "003000") {
    RegistroLog r = Registro(funcao, 51, 4, proc, "00", valor);
    r.DefineTexto(kCampoTerminal, pdv);
    return r;
  };
  Resumo r;
  r.classifica.pdv = true;
  // The cancellation comes first and creates the row, with 500 in its own columns. Function 64
  // adds 10000 and function 240 with code 002090 adds 2000, which gives 12000 and a count of 2.
  // The same function with code 003000 is left out.
  r.Arquiva(pagamento(65, "0000000000500"));
  r.Arquiva(pagamento(64, "0000000010000"));
  r.Arquiva(pagamento(240, "0000000002000", "PDV00001", "002090"));
  r.Arquiva(pagamento(240, "0000000002000", "PDV00001", "003000"));  // not a payment
  r.Arquiva(pagamento(64, "", "PDV00002"));
  ASSERT_EQ(r.resumo.TPagamento.size(), 2u);
  const LinhaPagamento& l = r.resumo.TPagamento[0];
  EXPECT_EQ(l.chave, "LOJA0001PDV00001") << "the entry key, as the print-out looks it up";
  EXPECT_EQ(l.qtde, "2");
  EXPECT_EQ(l.valor, "12000");
  EXPECT_EQ(l.qtdeCanc, "1");
  EXPECT_EQ(l.valorCanc, "500");
  EXPECT_EQ(r.resumo.TPagamento[1].qtde, "1");
  EXPECT_EQ(r.resumo.TPagamento[1].valor, "") << "an empty amount adds nothing";
}

// The first two characters decide and both have to be digits, with 32 to 62 counting as purchases.
// "48000" passes because it begins with 48, while "5" is too short and " 4" or "-4" is not two
// digits.
TEST(ResumoVendas, EhCodigoCompra) {
  struct {
    const char* texto;
    bool compra;
  } casos[] = {{"32", true}, {"62", true}, {"48000", true}, {"31", false}, {"63", false},
               {"", false},  {"5", false}, {"3X", false},   {" 4", false}, {"-4", false}};
  for (const auto& c : casos) EXPECT_EQ(EhCodigoCompra(c.texto), c.compra) << "'" << c.texto << "'";
}

namespace {

// Cancellations in real log files: the purchase is looked for in the file being read.
class CancelamentoResumo : public RelatorioTeste {
 protected:
  // The host NSU is the link: a cancellation names its purchase by this number in its document
  // field. The defaults make a completed, approved sale of 10000.
  static RegistroLog Compra(const std::string& nsuHost, int estado = 4, const char* resp = "00", int rede = 51) {
    RegistroLog r = RegistroGerado("PDV00001", 48, estado, rede, "6062820000000003", "000000010000");
    r.DefineTexto(kCampoNsuHost, nsuHost);
    r.DefineTexto(kCampoCodigoResposta, resp);
    return r;
  }
  static RegistroLog Cancela(const std::string& doc, int rede = 51, const char* terminal = "PDV00001",
                             int estado = 4) {
    RegistroLog r = RegistroGerado(terminal, 54, estado, rede, "6062820000000003", "000000010000");
    // The cancellation's own host NSU differs from the documents used in these tests, so it cannot
    // be taken for the purchase that it or another cancellation is looking for.
    r.DefineTexto(kCampoNsuHost, "999000");
    r.DefineTexto(kCampoCodigoProcessamento, "200000");
    r.DefineTexto(kCampoDocumentoCancelado, doc);
    if (rede == 125) r.CopiaTexto(kCampoResposta125, "000");
    return r;
  }

  // Files every record of the file, in order, as a summary pass does.
  void ArquivaArquivo(Resumo& r, const std::string& caminho) {
    // Has to be set before the loop, because filing a cancellation opens this path to search for
    // its purchase.
    r.caminhoLog = caminho;
    ArquivoLogLeitura log;
    // A failed ASSERT leaves only this function, and the calling test goes on with whatever was
    // filed.
    ASSERT_EQ(log.Abre(CaminhoResolvido(caminho), true), 0);
    RegistroLog reg;
    // Transactions start at record 1. The loop ends at the first read that fails, which is
    // normally the end of the file.
    for (uint32_t i = 1; log.LeRegistro(i, reg.Bytes()) == 0; ++i) r.Arquiva(reg);
  }

  std::string Grava(int dia, const std::vector<RegistroLog>& registros) {
    return g_.Grava("LOJA0001", 2026, 12, dia, registros);
  }

  GeradorLogs g_;
};

}  // namespace

TEST_F(CancelamentoResumo, FiladoComACompraEncontrada) {
  Resumo r;
  // The document "000001234" finds the purchase with host NSU "1234", so leading zeros do not
  // count. Both purchases add up to 20000 in column 4. The first cancellation puts 10000 in column
  // 15 and notes the purchase as record 1; the second adds nothing.
  ArquivaArquivo(r, Grava(15, {Compra("1234"), Compra("5555"), Cancela("000001234"), Cancela("000001234")}));
  EXPECT_EQ(r.Celulas(), "LOJA0001 HIPERCARD 1.4 C 2/20000 0/0; LOJA0001 HIPERCARD 1.15 C 1/10000 0/0")
      << "the repeated cancellation is already in the document table";
  ASSERT_EQ(r.docs.entradas.size(), 1u);
  EXPECT_EQ(r.docs.entradas[0].tipo, 'C');
  EXPECT_EQ(r.docs.entradas[0].doc, "000001234");
  ASSERT_EQ(r.estado.cancelamentos.casados.size(), 1u);
  EXPECT_EQ(r.estado.cancelamentos.casados[0].indiceCompra, 1u);
  ASSERT_EQ(r.estado.arquivados.size(), 1u);
  EXPECT_EQ(r.estado.arquivados[0].coluna, 15);
}

// What the check says of each cancellation, read from the file as the loop gives it.
TEST_F(CancelamentoResumo, VerificacaoDaCompra) {
  // Two answers are kept apart: whether the cancellation stays out of the summary, and whether its
  // purchase was found. A denied purchase is found and still does not keep the cancellation out,
  // which leaves it to the later correction. A pending purchase does keep it out.
  struct {
    const char* nome;
    std::vector<RegistroLog> registros;  // the cancellation is the last one
    bool deixaDeFora, achada;
  } casos[] = {
      {"completed purchase", {Compra("1234"), Cancela("1234")}, false, true},
      {"denied purchase, approved cancellation", {Compra("1234", 4, "05", 1), Cancela("1234", 1)}, false, true},
      {"pending purchase", {Compra("1234", 2), Cancela("1234")}, true, true},
      {"purchase further back", {Compra("1234"), Compra("1"), Compra("2"), Cancela("1234")}, false, true},
      {"no purchase in the file", {Compra("4321"), Cancela("1234")}, false, false},
      {"purchase after the cancellation", {Cancela("1234"), Compra("1234")}, false, false},
      {"empty document", {Compra(""), Cancela("")}, false, false},
      {"document no number", {Compra("1234"), Cancela("12X4")}, false, false},
      {"network 41 in state 33", {Compra("1234", 4, "00", 41), Cancela("1234", 41, "PDV00001", 33)}, true, true},
  };
  int dia = 1;
  for (auto& c : casos) {
    // Each case gets a day of its own, from 2 to 10, and so a log file with nothing in it from
    // another case.
    const std::string caminho = Grava(++dia, c.registros);
    ArquivoLogLeitura log;
    ASSERT_EQ(log.Abre(CaminhoResolvido(caminho), true), 0);
    // The count includes record 0, so the last transaction has index count - 1.
    const auto ultimo = static_cast<uint32_t>(log.QuantidadeRegistros() - 1);
    RegistroLog reg;
    // Here the cancellation is record 1 and the purchase follows as record 2. Not finding it shows
    // that the search covers only records before the cancellation.
    if (std::string(c.nome) == "purchase after the cancellation")
      ASSERT_EQ(log.LeRegistro(1, reg.Bytes()), 0);
    else
      ASSERT_EQ(log.LeRegistro(ultimo, reg.Bytes()), 0);
    RegistroAvaliado a(reg);
    Resumo r;
    r.caminhoLog = caminho;
    const CamposRegistro campos = Resumo::Campos(a, "P", "R");
    // Both start with values the call has to replace: true where several cases expect false, and
    // 99, which is no index in these short files. In the cases where a purchase is found it is
    // record 1, and the index is checked for those alone.
    bool achada = true;
    uint32_t indice = 99;
    EXPECT_EQ(cancelamento_trn_pendenteounegada(r.Contexto(a, campos), achada, indice), c.deixaDeFora) << c.nome;
    EXPECT_EQ(achada, c.achada) << c.nome;
    if (c.achada) {
      EXPECT_EQ(indice, 1u) << c.nome;
    }
  }
  // A file that cannot be opened finds nothing.
  RegistroLog reg = Cancela("1234");
  reg.DefineTexto(kCampoNsu, "150002");
  RegistroAvaliado a(reg);
  Resumo r;
  r.caminhoLog = "/nao/existe/LOG_1215.dat";
  const CamposRegistro campos = Resumo::Campos(a, "P", "R");
  bool achada = true;
  uint32_t indice = 0;
  // With the file out of reach the answer is the same as for a purchase that is not there: not
  // held back, but marked as not found.
  EXPECT_FALSE(cancelamento_trn_pendenteounegada(r.Contexto(a, campos), achada, indice));
  EXPECT_FALSE(achada);
}

// Neither cancellation reaches the summary: the purchase 4321 exists only in the file of day 14,
// and the search stays in the file being read, while 1234 is pending. Just the pending sale
// remains, and no document or match is recorded for a later step.
TEST_F(CancelamentoResumo, NaoFiladas) {
  // The purchase lies in the day before; the purchase was pending.
  Grava(14, {Compra("4321")});
  Resumo r;
  ArquivaArquivo(r, Grava(15, {Compra("1234", 2), Cancela("4321"), Cancela("1234")}));
  EXPECT_EQ(r.Celulas(), "LOJA0001 HIPERCARD 1.4 P 0/0 1/10000");
  EXPECT_TRUE(r.docs.entradas.empty());
  EXPECT_TRUE(r.estado.cancelamentos.casados.empty());
}

// Network 125 is the exception to the rule that a cancellation without a purchase in the file is
// dropped: both are filed, 2 times 10000. With no match recorded, the correction step has nothing
// by which to take them out.
TEST_F(CancelamentoResumo, Rede125SemCompra) {
  Resumo r;
  ArquivaArquivo(r, Grava(15, {Cancela("777", 125), Cancela("888", 125)}));
  EXPECT_EQ(r.Celulas(), "LOJA0001 HIPERCARD 1.15 C 2/20000 0/0");
  EXPECT_EQ(r.docs.entradas.size(), 2u);
  EXPECT_TRUE(r.estado.cancelamentos.casados.empty()) << "no purchase to check later";
}

// The totals step: a cancellation whose purchase is not a completed sale comes out of the
// cell it was filed in, once; the others stay; nothing else changes.
TEST_F(CancelamentoResumo, CorrecaoDoResumo) {
  Resumo r;
  r.classifica.pdv = true;
  // Records 1 to 3 are a good sale, a denied one and one in state 5; records 4 to 6 cancel them.
  // The seventh, on another terminal, has no purchase in the file and leaves no cell.
  ArquivaArquivo(r, Grava(15, {Compra("1111"), Compra("2222", 4, "05"), Compra("3333", 5),
                               Cancela("1111"), Cancela("2222"), Cancela("3333"),
                               Cancela("4444", 51, "PDV00002")}));
  const std::string antes =
      "LOJA0001PDV00001 HIPERCARD 1.4 C 1/10000 0/0; LOJA0001PDV00001 HIPERCARD 1.15 C 3/30000 0/0";
  EXPECT_EQ(r.Celulas(), antes) << "the denied and the timed-out purchases are not sales";
  std::vector<std::string> descartados;
  // The callback gets each matched cancellation whose purchase is no completed sale, along with
  // the purchase record. 2222 is in state 4 but has response 05, and 3333 is in state 5. The call
  // inside takes 10000 off column 15 each time, so 30000 becomes 10000.
  VerificaCancelamentos(r.estado.cancelamentos, [&](const CancelamentoCasado& c, const RegistroLog& compra) {
    descartados.push_back(c.doc + "/" + std::to_string(compra.Estado()));
    EXPECT_TRUE(trata_tot_resumo(r.resumo, r.estado, c));
  });
  EXPECT_EQ(descartados, (std::vector<std::string>{"2222/4", "3333/5"}));
  const std::string depois =
      "LOJA0001PDV00001 HIPERCARD 1.4 C 1/10000 0/0; LOJA0001PDV00001 HIPERCARD 1.15 C 1/10000 0/0";
  EXPECT_EQ(r.Celulas(), depois);
  EXPECT_EQ(r.estado.cancelamentos.QtdeCancelamentos, 1);
  // Again: nothing more comes out.
  trata_totais_resumo(r.resumo, r.estado);
  EXPECT_EQ(r.Celulas(), depois);
}

// A cancellation column left empty by the correction prints no more.
TEST_F(CancelamentoResumo, ColunaEsvaziadaSai) {
  Resumo r;
  // The cancellation is filed at first, because its purchase is found and not pending, and it is
  // the only record in its column. Taking it out brings the column to zero and removes it, while
  // the product slot stays in the block without columns.
  ArquivaArquivo(r, Grava(15, {Compra("2222", 4, "05", 1), Cancela("2222", 1)}));
  EXPECT_EQ(r.Celulas(), "LOJA0001 HIPERCARD 1.15 C 1/10000 0/0");
  trata_totais_resumo(r.resumo, r.estado);
  EXPECT_EQ(r.Celulas(), "");
  ASSERT_NE(r.Bloco("LOJA0001"), nullptr);
  EXPECT_EQ(r.Bloco("LOJA0001")->produtos.size(), 1u);
  EXPECT_FALSE(r.docs.entradas.empty()) << "the document table is not changed";
}

TEST(ResumoVendas, SubtraiDaCelula) {
  BlocoResumoEmpresa b;
  const size_t s = localiza_rede_no_resumo(b, "VISA");
  // The 1 or 2 after the type letter picks the completed or the pending side, and the next number
  // is the column. Both calls therefore fill the two sides of column 1 in group 2.
  soma_trn_no_resumo(b, s, 2, 'C', 1, 1, "1000");
  soma_trn_no_resumo(b, s, 2, 'P', 2, 1, "300");
  // The completed side falls to 0 with the amount "0", but the column stays while the pending side
  // still counts one. Only the second subtraction, which empties that side too, removes the
  // column.
  subtrai_trn_do_resumo(b, s, 2, 1, 1, "1000");
  ASSERT_EQ(b.produtos[s].colunas.count({2, 1}), 1u) << "the pending cell still holds one";
  EXPECT_EQ(b.produtos[s].colunas.at({2, 1}).completas.qtde, 0);
  EXPECT_EQ(b.produtos[s].colunas.at({2, 1}).completas.valor, "0");
  subtrai_trn_do_resumo(b, s, 2, 2, 1, "300");
  EXPECT_EQ(b.produtos[s].colunas.count({2, 1}), 0u);
  // Neither of these calls may create a column or go outside the slot list: column 7 was not
  // filled, and slot 5 does not exist in a block with one product.
  subtrai_trn_do_resumo(b, s, 2, 1, 7, "100");  // a column never filled: nothing
  subtrai_trn_do_resumo(b, 5, 2, 1, 1, "100");  // no such slot: nothing
  EXPECT_TRUE(b.produtos[s].colunas.empty());
}
