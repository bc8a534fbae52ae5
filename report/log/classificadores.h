// What kind of business a log record is, and whether the listing the operator asked for
// keeps it. The classifiers read the record only (state, function code, processing code,
// network, entry mode, response); what other networks' extension files add comes in
// `ExtensoesRegistro`. None keeps state between records.
#pragma once
#include <string>

#include "txlog/registro_log.h"
#include "report/log/campos_registro.h"

// What the extension files say of the current record (empty until they are read).
struct ExtensoesRegistro {
  bool temExtensao125 = false;       // network 125 with a withdrawal amount in its extension
  int indicadorParcelamento125 = 0;  // network 125's instalment indicator (0: none)
};

// State 4, 132, 133, 135 or 148.
bool EstadoCompleto(const RegistroLog& r);
// Response "000", or "011" on network 4.
bool RespostaAprovada(const RegistroLog& r);

bool EhCompraValida(const RegistroLog& r);
bool EhCompraDebitoValida(const RegistroLog& r);
bool EhCompraCreditoValida(const RegistroLog& r);
bool EhCompraCreditoRede118(const RegistroLog& r);
bool EhCancelamentoValido(const RegistroLog& r);
bool EhPagamentoValido(const RegistroLog& r);
bool EhCancelamentoPagamentoValido(const RegistroLog& r);
bool EhCompraComSaqueValida(const RegistroLog& r);
bool EhCancelamentoComSaqueValido(const RegistroLog& r);
bool EhTransacao192Valida(const RegistroLog& r);
bool EhRespostaAprovada(const RegistroLog& r);
bool EhCompraRede50(const RegistroLog& r);
bool EhCancelamentoRede50(const RegistroLog& r);
bool EhAberturaTerminal(const RegistroLog& r);
bool EhFechamentoTerminal(const RegistroLog& r);
// Instalment count (the record's text read as an integer) above 1; not a number: false.
bool EhCompraParceladaDebito(const RegistroLog& r);
// Network 125 asks its extension's indicator; the others the instalment count.
bool EhCompraParceladaCredito(const RegistroLog& r, const ExtensoesRegistro& ext);
bool EhCompraComSaqueRede5(const RegistroLog& r);
bool EhCancelamentoComSaqueRede5(const RegistroLog& r);
bool FiltroPreAutorizacao(const RegistroLog& r);
bool FiltroEstornoPreAutorizacao(const RegistroLog& r);
// EhCodigoEstorno (function codes that carry a cancelled document) is in campos_registro.h.

// The rules of report types 6 and 7, which the totals also use.
bool EhNaoValidada(const RegistroLog& r);
bool EhNegada(const RegistroLog& r);
// State 2, or 33 on network 41.
bool EhPendente(const RegistroLog& r);

// Whether the record belongs to report type `tipo` (1-24; any other keeps nothing).
bool FiltraTipoRelatorio(int tipo, const RegistroLog& r, const ExtensoesRegistro& ext = {});

// The selection of the filter area: a criterion counts as chosen when it differs from its
// "all" value ("TODOS", or an empty prefix).
struct Selecao {
  std::string PdvSelecionado = "TODOS";
  std::string ProdutoSelecionado = "TODOS";
  std::string PrefixoCartao;
  bool PdvEscolhido() const { return PdvSelecionado != "TODOS"; }
  bool ProdutoEscolhido() const { return ProdutoSelecionado != "TODOS"; }
  bool CartaoEscolhido() const { return !PrefixoCartao.empty(); }
  bool AlgumEscolhido() const { return PdvEscolhido() || ProdutoEscolhido() || CartaoEscolhido(); }
};

// The product criterion: the chosen name (trimmed, translated by the fixed table) against
// the record's product name, both trimmed and upper-cased. `nomeBandeira`, when not
// empty, is the record's brand name, which replaces its product name for chosen names
// the table does not translate.
bool ProdutoConfere(const std::string& produtoSelecionado, const std::string& nomeProduto,
                    const std::string& nomeBandeira = "");

// The selection filter for a record the report type keeps: true when no criterion is
// chosen, else when every chosen one matches. `c` gets the terminal, card and product
// texts it needs. A text shorter than the typed one never matches.
bool FiltraSelecao(const Selecao& s, const RegistroLog& r, CamposRegistro& c,
                   const GanchosExtracao& ganchos = {});
