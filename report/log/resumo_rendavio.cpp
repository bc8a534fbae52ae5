/*
 * Counts how often each product occurs in a listing grid and puts the counts into a two-column
 * summary grid. AtivaResumoRendavio drives the rest: the sort must come before the count, because
 * MostraResumoRendavio only compares a cell with the product before it.
 */
#include "report/log/resumo_rendavio.h"

#include <string>

#include "report/log/textos.h"

bool VerificaSeTemColProdutoRendavio(const TabelaGrade& listagem) {
  for (int c = 0; c < listagem.ColCount; ++c)
    if (Apara(listagem.Vista(0, c)) == "Produto" && Apara(listagem.Vista(1, c)) == "Rendavio") return true;
  return false;
}

TabelaGrade NovaGradeRendavio() {
  TabelaGrade g;
  g.ColCount = 2;
  g.LarguraLinha = 2;
  LimpaGradeRendavio(g);
  return g;
}

void LimpaGradeRendavio(TabelaGrade& resumo) { resumo.Limpa(2); }

void MontaTituloGradeResRendavio(TabelaGrade& resumo) {
  resumo.larguras = {195, 250};
  resumo.Define(0, 0, "Qtde Produto");
  resumo.Define(0, 1, "Produto");
}

void MostraResumoRendavio(const TabelaGrade& listagem, int colProduto, TabelaGrade& resumo) {
  auto acrescenta = [&](int n, const std::string& produto, bool preenche) {
    const int l = ContaLinhasGrade(resumo);
    resumo.NovaLinha();
    if (!preenche) return;
    resumo.Define(l, 0, std::to_string(n));
    resumo.Define(l, 1, produto);
  };
  std::string atual;
  int n = 1;
  for (int l = 2; l < listagem.RowCount(); ++l) {
    const std::string_view celula = listagem.Vista(l, colProduto);
    // An empty cell does not end a run: A, A, empty, A counts as 3 of A.
    if (celula.empty()) continue;
    if (celula == atual) {
      ++n;
    } else {
      if (!atual.empty()) acrescenta(n, atual, true);
      atual = celula;
      n = 1;
    }
  }
  // The last run has no following product to close it, so it is written here.
  acrescenta(n, atual, !atual.empty());
}

void AtivaResumoRendavio(TabelaGrade& listagem, const LayoutGrade& layout, TabelaGrade& resumo) {
  LimpaGradeRendavio(resumo);
  MontaTituloGradeResRendavio(resumo);
  const int produto = layout.coluna[COL_PRODUTO], nsu = layout.coluna[COL_NSUZELTO];
  // Without either column the summary keeps its titles only and the listing its order.
  if (produto < 0 || nsu < 0) return;
  OrdenaColunaGrade(listagem, produto, 2);
  MostraResumoRendavio(listagem, produto, resumo);
  OrdenaColunaGrade(listagem, nsu, 2);
}
