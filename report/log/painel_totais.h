// The totals panel's lines: one heading, then count-and-amount lines of the totals the
// report type shows. The same lines are drawn under the grid, printed and written to
// report files. A total is its label, the count in "%10s", "]      [", the amount as
// money text in "%16s" ("0,00" for zero) and "]".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "report/log/politica_edicao.h"
#include "report/log/totais.h"

class PainelTotais {
 public:
  // The edition words a few lines its own way.
  PainelTotais(std::vector<std::string>& linhas, const TotaisListagem& t, const TabCancelamentos& c,
               const PoliticaEdicao& edicao = kEdicaoQuorvin)
      : ListBox_totais(linhas), t_(t), c_(c), edicao_(edicao) {}

  // The panel of `tipo` (none for 0 and 9), then the invalid-records line when there
  // were any. Appended to the lines there, or in their place where the edition says so.
  void mostra_totais(int tipo, int64_t qtdeRegistrosInvalidos);

  void mostra_totais_todas_transacoes();
  void mostra_totais_compra_debito_credito();
  void mostra_totais_compra_debito();
  void mostra_totais_compra_credito();
  void mostra_totais_cancelamento();
  void mostra_totais_nao_validadas();
  void mostra_totais_negadas();
  void mostra_totais_pendentes();
  void mostra_totais_garantia();
  void mostra_totais_consulta_ch();
  void mostra_totais_consulta_avs();
  void mostra_totais_pagamento();
  void mostra_totais_pre_autorizacao();
  void mostra_totais_estorno_pre_aut();
  void mostra_totais_compra_credito_parc();
  void mostra_totais_compra_debito_parc();
  void mostra_totais_compra_vlr_saque();
  void mostra_totais_canc_vlr_saque();
  void mostra_totais_Efetuada_local();
  void mostra_totais_Cancelada_local();
  void mostra_totais_Efetuada_Adm();
  void mostra_totais_Cancelada_Adm();
  void mostra_totais_abertura();

 private:
  // Label, count, "]      [", amount (without the closing "]").
  static std::string Par(const std::string& rotulo, int64_t qtde, const std::string& valor,
                         const char* meio = "]      [");
  static std::string Qtde(int64_t qtde);  // "%10s"
  // One heading and one closed total per line.
  void Simples(const char* cabecalho, const char* rotulo, const Total& t, const char* meio = "]      [");
  // Types 3, 4, 16, 17: all records, the purchases, the cancellations, the rest.
  void Vendas(const Total& compras, const char* rotuloValidas = "  VENDAS VALIDAS[");

  std::vector<std::string>& ListBox_totais;
  const TotaisListagem& t_;
  const TabCancelamentos& c_;
  const PoliticaEdicao& edicao_;
};
