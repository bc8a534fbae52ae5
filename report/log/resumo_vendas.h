// The sales summary's accumulation: each kept record of a summary pass is sorted into a
// group (credit, debit, guarantee, pre-authorisation, virtual) and a column (the kind of
// operation) and added to the block of its entry key under its product name; purchases
// with a withdrawal and their cancellations go to the rows of TSaque, payments to the rows
// of TPagamento. After the pass the totals step takes out of the summary the cancellations
// whose purchase turned out not to be a completed sale.
//
// The routines take what they read as explicit inputs (ContextoResumo): the record, its
// texts, the listing's ticks and tables; they keep nothing between records except in
// ResumoVendas (the figures the print-out reads) and EstadoResumo (what only the
// accumulation and its correction need).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/log/campos_registro.h"
#include "report/log/classificadores.h"
#include "report/log/extensoes.h"
#include "report/log/resumo_dados.h"
#include "report/log/tabelas_transacao.h"
#include "report/log/totais.h"

// A cancellation filed in a cancellation column, and where: the totals step takes it out
// of that very cell when its purchase proves not to be a completed sale.
struct CancelamentoResumido {
  std::string doc;            // first 9 characters of the cancelled document
  std::string arquivo;        // the log file of the cancellation and its purchase
  uint32_t indiceCompra = 0;  // the purchase's record there
  std::string chave, produto;  // the cell: entry key, product name,
  int grupo = 0, coluna = 0;   // group 1..5, column 1..26 (cell 1, completed)
  std::string valor;          // the amount that was added (digits, "" when none)
  bool retirado = false;      // taken out already
};

// What a summary pass keeps besides its figures. Cleared with the figures at the start of
// every summary pass (Limpa).
struct EstadoResumo {
  // The cancellations filed with their purchase, for the totals step (VerificaCancelamentos
  // checks each purchase once, in its own file).
  TabCancelamentos cancelamentos;
  std::vector<CancelamentoResumido> arquivados;

  // Look-up indexes over ResumoVendas, so that a pass of many entries and rows does not
  // scan them all for every record. Blocks and rows are appended by others, but their
  // keys are set here only; a look-up is checked against the figures before it is used,
  // and one found stale makes the index start again.
  std::unordered_map<std::string, size_t> entradas;  // entry key -> block index
  size_t entradasIndexadas = 0;                       // blocks looked at so far
  size_t livreDesde = 0;                              // no block without key before this one
  std::unordered_map<std::string, size_t> linhasSaque;      // key "\n" product -> TSaque row
  size_t saqueIndexadas = 0;
  std::unordered_map<std::string, size_t> linhasPagamento;  // key -> TPagamento row
  size_t pagamentoIndexadas = 0;

  void Limpa() { *this = EstadoResumo{}; }
};

struct ContextoResumo;
// The instalment summary's call (the record is filed in column `coluna0` + 1 of group
// `grupo` as a completed credit or debit sale in state 4, 132 or 148). Not set: nothing.
using GanchoParceladas = std::function<void(const ContextoResumo&, int coluna0, int grupo)>;

// The inputs of one record's filing. The references must outlive the call.
struct ContextoResumo {
  const RegistroAvaliado& registro;   // the record
  const CamposRegistro& campos;       // its texts (company, terminal, product, network, amount...)
  const ExtensoesRegistro& extensoes;  // network 125's instalment indicator
  std::string_view extensaoLogAtual;  // extension of the log file being read ("POL", "dat", ...)
  std::string_view caminhoLog;        // the log file being read (the cancelled-purchase search)
  const ClassificaResumo& classifica;  // "PDV", "Autorizador" ticks
  TabDocumentos& documentos;          // documents of the cancellations filed
  ResumoVendas& resumo;               // the figures
  EstadoResumo& estado;
  size_t entradasEmUso = 0;  // entries of the company/PDV table in use (ProxEmpresaPdv - 1)
  // Withdrawal amounts from the .004 and .125 extension files; null: none read.
  LeitorExtensoes* leitorExtensoes = nullptr;
  const GanchoParceladas* IncluiDadosNaTabParceladas = nullptr;
};

// A new block: empty key, no product slot.
void InicializaResumoEmpresa(BlocoResumoEmpresa& bloco);
std::unique_ptr<BlocoResumoEmpresa> NovoBlocoResumo();

// The summary key of the record: its company, followed by its terminal with "PDV" ticked.
std::string ChaveResumo(const CamposRegistro& c, const ClassificaResumo& classifica);
// The product name a record is filed under: trimmed, at most 20 characters.
std::string ProdutoResumo(const CamposRegistro& c);

// Adds the record to the summary (the sorting steps; a record no step takes changes
// nothing). For every kept record of a summary pass other than function codes 112 and 22,
// after its entry was noted in the company/PDV table.
void insere_registro_na_grade_resumo(ContextoResumo& ctx);

// Column (number - 1) of the credit rule, -1 when the record is not summarised.
int ColunaResumoCredito(const ContextoResumo& ctx);
// Column (number - 1) of the debit rule, -1 for function code 39.
int ColunaResumoDebito(const RegistroAvaliado& r);

// Files the record in column `coluna0` + 1 of group `grupo` (1..5) of its entry and
// product. False when the record has no entry (the company/PDV table was full).
bool insere_trn_no_resumo(ContextoResumo& ctx, int coluna0, int grupo);
// The block index (0-based) whose key equals `chave`, else the first block not taken yet,
// which then takes the key; -1 when neither exists among the entries in use.
int localiza_empresa_no_resumo(ResumoVendas& resumo, EstadoResumo& estado, size_t entradasEmUso,
                               const std::string& chave);
// The slot index of the product in the block; a product met for the first time gets a
// new slot (network name empty).
size_t localiza_rede_no_resumo(BlocoResumoEmpresa& bloco, const std::string& produto);
// Adds the record to cell 1 (completed, tipo 'C') or 2 (pending, 'P') of a column: the
// count grows by one, the amount by `valor` (digits; "" adds nothing).
void soma_trn_no_resumo(BlocoResumoEmpresa& bloco, size_t slot, int grupo, char tipo, int celula,
                        int coluna, std::string_view valor);
// The amount a record adds to a cell: its amount text without ".", "," and blanks.
std::string ValorResumo(const CamposRegistro& c);

// The check of a cancellation record before it is filed: finds its purchase earlier in
// the same log file (read-only). `compraAchada` tells whether it was found, `indiceCompra`
// where. True when the cancellation is to be left out of the summary.
bool cancelamento_trn_pendenteounegada(const ContextoResumo& ctx, bool& compraAchada,
                                       uint32_t& indiceCompra);

// TSaque: withdrawal amounts of purchases and their cancellations, under the record's
// entry key and product (`coluna0`: the record's column - 1).
void AcumulaResumo(ContextoResumo& ctx, int coluna0);
// The withdrawal amount of the record ("" when it carries none).
std::string ValorSaqueResumo(const ContextoResumo& ctx);
// TPagamento: payments and their cancellations under the record's entry key. For every
// kept record of a summary pass, queries included.
void AcumulaPreAutorizacao(ContextoResumo& ctx);

// True when the first two characters are a number from 32 to 62 (a purchase function
// code); false for an empty text or one that does not begin with two digits.
bool EhCodigoCompra(std::string_view texto);

// Takes one transaction out of cell `celula` (1 or 2) of a column: its count drops by one
// and its amount by `valor`. A column left with nothing in either cell is as if nothing
// had been filed in it.
void subtrai_trn_do_resumo(BlocoResumoEmpresa& bloco, size_t slot, int grupo, int celula, int coluna,
                           const std::string& valor);
// The correction for one dropped cancellation (its purchase is not a completed sale): the
// cancellation is taken out of the cell it was filed in. False when it was not filed (or
// was taken out already).
bool trata_tot_resumo(ResumoVendas& resumo, EstadoResumo& estado, const CancelamentoCasado& descartado);
// The totals step of a summary pass: every filed cancellation not checked yet is checked
// in its own log file, and those whose purchase is not a completed sale are taken out.
// Each is checked and taken out once, however often this runs.
void trata_totais_resumo(ResumoVendas& resumo, EstadoResumo& estado);
