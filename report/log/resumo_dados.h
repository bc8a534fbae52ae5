// The sales summary's figures, as the accumulation fills them and the print-out reads
// them. One block per summary entry (a company, or a company and a terminal); a block
// holds a slot per product met, and a slot only the columns that something was added to,
// so a block costs what was filed in it, not a fixed table of every product, group and
// column. Counts are 64-bit, amounts are texts of digits in whole cents summed exactly
// (SomaNoTotal), so no sum is ever cut.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Groups (1..5) and columns (1..26) of a summary slot.
inline constexpr int kGruposResumo = 5;
inline constexpr int kColunasResumo = 26;

// One cell: a count and an amount text ("0" while nothing was added).
struct CelulaResumo {
  int64_t qtde = 0;
  std::string valor = "0";
};

// One column of a group: the type of the last addition ('C' completed, 'P' pending) and
// its two cells.
struct ColunaResumo {
  char tipo = ' ';
  CelulaResumo completas;  // cell 1
  CelulaResumo pendentes;  // cell 2
};

// One product of an entry.
struct SlotResumo {
  std::string rede;     // network name (only when the summary groups by authorizer)
  std::string produto;  // product name
  // The filled columns by (group 1..5, column 1..26), in print order.
  std::map<std::pair<int, int>, ColunaResumo> colunas;
};

struct BlocoResumoEmpresa {
  std::string chave;              // entry key; empty: entry not taken yet
  // Products in the order first met (not "slots": that name is a macro wherever Qt is).
  std::vector<SlotResumo> produtos;
};

// A row of the withdrawal grid TSaque (texts, as the grid holds them). Rows are filed
// under the summary entry key and the product name of the cell they belong to, which is
// how the print-out finds them.
struct LinhaSaque {
  std::string chave, produto;
  std::string qtde, valor;          // purchases with withdrawal, their withdrawal total
  std::string qtdeCanc, valorCanc;  // cancellations, their withdrawal total
  std::string coluna;               // column (1..26) of the purchase that made the row
};

// A row of the payment grid TPagamento, filed under the summary entry key.
struct LinhaPagamento {
  std::string chave;
  std::string qtde, valor;
  std::string qtdeCanc, valorCanc;
};

// What one summary pass accumulates.
struct ResumoVendas {
  // BlocosResumo: entry n of the company/PDV table has blocos[n - 1] (summary passes only).
  std::vector<std::unique_ptr<BlocoResumoEmpresa>> blocos;
  std::vector<LinhaSaque> TSaque;
  std::vector<LinhaPagamento> TPagamento;
  void Limpa() {
    blocos.clear();
    TSaque.clear();
    TPagamento.clear();
  }
};

// The counters of one summary key: cheque and AVS queries, and function code 192 ("Troco
// Premiado"), completed and pending.
struct ContadoresChave {
  int64_t QtdeConsultaCheque = 0, QtdeConsultaAVS = 0;
  std::string ValorConsultaCheque = "0";
  int64_t QtdeTroco = 0, QtdeTrocoPendente = 0;
  std::string ValorTroco = "0", ValorTrocoPendente = "0";
};

// The ticks of list_classifica ("Classifica Por") that the summary reads.
struct ClassificaResumo {
  bool pdv = false;          // item 0 "PDV": entry key = company + terminal
  bool autorizador = false;  // item 2 "Autorizador": print-out by network
};
