/*
 * Writes the totals panel of a listing as lines of text with fixed columns, appended to
 * ListBox_totais. mostra_totais picks one layout by the listing's type, and each layout joins a
 * label, a right-aligned quantity and a right-aligned value between brackets. The figures come
 * from the listing's totals in t_ and the cancellation figures in c_, which must be complete
 * before the call; the layouts only read them. The edition decides some labels and line endings,
 * and whether the panel is emptied first.
 */
#include "report/log/painel_totais.h"

#include <cstdio>

namespace {

// The headings are aligned by hand with the labels and the widths of Qtde (10) and Dinheiro (16).
// Changing a label's length or a width shifts the columns under them. In CP1252 an accented letter
// is one byte, so bytes and columns agree.
const char kCabecalhoVendas[] = "                 Quantidades            Valores";
const char kCabecalhoUm[] = "                 Quantidade             Valor  ";
const char kCabecalhoEstorno[] = "                               Quantidade             Valor  ";

// An empty edited value is shown as "0,00", so the column is never blank: those 4 characters come
// out after 12 blanks. A text longer than 16 characters is not cut to the width but pushes the
// rest of the line to the right.
std::string Dinheiro(const std::string& valor) {
  std::string m = EditaValorTotal(valor);
  if (m.empty()) m = "0,00";
  char b[64];
  std::snprintf(b, sizeof b, "%16s", m.c_str());
  return b;
}

}  // namespace

// Sixteen columns go to the value and ten to the quantity: 42 is written after 8 blanks, and a
// minus sign takes one of the ten. The cast matches the format, since int64_t is not long long on
// every platform.
std::string PainelTotais::Qtde(int64_t qtde) {
  char b[32];
  std::snprintf(b, sizeof b, "%10lld", static_cast<long long>(qtde));
  return b;
}

// The label brings the opening bracket and `meio` stands between quantity and value. The last
// bracket is left to the caller, which lets two pairs be joined on one line when the second label
// begins with "]".
std::string PainelTotais::Par(const std::string& rotulo, int64_t qtde, const std::string& valor,
                              const char* meio) {
  return rotulo + Qtde(qtde) + meio + Dinheiro(valor);
}

void PainelTotais::Simples(const char* cabecalho, const char* rotulo, const Total& t, const char* meio) {
  ListBox_totais.push_back(cabecalho);
  ListBox_totais.push_back(Par(rotulo, t.qtde, t.valor, meio) + "]");
}

void PainelTotais::mostra_totais(int tipo, int64_t qtdeRegistrosInvalidos) {
  // When the edition does not clear, the new lines go below those of the previous call.
  if (edicao_.limpaPainelTotais) ListBox_totais.clear();
  switch (tipo) {
    case 1: mostra_totais_todas_transacoes(); break;
    case 2: mostra_totais_compra_debito_credito(); break;
    case 3: mostra_totais_compra_debito(); break;
    case 4: mostra_totais_compra_credito(); break;
    case 5: mostra_totais_cancelamento(); break;
    case 6: mostra_totais_nao_validadas(); break;
    case 7: mostra_totais_negadas(); break;
    case 8: mostra_totais_pendentes(); break;
    case 10: mostra_totais_garantia(); break;
    case 11: mostra_totais_consulta_ch(); break;
    case 12: mostra_totais_consulta_avs(); break;
    case 13: mostra_totais_pagamento(); break;
    case 14: mostra_totais_pre_autorizacao(); break;
    case 15: mostra_totais_estorno_pre_aut(); break;
    case 16: mostra_totais_compra_credito_parc(); break;
    case 17: mostra_totais_compra_debito_parc(); break;
    case 18: mostra_totais_compra_vlr_saque(); break;
    case 19: mostra_totais_canc_vlr_saque(); break;
    case 20: mostra_totais_Efetuada_local(); break;
    case 21: mostra_totais_Cancelada_local(); break;
    case 22: mostra_totais_Efetuada_Adm(); break;
    case 23: mostra_totais_Cancelada_Adm(); break;
    case 24: mostra_totais_abertura(); break;
    // A type without a layout, such as 9, adds no totals, but the invalid-record line below can
    // still appear, because it depends only on its count.
    default: break;
  }
  if (qtdeRegistrosInvalidos != 0)
    ListBox_totais.push_back("  Existe(m) " + std::to_string(qtdeRegistrosInvalidos) + edicao_.fimLinhaInvalidos);
}

void PainelTotais::mostra_totais_todas_transacoes() {
  const TotaisListagem& t = t_;
  // Builds a two-column row: the second label starts with the bracket that closes the first pair,
  // and the final one is added here.
  auto l = [](const char* r1, const Total& a, const char* r2, const Total& b) {
    return Par(r1, a.qtde, a.valor) + Par(r2, b.qtde, b.valor) + "]";
  };
  ListBox_totais.push_back(
      "                 Quantidades            Valores                        Quantidades            Valores");
  // Todas shows its quantity without a value, so the row cannot use the helper above; the blanks
  // inside the second label fill the place of the missing value. The Consulta AVS row is built the
  // same way.
  ListBox_totais.push_back("  Todas         [" + Qtde(t.Todas.qtde) +
                           Par("]                           Pagamentos     [", t.Pagamentos.qtde,
                               t.Pagamentos.valor) + "]");
  // The literal is split after \xE9 because "b" is a hexadecimal digit and would be read as part
  // of the escape. "Cr\xE9" "dito" needs the same split, while "Pr\xE9-" does not, since "-" ends
  // the escape.
  ListBox_totais.push_back(l("  D\xE9" "bito        [", t.Debito, "]   Canc.Pagamentos[", t.CancPagamentos));
  ListBox_totais.push_back(l("  Cr\xE9" "dito       [", t.Credito, "]   Cancelamentos  [", t.Cancelamentos));
  ListBox_totais.push_back(l("  Pendentes     [", t.Pendentes, "]   Negadas        [", t.Negadas));
  ListBox_totais.push_back(l("  Garantias     [", t.Garantias, "]   Nao validadas  [", t.NaoValidadas));
  ListBox_totais.push_back(
      l("  Consulta Cheq.[", t.ConsultaCheque, "]   Pr\xE9-Autoriza\xE7\xE3o[", t.PreAutorizacao));
  ListBox_totais.push_back("  Consulta AVS  [" + Qtde(t.ConsultaAVS.qtde) + "]" +
                           Par("                           Estorno Pr\xE9-Aut[", t.EstornoPreAut.qtde,
                               t.EstornoPreAut.valor) + "]");
  ListBox_totais.push_back(l("  Cr\xE9" "dito Parc. [", t.CreditoParc, "]   D\xE9" "bito Parc.   [", t.DebitoParc));
  ListBox_totais.push_back(l("  Vlr Saque     [", t.VlrSaque, "]   Canc Vlr Saque [", t.CancVlrSaque));
  ListBox_totais.push_back(l("  Compra Virtual[", t.CompraVirtual, "]   Canc Virtual   [", t.CancVirtual));
  // The valid sales are worked out from the listing's total together with the cancellations in c_,
  // so the figure shown may differ from t.VendasValidas itself.
  const Total v = VendasValidasCorrigidas(t.VendasValidas, c_);
  ListBox_totais.push_back(Par("  VENDAS VALIDAS[", v.qtde, v.valor) + "]");
}

void PainelTotais::mostra_totais_compra_debito_credito() {
  // Sums only Debito and Credito; the instalment totals CreditoParc and DebitoParc are not added
  // here. Values are kept as text, hence SomaValor instead of a plain addition.
  Total vendas;
  vendas.qtde = t_.Debito.qtde + t_.Credito.qtde;
  vendas.valor = SomaValor(t_.Debito.valor, t_.Credito.valor);
  ListBox_totais.push_back(kCabecalhoVendas);
  ListBox_totais.push_back(Par("  Vendas        [", vendas.qtde, vendas.valor) + "]");
  ListBox_totais.push_back(
      Par("  Cancelamentos [", c_.QtdeCancelamentos, c_.TotalCancelamentosCasados) + "]");
  const Total v = VendasValidasCorrigidas(t_.VendasValidas, c_);
  ListBox_totais.push_back(Par("  VENDAS VALIDAS[", v.qtde, v.valor) + "]");
}

// Shared by the four purchase layouts. The cancellations are those of c_, not t_.Cancelamentos,
// and the last line is a direct subtraction: 12 purchases with 3 cancellations show 9. The Todas
// line does not depend on `compras`.
void PainelTotais::Vendas(const Total& compras, const char* rotuloValidas) {
  ListBox_totais.push_back(kCabecalhoVendas);
  ListBox_totais.push_back(Par("  Todas         [", t_.Todas.qtde, t_.Todas.valor) + "]");
  ListBox_totais.push_back(Par("  Vendas        [", compras.qtde, compras.valor) + "]");
  ListBox_totais.push_back(
      Par("  Cancelamentos [", c_.QtdeCancelamentos, c_.TotalCancelamentosCasados) + "]");
  ListBox_totais.push_back(Par(rotuloValidas, compras.qtde - c_.QtdeCancelamentos,
                               SubtraiValorCampo(compras.valor, c_.TotalCancelamentosCasados)) + "]");
}

void PainelTotais::mostra_totais_compra_debito() { Vendas(t_.Debito); }
void PainelTotais::mostra_totais_compra_credito() { Vendas(t_.Credito); }
void PainelTotais::mostra_totais_compra_credito_parc() { Vendas(t_.CreditoParc, edicao_.rotuloVendasValidasParc); }
void PainelTotais::mostra_totais_compra_debito_parc() { Vendas(t_.DebitoParc); }

void PainelTotais::mostra_totais_cancelamento() {
  ListBox_totais.push_back("                            Quantidade             Valor");
  // Two different counts: the first line is what the listing totalled as cancellations, the second
  // the cancellations held in c_, the same figures that the purchase layouts subtract.
  ListBox_totais.push_back(Par("  Total de cancelamentos   [", t_.Cancelamentos.qtde, t_.Cancelamentos.valor) + "]");
  ListBox_totais.push_back(
      Par("  Cancelamentos validos    [", c_.QtdeCancelamentos, c_.TotalCancelamentosCasados) + "]");
}

void PainelTotais::mostra_totais_nao_validadas() { Simples(kCabecalhoUm, "  Nao validadas [", t_.NaoValidadas); }
void PainelTotais::mostra_totais_negadas() { Simples(kCabecalhoUm, "  Negadas       [", t_.Negadas); }
void PainelTotais::mostra_totais_pendentes() { Simples(kCabecalhoUm, "  Pendentes     [", t_.Pendentes); }
void PainelTotais::mostra_totais_garantia() { Simples(kCabecalhoUm, "  Garantias     [", t_.Garantias); }

void PainelTotais::mostra_totais_consulta_ch() {
  Simples("                         Quantidade             Valor  ", "  Consulta Cheques [", t_.ConsultaCheque);
}

void PainelTotais::mostra_totais_consulta_avs() {
  ListBox_totais.push_back("                           Quantidade    ");
  ListBox_totais.push_back("  Consulta Cheques AVS [" + Qtde(t_.ConsultaAVS.qtde) + "]");
}

void PainelTotais::mostra_totais_pagamento() {
  ListBox_totais.push_back("                  Quantidade             Valor  ");
  ListBox_totais.push_back(Par("  Pagamentos     [", t_.Pagamentos.qtde, t_.Pagamentos.valor) + "]");
  ListBox_totais.push_back(Par("  Cancelamentos  [", t_.CancPagamentos.qtde, t_.CancPagamentos.valor) + "]");
  // The subtraction uses only t_: payments less payment cancellations. The figures of c_ play no
  // part here.
  ListBox_totais.push_back(Par("  PAGTOS VALIDOS [", t_.Pagamentos.qtde - t_.CancPagamentos.qtde,
                               SubtraiValorCampo(t_.Pagamentos.valor, t_.CancPagamentos.valor)) + "]");
}

void PainelTotais::mostra_totais_pre_autorizacao() {
  Simples("                       Quantidade             Valor  ", "  Pr\xE9-Autoriza\xE7\xE3o     [",
          t_.PreAutorizacao);
}

void PainelTotais::mostra_totais_estorno_pre_aut() {
  // The wider separator goes with kCabecalhoEstorno, whose value column stands further right; the
  // four layouts for local and ADM outcomes use the same pair.
  Simples(kCabecalhoEstorno, "  Estorno Pr\xE9-Autoriza\xE7\xE3o   [", t_.EstornoPreAut, "   ]      [");
}

void PainelTotais::mostra_totais_compra_vlr_saque() {
  Simples("                      Quantidade             Valor  ", "  Compras com Saque  [", t_.ComprasComSaque);
}

void PainelTotais::mostra_totais_canc_vlr_saque() {
  Simples("                     Quantidade             Valor  ", "  Canc. com Saque   [",
          t_.CancelamentosComSaque);
}

void PainelTotais::mostra_totais_Efetuada_local() {
  Simples(kCabecalhoEstorno, "  Efetuada Local            [", t_.EfetuadaLocal, "   ]      [");
}
void PainelTotais::mostra_totais_Cancelada_local() {
  Simples(kCabecalhoEstorno, "  Cancelada Local            [", t_.CanceladaLocal, "   ]      [");
}
void PainelTotais::mostra_totais_Efetuada_Adm() {
  Simples(kCabecalhoEstorno, "  Efetuada ADM               [", t_.EfetuadaAdm, "   ]      [");
}
void PainelTotais::mostra_totais_Cancelada_Adm() {
  Simples(kCabecalhoEstorno, "  Cancelada ADM             [", t_.CanceladaAdm, "   ]      [");
}

void PainelTotais::mostra_totais_abertura() {
  ListBox_totais.push_back(edicao_.cabecalhoAbertura);
  // The line's ending, closing bracket included, is left to the edition's text, so none is added
  // here.
  ListBox_totais.push_back("  Inicializa\xE7\xE3o             [" + Qtde(t_.Inicializacao.qtde) + edicao_.fimAbertura);
}
