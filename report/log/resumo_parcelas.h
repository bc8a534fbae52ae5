// The instalment summary: while a sales-summary pass reads the logs, each completed credit
// purchase sold in instalments ("Parc.Est" financed by the merchant, kind 4; "Parc.Adm"
// by the card administrator, kind 5) is counted in grade_parcelas under its company,
// product, kind and number of instalments. After the pass the report prints the rows
// group by group (company and product): a heading, one line per row, a total.
//
// grade_parcelas always holds one empty row (where the next row goes); sorted, it comes
// first, and the report reads rows 1 to RowCount - 1. A row or cell past the table reads
// empty: the report's last step and ExisteNumParc look one row beyond the last.
//
// The report's bands are data here (RelatorioParcelas): the form paints them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "txlog/registro_log.h"
#include "report/log/campos_registro.h"
#include "report/log/grade.h"

// grade_parcelas' columns: company, product, "04"/"05", "NN vezes", count, money text.
inline constexpr int kColunasParcelas = 6;

// grade_parcelas as start-up and "&Listar" leave it: 6 columns, one empty row.
TabelaGrade NovaGradeParcelas();

// The column-3 text of an instalment count read from a record ("3", "003" -> "03 vezes",
// "100" -> "100 vezes"); "" when the text is not a number.
std::string TextoNumParcelas(std::string_view parcelas);

// True when a row, row 0 to RowCount (the row past the last reads empty), has the
// company, product and instalment text (column 3), each compared without the blanks
// around it. The kind is not compared.
bool ExisteNumParc(const TabelaGrade& grade, std::string_view textoParcelas, std::string_view empresa,
                   std::string_view produto);
// The first row, from row 0, whose column 3 is empty; RowCount when none is.
int LinhaAIncluir(const TabelaGrade& grade);

// Counts the record (its instalment count and amount from the record, company, product
// and edited amount from its texts) under kind `tipo` (the sales-summary column - 1) of
// `grupo`. Only kinds 4 and 5 of groups 1 and 2 count; a record without an instalment
// count, or one whose count or amount is no number, leaves the table as it was.
void IncluiDadosNaTabParceladas(TabelaGrade& grade, const RegistroLog& r, const CamposRegistro& c, int tipo,
                                int grupo);

// After each log file: rows 0 to RowCount - 1 by columns 0, 1, 2, 3 (the empty row first).
void OrdenaGradeParcelas(TabelaGrade& grade);
// The report has something to show: company and product of row 1 are filled.
bool TemResumoParcelas(const TabelaGrade& grade);

// ---- The report ------------------------------------------------------------------------

enum class TipoBandaParcelas {
  Cabecalho,  // QRSubDetail2: company and product of a group
  Detalhe,    // QRBand2: one row
  Total,      // QRSubDetail1: the group's count and amount
};

struct BandaParcelas {
  TipoBandaParcelas tipo = TipoBandaParcelas::Detalhe;
  std::string qr_empresa, qr_rede;                                    // Cabecalho
  std::string qr_TipoTrn, qr_num_parc, qr_QtdeParcelas, qr_Vlr_parc;  // Detalhe
  std::string qr_total_qtde_parc, qr_total_valor_parc;                // Total
  bool operator==(const BandaParcelas&) const = default;
};

// The report's state and its events, as the preview (or a print) runs them: before each
// set of bands the report asks for data (ResumoParcelasNeedData), then each band decides
// whether it prints. Reusable: every run starts again from row 1.
class RelatorioParcelas {
 public:
  RelatorioParcelas() { FormCreate(); }
  void FormCreate();

  // The whole run over `grade`: the bands in print order. `dataLog` is the log date shown.
  std::vector<BandaParcelas> Executa(const TabelaGrade& grade, const std::string& dataLog);

  // The events, in the order a run calls them.
  void ResumoParcelasBeforePrint(const std::string& dataLog);
  bool ResumoParcelasNeedData(const TabelaGrade& grade);  // false: no more data
  bool QRBand2BeforePrint(const TabelaGrade& grade, BandaParcelas& banda);
  bool QRSubDetail2BeforePrint() const { return ImprimeCabecalhoGrupo; }
  bool QRSubDetail1BeforePrint(BandaParcelas& banda);
  void acumula_totais(const std::string& qtde, const std::string& valor);
  void zera_totais();

  std::string QRLabel2;  // "Data do Movimento : " + the log date
  std::string qr_empresa, qr_rede;

  int LinhaRelatorioParcelas = 1;
  bool PrimeiroRegistroParcelas = false;
  bool ImprimeCabecalhoGrupo = true, ImprimeDetalhe = false, ImprimeTotalGrupo = false;
  std::string EmpresaGrupo, ProdutoGrupo;
  long long TotalQuantidadeGrupo = 0;
  std::string TotalValorGrupo = "0";
};

// Texts of the report's fixed labels.
inline constexpr char kTituloResumoParcelas[] =
    "Relat\xF3rio do Zelto - Resumo de Transa\xE7\xF5" "es Parceladas";
inline constexpr char kRotuloDataMovimento[] = "Data do Movimento : ";
