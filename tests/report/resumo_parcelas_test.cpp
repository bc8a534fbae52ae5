// The instalment summary: the filing of a record into grade_parcelas (its key, the count
// read as a number, kinds apart, what is left out), the report's bands group by group,
// and the table through a whole summary listing of a generated day.
#include "report/log/resumo_parcelas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/log/textos.h"
#include "tests/report/relatorio_util.h"

namespace {

using Linha = std::vector<std::string>;

// A record of `empresa` and `produto` with the instalment field and amount given.
struct Compra {
  std::string empresa, produto, parcelas, valor;
  int tipo = 4, grupo = 1;
};

void Inclui(TabelaGrade& g, const Compra& c) {
  RegistroLog r;
  r.CopiaTexto(kCampoParcelas, c.parcelas);  // three digits fill the field
  r.DefineTexto(kCampoValor, c.valor);
  CamposRegistro campos;
  campos.TextoEmpresa = c.empresa;
  campos.NomeProduto = c.produto;
  campos.TextoValor = "  " + EditaValor(c.valor);
  IncluiDadosNaTabParceladas(g, r, campos, c.tipo, c.grupo);
}

std::vector<Linha> Linhas(const TabelaGrade& g) {
  std::vector<Linha> v;
  for (int l = 0; l < g.RowCount(); ++l) {
    Linha x;
    for (int c = 0; c < kColunasParcelas; ++c) x.push_back(g.Celula(l, c));
    v.push_back(x);
  }
  return v;
}

const Linha kVazia(kColunasParcelas, "");

TabelaGrade GradeDe(const std::vector<Linha>& linhas) {
  TabelaGrade g = NovaGradeParcelas();
  for (const Linha& x : linhas) {
    const int l = g.NovaLinha();
    for (int c = 0; c < kColunasParcelas; ++c) g.Define(l, c, x[static_cast<size_t>(c)]);
  }
  return g;
}

BandaParcelas Cab(const std::string& empresa, const std::string& rede) {
  BandaParcelas b;
  b.tipo = TipoBandaParcelas::Cabecalho;
  b.qr_empresa = empresa;
  b.qr_rede = rede;
  return b;
}
BandaParcelas Det(const std::string& tipo, const std::string& parc, const std::string& qtde,
                  const std::string& valor) {
  BandaParcelas b;
  b.qr_TipoTrn = tipo;
  b.qr_num_parc = parc;
  b.qr_QtdeParcelas = qtde;
  b.qr_Vlr_parc = valor;
  return b;
}
BandaParcelas Tot(const std::string& qtde, const std::string& valor) {
  BandaParcelas b;
  b.tipo = TipoBandaParcelas::Total;
  b.qr_total_qtde_parc = qtde;
  b.qr_total_valor_parc = valor;
  return b;
}

}  // namespace

// Rows by company, product, kind and number of instalments: the field is read as a
// number (003 and 03 are one row), kinds 4 and 5 stay apart, amounts add up exactly.
TEST(ResumoParcelas, ArquivaPorEmpresaProdutoTipoENumero) {
  TabelaGrade g = NovaGradeParcelas();
  const std::vector<Compra> compras = {
      {"00000001", " HiperCard ", "3", "000000000001"},  // the product compared trimmed
      {"00000001", "HiperCard", "003", "000000010000"},
      {"00000001", "HiperCard", "03", "000000123456"},
      {"00000001", "HiperCard", "03", "000000000050", 5},
      {"00000001", "HiperCard", "012", "000000001000"},
      {"00000001", "HiperCard", "100", "000000002000", 4, 2},
      {"00000002", "HiperCard", "03", "000000000700", 5},
      {"00000001", "Cielo", "03", "000000000800"},
  };
  for (const Compra& c : compras) Inclui(g, c);
  EXPECT_EQ(Linhas(g).back(), kVazia) << "one empty row where the next one goes";
  OrdenaGradeParcelas(g);
  const std::vector<Linha> esperadas = {
      kVazia,
      {"00000001", "Cielo", "04", "03 vezes", "1", "8,00"},
      {"00000001", "HiperCard", "04", "03 vezes", "3", "1.334,57"},
      {"00000001", "HiperCard", "04", "100 vezes", "1", "20,00"},
      {"00000001", "HiperCard", "04", "12 vezes", "1", "10,00"},
      {"00000001", "HiperCard", "05", "03 vezes", "1", "0,50"},
      {"00000002", "HiperCard", "05", "03 vezes", "1", "7,00"},
  };
  EXPECT_EQ(Linhas(g), esperadas);
  EXPECT_TRUE(TemResumoParcelas(g));
}

// What never reaches the table: other kinds (the debit rule's columns among them), other
// groups, an instalment field that is empty or no number, an amount that is no number.
TEST(ResumoParcelas, DeixaDeFora) {
  const struct {
    const char* caso;
    Compra compra;
  } casos[] = {
      {"kind 3 (cash)", {"00000001", "HiperCard", "03", "000000001000", 3}},
      {"kind 0 (debit cash)", {"00000001", "HiperCard", "03", "000000001000", 0, 2}},
      {"kind 1 (debit instalments)", {"00000001", "HiperCard", "03", "000000001000", 1, 2}},
      {"kind 6", {"00000001", "HiperCard", "03", "000000001000", 6}},
      {"group 4", {"00000001", "HiperCard", "03", "000000001000", 4, 4}},
      {"no instalment field", {"00000001", "HiperCard", "", "000000001000"}},
      {"instalments not a number", {"00000001", "HiperCard", "0X", "000000001000"}},
      {"instalments with a blank", {"00000001", "HiperCard", " 3", "000000001000"}},
  };
  for (const auto& c : casos) {
    TabelaGrade g = NovaGradeParcelas();
    Inclui(g, c.compra);
    EXPECT_EQ(Linhas(g), std::vector<Linha>{kVazia}) << c.caso;
    EXPECT_FALSE(TemResumoParcelas(g)) << c.caso;
  }
  // An amount that is no number does not change a row it would add to.
  TabelaGrade g = NovaGradeParcelas();
  Inclui(g, {"00000001", "HiperCard", "03", "000000001000"});
  const std::vector<Linha> antes = Linhas(g);
  Inclui(g, {"00000001", "HiperCard", "03", "0000000010A0"});
  EXPECT_EQ(Linhas(g), antes);
}

TEST(ResumoParcelas, ExisteNumParcELinhaAIncluir) {
  const TabelaGrade g = GradeDe({{"00000001", " Cielo ", "04", "03 vezes", "1", "8,00"},
                                 {"00000001", "HiperCard", "05", "12 vezes", "1", "8,00"}});
  EXPECT_TRUE(ExisteNumParc(g, "03 vezes", "00000001", "Cielo"));
  EXPECT_TRUE(ExisteNumParc(g, "12 vezes", " 00000001", "HiperCard")) << "the last row is looked at";
  EXPECT_FALSE(ExisteNumParc(g, "12 vezes", "00000002", "HiperCard"));
  EXPECT_FALSE(ExisteNumParc(g, "03 vezes", "00000001", "HiperCard"));
  EXPECT_EQ(LinhaAIncluir(g), 0);
  EXPECT_EQ(LinhaAIncluir(GradeDe({{"a", "b", "04", "03 vezes", "1", "1"}})), 0);
  TabelaGrade cheia = GradeDe({{"a", "b", "04", "03 vezes", "1", "1"}});
  cheia.Define(0, 3, "02 vezes");
  EXPECT_EQ(LinhaAIncluir(cheia), 2) << "no empty row: the row past the last";
}

// Heading, detail lines and total per company and product; after the last total the
// run ends without a heading. The run reads the row past the table (empty), which
// closes the last group, and starts again from row 1 the next time.
TEST(ResumoParcelas, BandasPorGrupo) {
  const TabelaGrade um = GradeDe({{"00000001", "HiperCard", "04", "03 vezes", "2", "1.000,00"},
                                  {"00000001", "HiperCard", "05", "03 vezes", "1", "0,50"}});
  const std::vector<BandaParcelas> bandasUm = {Cab("00000001", "HiperCard"),
                                               Det("Parc.Est", "03 vezes", "2", "1.000,00"),
                                               Det("Parc.Adm", "03 vezes", "1", "0,50"), Tot("3", "1.000,50")};
  const TabelaGrade dois = GradeDe({{"00000001", "Cielo", "04", "10 vezes", "1", "8,00"},
                                    {"00000001", "HiperCard", "04", "03 vezes", "4", "99.999,99"},
                                    {"00000001", "HiperCard", "04", "12 vezes", "1", "0,01"}});
  const std::vector<BandaParcelas> bandasDois = {
      Cab("00000001", "Cielo"),      Det("Parc.Est", "10 vezes", "1", "8,00"),
      Tot("1", "8,00"),              Cab("00000001", "HiperCard"),
      Det("Parc.Est", "03 vezes", "4", "99.999,99"), Det("Parc.Est", "12 vezes", "1", "0,01"),
      Tot("5", "100.000,00")};
  RelatorioParcelas rel;
  EXPECT_EQ(rel.Executa(um, "15/12/2026"), bandasUm);
  EXPECT_EQ(rel.QRLabel2, "Data do Movimento : 15/12/2026");
  EXPECT_EQ(rel.LinhaRelatorioParcelas, 1);
  EXPECT_EQ(rel.Executa(dois, "15/12/2026"), bandasDois);
  EXPECT_EQ(rel.Executa(dois, "15/12/2026"), bandasDois) << "a second run prints the same";
}

// A line whose count or amount is no number still prints; the total leaves it out.
TEST(ResumoParcelas, TotalSemOQueNaoENumero) {
  const TabelaGrade g = GradeDe({{"00000001", "HiperCard", "04", "03 vezes", "x", "10,00"},
                                 {"00000001", "HiperCard", "04", "04 vezes", "2", "1,0a"},
                                 {"00000001", "HiperCard", "04", "05 vezes", "1", "5,00"}});
  RelatorioParcelas rel;
  const std::vector<BandaParcelas> b = rel.Executa(g, "");
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[1], Det("Parc.Est", "03 vezes", "x", "10,00"));
  EXPECT_EQ(b[4], Tot("1", "5,00"));
}

// ---- Through a summary listing of a generated day --------------------------------------

namespace {

class ParcelasListagem : public RelatorioTeste {
 protected:
  // Hipercard credit purchases: function 48 with processing code 003000 is financed by the
  // merchant (kind 4), function 49 with 003800 by the administrator (kind 5).
  static RegistroLog Compra(int funcao, const std::string& proc, const std::string& parcelas,
                            const std::string& valor, int estado = 4) {
    RegistroLog r = RegistroGerado("PDV00001", funcao, estado, 51, "6062820000000003", valor);
    r.DefineTexto(kCampoCodigoProcessamento, proc);
    r.CopiaTexto(kCampoParcelas, parcelas);  // three digits fill the field
    return r;
  }
  GeradorLogs g_;
};

}  // namespace

TEST_F(ParcelasListagem, ListagemDoResumoEnchePreviaEOrdena) {
  g_.Grava("LOJA0001", 2026, 12, 15,
           {Compra(49, "003800", "03", "000000005000"),     // kind 5
            Compra(48, "003000", "003", "000000010000"),    // kind 4
            Compra(48, "003000", "03", "000000002500"),     // kind 4, the same row
            Compra(42, "003000", "03", "000000007000"),     // debit instalments: never filed
            Compra(48, "003000", "03", "000000001000", 2),  // pending: not filed
            Compra(48, "003000", "01", "000000003000")});   // one instalment: cash column
  g_.Grava("LOJA0001", 2026, 12, 15, {Compra(48, "003000", "12", "000000000100")}, 51, "pol");
  Relatorio& r = NoDiaGerado("LOJA0001");
  r.ResumodeTransaesParceladas1Click();
  EXPECT_EQ(r.TipoRelatorio, 9);
  EXPECT_TRUE(r.ResumodeTransaesParceladas1_marcado);
  EXPECT_FALSE(r.Resumodevendas1_marcado);
  EXPECT_EQ(r.NomeRelatorio, "Resumo de Transa\xE7\xF5" "es Parceladas");
  r.cb_cod_empresa.texto = "LOJA0001";
  r.cb_data_log.texto = "15/12/2026";
  r.cb_data_logChange();
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_TRUE(dialogos_.mostradas().empty());
  const std::string produto = r.grade_parcelas.Celula(1, 1);
  EXPECT_FALSE(produto.empty());
  const std::vector<Linha> esperadas = {kVazia,
                                        {"LOJA0001", produto, "04", "03 vezes", "2", "125,00"},
                                        {"LOJA0001", produto, "04", "12 vezes", "1", "1,00"},
                                        {"LOJA0001", produto, "05", "03 vezes", "1", "50,00"}};
  EXPECT_EQ(Linhas(r.grade_parcelas), esperadas) << "sorted after the second file, the empty row first";
  EXPECT_TRUE(r.PreviaResumoParcelas);
  EXPECT_TRUE(r.ListBox_RESUMO.empty()) << "the instalment summary prints no sales summary";

  // The sales summary fills the table as well, but previews nothing; a new listing
  // starts from one empty row.
  ASSERT_TRUE(r.Resumodevendas1Click());
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Linhas(r.grade_parcelas), esperadas);
  EXPECT_FALSE(r.PreviaResumoParcelas);
  EXPECT_FALSE(r.ListBox_RESUMO.empty());
}

TEST_F(ParcelasListagem, DiaSemParceladasNaoMostra) {
  g_.Grava("LOJA0001", 2026, 12, 15,
           {Compra(48, "003000", "01", "000000005000"), Compra(42, "003000", "03", "000000007000")});
  Relatorio& r = NoDiaGerado("LOJA0001");
  r.ResumodeTransaesParceladas1Click();
  r.cb_cod_empresa.texto = "LOJA0001";
  r.cb_data_logChange();
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Linhas(r.grade_parcelas), std::vector<Linha>{kVazia});
  EXPECT_FALSE(r.PreviaResumoParcelas);
}

// Another report chosen after the instalment summary takes its tick away: a sorted
// listing would otherwise never reach the grid.
TEST_F(ParcelasListagem, OutroRelatorioTiraAMarca) {
  g_.Grava("LOJA0001", 2026, 12, 15,
           {Compra(48, "003000", "03", "000000005000"), Compra(48, "003000", "01", "000000001000")});
  Relatorio& r = NoDiaGerado("LOJA0001");
  r.ResumodeTransaesParceladas1Click();
  r.ManutenodePendncias1Click();
  EXPECT_FALSE(r.ResumodeTransaesParceladas1_marcado);
  r.ResumodeTransaesParceladas1Click();
  r.EscolheTipoRelatorio(1);
  EXPECT_FALSE(r.ResumodeTransaesParceladas1_marcado);
  r.cb_cod_empresa.texto = "LOJA0001";
  r.cb_data_logChange();
  r.ListBox2_marcados[2] = true;  // "Pdv"
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  ASSERT_GT(r.Grade.RowCount(), 2);
  EXPECT_EQ(r.Grade.Celula(2, 0).substr(0, 37), "  Classificacao por -Pdv :   PDV00001");
  r.FormClose();
}
