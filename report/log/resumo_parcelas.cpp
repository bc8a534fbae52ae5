/*
 * Counts instalment purchases in a text grid and later turns the sorted grid into report bands.
 * IncluiDadosNaTabParceladas adds to a matching row or fills the empty one, and
 * OrdenaGradeParcelas then brings the rows of one company and product together, which the report
 * needs because it detects a group's end by comparing neighbouring rows. Executa drives the report
 * as a small state machine: ResumoParcelasNeedData picks the next band through three flags, and
 * the band methods build it, with only the detail band moving to the next row.
 */
#include "report/log/resumo_parcelas.h"

#include <array>
#include <cstdio>

#include "report/log/textos.h"
#include "report/log/totais.h"

namespace {

// A whole number of decimal digits (the log keeps counts and amounts as digit texts).
bool LeInteiro(std::string_view t, long long& n) {
  // Fifteen digits at most keep the result well inside a long long; on refusal n is left
  // untouched.
  if (t.empty() || t.size() > 15 || !SoDigitos(t)) return false;
  n = 0;
  for (char c : t) n = n * 10 + (c - '0');
  return true;
}

std::string SemPontoVirgula(std::string s) {
  RemovePontoVirgula(s);
  return s;
}

}  // namespace

TabelaGrade NovaGradeParcelas() {
  TabelaGrade g;
  g.ColCount = kColunasParcelas;
  g.LarguraLinha = kColunasParcelas;
  LimpaAlignGrid(g);
  return g;
}

std::string TextoNumParcelas(std::string_view parcelas) {
  long long n = 0;
  if (!LeInteiro(parcelas, n)) return "";
  char b[32];
  std::snprintf(b, sizeof b, "%02lld vezes", n);
  return b;
}

bool ExisteNumParc(const TabelaGrade& grade, std::string_view textoParcelas, std::string_view empresa,
                   std::string_view produto) {
  const std::string parc = Apara(textoParcelas), prod = Apara(produto), emp = Apara(empresa);
  // Up to the row past the last, which reads empty.
  for (int l = 0; l <= grade.RowCount(); ++l)
    if (Apara(grade.Vista(l, 3)) == parc && Apara(grade.Vista(l, 1)) == prod && Apara(grade.Vista(l, 0)) == emp)
      return true;
  return false;
}

int LinhaAIncluir(const TabelaGrade& grade) {
  int l = 0;
  while (l < grade.RowCount() && !grade.Vista(l, 3).empty()) ++l;
  return l;
}

void IncluiDadosNaTabParceladas(TabelaGrade& grade, const RegistroLog& r, const CamposRegistro& c, int tipo,
                                int grupo) {
  // Other kinds and groups are dropped before any field of the record is read.
  if ((tipo != 4 && tipo != 5) || (grupo != 1 && grupo != 2)) return;
  const std::string parcelas = r.Texto(kCampoParcelas);
  const std::string valor = r.Texto(kCampoValor);
  if (parcelas.empty()) return;
  const std::string texto = TextoNumParcelas(parcelas);
  if (texto.empty()) return;  // not a number: left out
  const std::string empresa = c.TextoEmpresa, produto = c.NomeProduto;
  const std::string colunaTipo = "0" + std::to_string(tipo);

  // ExisteNumParc ignores the kind, so a hit does not promise a row to add to. With only a "04"
  // row of "03 vezes" for the same company and product, a kind 5 record of 3 instalments passes
  // this test, matches nothing in the loop and falls through to a new row.
  if (ExisteNumParc(grade, texto, empresa, produto)) {
    const std::string prod = Apara(produto);
    for (int l = 0; l < grade.RowCount(); ++l) {
      if (grade.Vista(l, 3) != texto || Apara(grade.Vista(l, 1)) != prod || grade.Vista(l, 2) != colunaTipo ||
          grade.Vista(l, 0) != empresa)
        continue;
      std::string qtde = grade.Celula(l, 4), soma = grade.Celula(l, 5);
      if (qtde.empty()) qtde = "1";
      if (soma.empty()) soma = "0";
      long long n = 0;
      // The stored amount is edited money text, so its punctuation is removed before it can be
      // added to the record's plain digits; EditaValor puts it back after the sum.
      const std::string anterior = SemPontoVirgula(soma);
      // A count or amount that is no number leaves the row as it was.
      if (!LeInteiro(qtde, n) || !SoDigitos(anterior) || !SoDigitos(valor)) return;
      grade.Define(l, 0, empresa);
      grade.Define(l, 1, produto);
      grade.Define(l, 2, colunaTipo);
      grade.Define(l, 4, std::to_string(n + 1));
      grade.Define(l, 5, EditaValor(SomaValor(anterior, valor)));
      return;
    }
  }
  // The row is added before the free one is filled, so one empty row always remains. A fresh grid
  // of 1 row grows to 2, row 0 takes the data and row 1 stays empty.
  grade.NovaLinha();
  const int l = LinhaAIncluir(grade);
  const std::array<std::string, kColunasParcelas> linha = {empresa, produto, colunaTipo, texto, "1",
                                                           Apara(c.TextoValor)};
  for (int col = 0; col < kColunasParcelas; ++col) grade.Define(l, col, linha[static_cast<size_t>(col)]);
}

void OrdenaGradeParcelas(TabelaGrade& grade) {
  static constexpr int kChave[] = {0, 1, 2, 3};
  OrdenaGrade(grade, kChave, 0, grade.RowCount() - 1);
}

// Row 1 is the first data row only after sorting has put the empty row at 0, so call this after
// OrdenaGradeParcelas.
bool TemResumoParcelas(const TabelaGrade& grade) {
  return !grade.Vista(1, 0).empty() && !grade.Vista(1, 1).empty();
}

// ---- The report ------------------------------------------------------------------------

void RelatorioParcelas::FormCreate() {
  LinhaRelatorioParcelas = 1;
  ImprimeCabecalhoGrupo = true;
  ImprimeDetalhe = false;
  ImprimeTotalGrupo = false;
}

void RelatorioParcelas::ResumoParcelasBeforePrint(const std::string& dataLog) {
  // Makes the next ResumoParcelasNeedData open a group. The row counter is not reset here:
  // FormCreate or the end of the previous run has put it at 1.
  PrimeiroRegistroParcelas = true;
  QRLabel2 = kRotuloDataMovimento + dataLog;
}

// Each call raises at most one of the three flags. With rows 1 and 2 in group A, row 3 in group B
// and RowCount 4, the steps give heading A, two details, total A, heading B, one detail, total B.
// Row 4 then takes two steps without a band before the counter reaches 5 and the run ends.
bool RelatorioParcelas::ResumoParcelasNeedData(const TabelaGrade& grade) {
  const int r = LinhaRelatorioParcelas;
  if (r > grade.RowCount()) {
    LinhaRelatorioParcelas = 1;
    return false;
  }
  // Row RowCount is past the table: it reads empty and closes the last group.
  const std::string c = grade.Celula(r, 0), p = grade.Celula(r, 1);
  if (PrimeiroRegistroParcelas) {
    ImprimeCabecalhoGrupo = true;
    ImprimeDetalhe = false;
    ImprimeTotalGrupo = false;
    qr_empresa = c;
    qr_rede = p;
    EmpresaGrupo = c;
    ProdutoGrupo = p;
    zera_totais();
    PrimeiroRegistroParcelas = false;
  } else if (c != EmpresaGrupo || p != ProdutoGrupo) {
    ImprimeCabecalhoGrupo = false;
    ImprimeDetalhe = false;
    ImprimeTotalGrupo = true;
    // The new group is remembered already at the total step, so the next call sees the same row as
    // unchanged and reaches the heading branch. qr_empresa and qr_rede keep the old group until
    // then.
    EmpresaGrupo = c;
    ProdutoGrupo = p;
  } else if (ImprimeTotalGrupo) {
    ImprimeTotalGrupo = false;
    ImprimeDetalhe = false;
    // No heading after the last group's total.
    ImprimeCabecalhoGrupo = r != grade.RowCount();
    qr_empresa = EmpresaGrupo;
    qr_rede = ProdutoGrupo;
  } else {
    ImprimeCabecalhoGrupo = false;
    ImprimeTotalGrupo = false;
    ImprimeDetalhe = true;
  }
  return true;
}

bool RelatorioParcelas::QRBand2BeforePrint(const TabelaGrade& grade, BandaParcelas& banda) {
  if (!ImprimeDetalhe) return false;
  // The counter moves on before the empty test. Without that, the empty row at RowCount would be
  // offered again and again and the loop in Executa would not end.
  const int r = LinhaRelatorioParcelas++;
  const std::string parcelas = grade.Celula(r, 3);
  if (parcelas.empty()) return false;
  banda.tipo = TipoBandaParcelas::Detalhe;
  const std::string tipo = grade.Celula(r, 2);
  banda.qr_TipoTrn = tipo == "04" ? "Parc.Est" : tipo == "05" ? "Parc.Adm" : "";
  banda.qr_num_parc = parcelas;
  banda.qr_QtdeParcelas = grade.Celula(r, 4);
  banda.qr_Vlr_parc = grade.Celula(r, 5);
  acumula_totais(banda.qr_QtdeParcelas, banda.qr_Vlr_parc);
  return true;
}

bool RelatorioParcelas::QRSubDetail1BeforePrint(BandaParcelas& banda) {
  if (!ImprimeTotalGrupo) return false;
  banda.tipo = TipoBandaParcelas::Total;
  banda.qr_total_qtde_parc = std::to_string(TotalQuantidadeGrupo);
  banda.qr_total_valor_parc = EditaValor(TotalValorGrupo);
  // Cleared once the texts are taken, so the next group starts from zero.
  zera_totais();
  return true;
}

void RelatorioParcelas::acumula_totais(const std::string& qtde, const std::string& valor) {
  long long n = 0;
  std::string v = valor;
  // The amount arrives as edited text; without its punctuation and blanks it is digits that
  // SomaValor can add.
  RemovePontoVirgula(v);
  RemoveBrancos(v);
  // A line whose figures are no numbers stays printed, out of the totals.
  if (!LeInteiro(Apara(qtde), n) || !SoDigitos(v)) return;
  TotalQuantidadeGrupo += n;
  TotalValorGrupo = SomaValor(TotalValorGrupo, v);
}

void RelatorioParcelas::zera_totais() {
  TotalQuantidadeGrupo = 0;
  TotalValorGrupo = "0";
}

std::vector<BandaParcelas> RelatorioParcelas::Executa(const TabelaGrade& grade, const std::string& dataLog) {
  ResumoParcelasBeforePrint(dataLog);
  std::vector<BandaParcelas> bandas;
  // Since at most one flag is up per step, each pass adds one band or none, and the order of the
  // three tests does not affect the printed order.
  while (ResumoParcelasNeedData(grade)) {
    BandaParcelas detalhe;
    if (QRBand2BeforePrint(grade, detalhe)) bandas.push_back(detalhe);
    if (QRSubDetail2BeforePrint()) {
      BandaParcelas cabecalho;
      cabecalho.tipo = TipoBandaParcelas::Cabecalho;
      cabecalho.qr_empresa = qr_empresa;
      cabecalho.qr_rede = qr_rede;
      bandas.push_back(cabecalho);
    }
    BandaParcelas total;
    if (QRSubDetail1BeforePrint(total)) bandas.push_back(total);
  }
  return bandas;
}
