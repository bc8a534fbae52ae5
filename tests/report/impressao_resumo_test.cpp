// The sales summary print-out: ListBox_RESUMO line by line, by network and by product,
// from hand-made blocks, withdrawal and payment rows and per-key counters.
#include "tests/report/linha_resumo_util.h"
#include "report/log/impressao_resumo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Forwards to LinhaEsperada under a short name, so an expected listing below reads as one call per
// printed line. Trailing fields can be left out of the call, as in L("VISA") for a network line.
template <class... Campos>
std::string L(Campos... campos) {
  return LinhaEsperada(campos...);
}

// The column titles take two printed lines. The listing by network repeats the pair for each
// company, so PorRede inserts it through a helper.
const std::vector<std::string> kCabecalho = {
    L("Empresa", "Instituicao", "Cartao", "Operacao", "Transacoes", "Completas", "Transacoes", "Pendentes", "Valor"),
    L("", "", "", "", "Quantidade", "Valor", "Quantidade", "Valor", "Saque")};

// Column titles by index, the same index Celula takes as c: 5 prints "Parc.Est", 15 "Cancel.", 24
// "Comp&Saq". Accents are single bytes, and the literal at 19 is split in two because the "Da"
// after the escape would otherwise be read as more of its hex digits.
std::array<std::string, 27> Titulos() {
  static const char* const k[27] = {
      "",          "\xC0 vista ", "Parcel. ",   "Pr\xE9-dat.", "\xC0 vista ", "Parc.Est",
      "Parc.Adm",  "Prorat.V",    "Prorat.P",   "Parc.CDC",    "Fin.V.Vi",   "Fin.V.Pr",
      "Fin.V.Pa",  "Fin.S.Vi",    "Fin.S.Pa",   "Cancel. ",    "Resu.Pen",   "Canc.Pag.",
      "Capturav  ", "Pr\xE9" "Dat.V", "Rotativo", "Crediario",   "RotParc.",   "Diferida",
      "Comp&Saq",  "Canc.Saq",    "V.Pontos"};
  std::array<std::string, 27> t;
  for (size_t i = 0; i < t.size(); ++i) t[i] = k[i];
  return t;
}

// Fills one grid cell under group g and column c. The groups print as 1 Credito, 2 Debito, 3
// Garantia, 4 Pré-Aut and 5 Virtual. Amounts are decimal strings in cents, so "15000" is printed
// as 150,00.
void Celula(SlotResumo& s, int g, int c, int64_t qc, const char* vc, int64_t qp = 0, const char* vp = "0") {
  ColunaResumo& col = s.colunas[{g, c}];
  // The type is set even when both counts are zero. MASTER's column 6 below relies on that to get
  // a line with a title and no figures.
  col.tipo = qp ? 'P' : 'C';
  col.completas = {qc, vc};
  col.pendentes = {qp, vp};
}

// The block lives behind a unique_ptr, so the returned reference stays valid when later blocks are
// pushed. PorRede depends on this: it fills b2 after b1 was added.
BlocoResumoEmpresa& NovoBloco(ResumoVendas& rv, const std::string& chave) {
  rv.blocos.push_back(std::make_unique<BlocoResumoEmpresa>());
  rv.blocos.back()->chave = chave;
  return *rv.blocos.back();
}

// Walks to the end of the longer list and puts "<nada>" where the other has run out, so a missing
// or extra line fails at its number instead of going unnoticed.
void Compara(const std::vector<std::string>& obtido, const std::vector<std::string>& esperado) {
  for (size_t i = 0; i < std::max(obtido.size(), esperado.size()); ++i)
    EXPECT_EQ(i < obtido.size() ? obtido[i] : "<nada>", i < esperado.size() ? esperado[i] : "<nada>") << "linha " << i;
}

// Two companies met in the reverse order of their keys, three networks' products, a
// withdrawal row that belongs to another company's product first in the grid, payments,
// function code 192, cheque and AVS queries, a cheque query without amount elsewhere in
// the listing and two invalid records.
TEST(ImpressaoResumo, PorRede) {
  ResumoVendas rv;
  TabelasResumo t;
  BlocoResumoEmpresa& b2 = NovoBloco(rv, "LOJA0002");
  BlocoResumoEmpresa& b1 = NovoBloco(rv, "LOJA0001");
  rv.blocos.push_back(std::make_unique<BlocoResumoEmpresa>());  // an entry nothing was filed in
  b1.produtos.resize(3);
  b1.produtos[0].rede = "VISA", b1.produtos[0].produto = "VISA CREDITO";
  // These 2 sales worth 150,00 less the 1 cancellation of 50,00 in column 15 give the group total
  // of 1 and 100,00.
  Celula(b1.produtos[0], 1, 4, 2, "15000");
  Celula(b1.produtos[0], 1, 15, 1, "5000");
  Celula(b1.produtos[0], 4, 4, 1, "2000");
  b1.produtos[1].rede = "AMEX", b1.produtos[1].produto = "AMEX";
  // Nothing completed and one pending: the completed fields are expected blank, not as 0.
  Celula(b1.produtos[1], 1, 5, 0, "0", 1, "3000");
  b1.produtos[2].rede = "VISA", b1.produtos[2].produto = "VISA DEBITO";
  Celula(b1.produtos[2], 2, 1, 3, "9000");
  // The debit sales are 3 for 90,00 here plus 1 for 100,00 in column 24, so 4 and 190,00. The
  // cancellation of 10,00 in column 25 leaves 3 and 180,00.
  Celula(b1.produtos[2], 2, 24, 1, "10000");
  Celula(b1.produtos[2], 2, 25, 1, "1000");
  b2.produtos.resize(1);
  b2.produtos[0].rede = "VISA", b2.produtos[0].produto = "VISA CREDITO";
  Celula(b2.produtos[0], 3, 1, 1, "7000");
  // Rows are matched by company and product, not by position. Taking the first VISA DEBITO row
  // would print 999,00; the second gives 50,00 withdrawn and 20,00 cancelled, leaving 30,00.
  rv.TSaque = {{"LOJA0002", "VISA DEBITO", "9", "99900", "", "", "24"},
               {"LOJA0001", "VISA DEBITO", "1", "5000", "1", "2000", "24"}};
  // Payments have their own total and stay out of the grand one, where 365,00 is 150,00 credit,
  // 190,00 debit, 20,00 from group 4 and the 5,00 of ValorTroco.
  rv.TPagamento = {{"LOJA0001", "2", "40000", "1", "10000"}};
  t.ChaveResumoAtual = t.IncluiChaveResumo("LOJA0001");
  // Slot 0 belongs to the key just added, so these counters print under LOJA0001 and not under
  // LOJA0002.
  ContadoresChave& k = t.Contadores[0];
  k.QtdeTroco = 1, k.ValorTroco = "500";
  k.QtdeConsultaCheque = 2, k.ValorConsultaCheque = "30000", k.QtdeConsultaAVS = 1;
  // LOJA0002 has no counters of its own, yet this flag gives it a Cheque line with a blank count
  // and 0,00. LOJA0001 prints its own 2 and 300,00.
  t.ConsultaChequeSemValor = true;

  const auto titulos = Titulos();
  // The networks go in unsorted and the output list holds an old line: the call must sort the
  // first in place and replace the second, not append to it.
  std::vector<std::string> redes = {"VISA", "AMEX"}, lista = {"de outra listagem"};
  mostra_resumo_de_vendas_PorRede({rv, t, {false, true}, titulos, 2}, redes, lista);
  EXPECT_EQ(redes, (std::vector<std::string>{"AMEX", "VISA"}));

  // The 2 passed as the last value of the call becomes this notice, printed once ahead of the
  // first company.
  std::vector<std::string> e = {"", "Existe(m) 2 registro(s) invalido(s).", ""};
  auto cabecalho = [&](const char* entrada) {
    e.insert(e.end(), kCabecalho.begin(), kCabecalho.end());
    e.insert(e.end(), {L(""), L("Autorizador"), "", L(entrada), ""});
  };
  cabecalho("LOJA0001");
  e.insert(e.end(), {
      L("AMEX"),
      L("", "AMEX", "Credito", "Parc.Est", "", "", "1", "30,00", ""),
      L("", "", "", "Total", "", "", "1", "30,00", ""), "",
      L("VISA"),
      L("", "VISA CREDITO", "Credito", "\xC0 vista ", "2", "150,00"),
      L("", "", "", "Cancel. ", "1", "50,00"),
      L("", "", "", "Total", "1", "100,00"), "",
      L("", "VISA CREDITO", "Pr\xE9-Aut", "\xC0 vista ", "1", "20,00"),
      L("", "", "", "Total", "1", "20,00"), "",
      L("", "VISA DEBITO", "Debito", "\xC0 vista ", "3", "90,00"),
      L("", "", "", "Comp&Saq", "1", "100,00", "", "", "50,00"),
      L("", "", "", "Canc.Saq", "1", "10,00", "", "", "20,00"),
      L("", "", "", "Total", "3", "180,00", "", "", "30,00"), "",
      L("", "GetNet", "", "TrocoPrem", "1", "5,00", "0", "0"), "",
      L("", "Total credito", "", "Venda", "2", "150,00", "1", "30,00"),
      L("", "", "", "Canc.", "1", "50,00"),
      L("", "", "", "Total", "1", "100,00", "1", "30,00"), "",
      L("", "Total debito", "", "Venda", "4", "190,00", "", "", "50,00"),
      L("", "", "", "Canc.", "1", "10,00", "", "", "20,00"),
      L("", "", "", "Total", "3", "180,00", "", "", "30,00"), "",
      L("", "Total Pr\xE9-Aut", "", "Venda", "1", "20,00"),
      L("", "", "", "Total", "1", "20,00"), "",
      L("", "Total Troco Premiado", "", "TrocoPrem", "1", "5,00", "0", "0"), "",
      L("", "Total Pagamento", "", "Pagam.", "2", "400,00"),
      L("", "", "", "Canc.", "1", "100,00"), "",
      L("", "Total Consulta", "", "Cheque", "2", "300,00"),
      L("", "", "", "AVS", "1"), "",
      L("", "Total geral", "", "Venda", "8", "365,00", "1", "30,00", "50,00"),
      L("", "", "", "Canc.", "2", "60,00", "", "", "20,00"),
      L("", "", "", "Total", "6", "305,00", "1", "30,00", "30,00"), ""});
  cabecalho("LOJA0002");
  e.insert(e.end(), {
      L("VISA"),
      L("", "VISA CREDITO", "Garantia", "", "1", "70,00"),
      L("", "", "", "Total", "1", "70,00"), "",
      L("", "Total garantia", "", "Venda", "1", "70,00"),
      L("", "", "", "Total", "1", "70,00"), "",
      L("", "Total Consulta", "", "Cheque", "", "0,00"),
      L("", "Total geral", "", "Venda", "1", "70,00"),
      L("", "", "", "Total", "1", "70,00"), ""});
  Compara(lista, e);
}

// By PDV and by product: the entry label, no network lines, a typed column with nothing
// counted, guarantee cancellations with no pending side, amounts far beyond 32 bits,
// pending-only function code 192, a payment count of 0 shown as it is.
TEST(ImpressaoResumo, PorProdutoEPdv) {
  ResumoVendas rv;
  TabelasResumo t;
  // The company takes the first 8 characters of the key and the PDV the rest; the entry line
  // prints them apart.
  BlocoResumoEmpresa& b = NovoBloco(rv, "LOJA0001PDV00001");
  b.produtos.resize(2);
  b.produtos[0].produto = "MASTER";
  Celula(b.produtos[0], 1, 6, 0, "0");
  Celula(b.produtos[0], 3, 1, 2, "20000");
  Celula(b.produtos[0], 3, 15, 1, "5000");
  // In cents this is more than 64 bits can hold, so the sums must not pass through a native
  // integer. Adding the 20000 of the guarantees gives 1.000.000.000.000.000.199,99.
  Celula(b.produtos[0], 4, 4, 1, "99999999999999999999", 1, "100");
  b.produtos[1].produto = "VIRTUAL";
  // Group 5 has a total of its own but stays out of the grand one: 2 guarantees plus 1 sale of
  // group 4 make the 3 expected there.
  Celula(b.produtos[1], 5, 4, 1, "1234");
  // The first row carries the bare company key and must not match the PDV entry. In the second,
  // the "x" yields no cancellation line.
  rv.TPagamento = {{"LOJA0001", "5", "500", "", ""}, {"LOJA0001PDV00001", "0", "0", "x", ""}};
  t.ChaveResumoAtual = t.IncluiChaveResumo("LOJA0001PDV00001");
  // With nothing completed this gets no line of its own and appears in the grand total's pending
  // fields, as 2 and 8,00.
  t.Contadores[0].QtdeTrocoPendente = 2, t.Contadores[0].ValorTrocoPendente = "800";

  const auto titulos = Titulos();
  std::vector<std::string> lista;
  mostra_resumo_de_vendas_PorProduto({rv, t, {true, false}, titulos, 0}, lista);

  std::vector<std::string> e = kCabecalho;
  const char* enorme = "999.999.999.999.999.999,99";
  const char* geral = "1.000.000.000.000.000.199,99";
  e.insert(e.end(), {
      "", L("LOJA0001  PDV PDV00001"), "",
      L("", "MASTER", "Credito", "Parc.Adm"), "",
      L("", "MASTER", "Garantia", "", "2", "200,00"),
      L("", "", "", "Cancel. ", "1", "50,00"),
      L("", "", "", "Total", "1", "150,00"), "",
      L("", "MASTER", "Pr\xE9-Aut", "\xC0 vista ", "1", enorme, "1", "1,00"),
      L("", "", "", "Total", "1", enorme, "1", "1,00"), "",
      L("", "VIRTUAL", "Virtual", "\xC0 vista ", "1", "12,34"),
      L("", "", "", "Total", "1", "12,34"), "",
      L("", "Total garantia", "", "Venda", "2", "200,00"),
      L("", "", "", "Total", "1", "150,00"), "",
      L("", "Total Pr\xE9-Aut", "", "Venda", "1", enorme),
      L("", "", "", "Total", "1", enorme), "",
      L("", "Total Virtual", "", "Venda", "1", "12,34"),
      L("", "", "", "Total", "1", "12,34"), "",
      L("", "Total Pagamento", "", "Pagam.", "0"), "",
      L("", "Total geral", "", "Venda", "3", geral, "2", "8,00"),
      L("", "", "", "Total", "2", geral, "2", "8,00"), ""});
  Compara(lista, e);
}

// A summary that could not hold every company says so at its end; so does one whose
// lines could not all be built. No entry: no line.
TEST(ImpressaoResumo, ResumoIncompletoDizQueE) {
  const auto titulos = Titulos();
  PoliticaEdicao pequena = kEdicaoQuorvin;
  // Room for a single company, so the second CarregaTabEmpresas call below is the one that
  // overflows.
  pequena.entradasEmpresasPdv = 1;
  TabelasResumo t(pequena);
  ResumoVendas rv;
  CamposRegistro c;
  c.TextoEmpresa = "LOJA0001";
  t.CarregaTabEmpresas(c, ClassificaResumo{}, true, rv);
  rv.blocos[0]->chave = "LOJA0001";
  rv.blocos[0]->produtos.resize(1);
  rv.blocos[0]->produtos[0].produto = "VISA";
  Celula(rv.blocos[0]->produtos[0], 1, 4, 1, "100");

  std::vector<std::string> lista;
  mostra_resumo_de_vendas_PorProduto({rv, t, {}, titulos, 0}, lista);
  // A table that is exactly full is still complete, so the notice must not appear yet.
  EXPECT_NE(lista.back(), kResumoExcedeuEmpresas);
  c.TextoEmpresa = "LOJA0002";
  t.CarregaTabEmpresas(c, ClassificaResumo{}, true, rv);
  mostra_resumo_de_vendas_PorProduto({rv, t, {}, titulos, 0}, lista);
  EXPECT_EQ(lista.back(), kResumoExcedeuEmpresas);
  // One header shows that the company that did not fit has no section, and that the list was
  // rebuilt rather than extended.
  EXPECT_EQ(std::count(lista.begin(), lista.end(), kCabecalho[0]), 1);

  ResumoVendas vazio;
  TabelasResumo nada;
  std::vector<std::string> redes;
  mostra_resumo_de_vendas_PorRede({vazio, nada, {false, true}, titulos, 0}, redes, lista);
  // The list still held the previous summary, so it must be emptied even when there is nothing to
  // print.
  EXPECT_TRUE(lista.empty());
}

TEST(ImpressaoResumo, LinhaNuncaCortaCamposECortaEm255) {
  EXPECT_EQ(LinhaResumo({}), std::string(112, ' '));
  const std::string longo(300, 'x');
  // The product field starts at 9 and is 17 wide. This 24-character name is kept whole with a
  // space after it and pushes the rest right by 7, hence 119 characters instead of 112.
  const std::string l = LinhaResumo({"", "UM NOME DE PRODUTO LONGO", "", "Venda"});
  EXPECT_EQ(l.substr(9, 25), "UM NOME DE PRODUTO LONGO ");
  EXPECT_EQ(l.size(), 112u + 24 - 17);
  EXPECT_EQ(LinhaResumo({"", "", "", "", "", "", "", "", longo}).size(), 255u);
  // Field 4 gives way to a guarantee group label.
  EXPECT_EQ(LinhaResumo({"", "P", "Garantia", "Venda"}), LinhaResumo({"", "P", "Garantia", ""}));
}

}  // namespace
