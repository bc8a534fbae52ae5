// What kind of business a log record is, and whether the listing the operator asked for
// keeps it. The classifiers read the record only (state, function code, processing code,
// network, entry mode, response); what other networks' extension files add comes in
// `ExtensoesRegistro`. None keeps state between records. Each takes the record as a
// `RegistroAvaliado` (a record is made into one where it is passed): what they all ask
// (the response code above all) is worked out once for a record however many ask.
#pragma once
#include <string>

#include "txlog/registro_log.h"
#include "report/log/campos_registro.h"
#include "report/log/tabelas_transacao.h"

// What the extension files say of the current record (empty until they are read).
struct ExtensoesRegistro {
  bool temExtensao125 = false;       // network 125 with a withdrawal amount in its extension
  int indicadorParcelamento125 = 0;  // network 125's instalment indicator (0: none)
};

// State 4, 132, 133, 135 or 148.
bool EstadoCompleto(const RegistroAvaliado& r);
// Response "000", or "011" on network 4.
bool RespostaAprovada(const RegistroAvaliado& r);

bool EhCompraValida(const RegistroAvaliado& r);
bool EhCompraDebitoValida(const RegistroAvaliado& r);
bool EhCompraCreditoValida(const RegistroAvaliado& r);
bool EhCompraCreditoRede118(const RegistroAvaliado& r);
bool EhCancelamentoValido(const RegistroAvaliado& r);
bool EhPagamentoValido(const RegistroAvaliado& r);
bool EhCancelamentoPagamentoValido(const RegistroAvaliado& r);
bool EhCompraComSaqueValida(const RegistroAvaliado& r);
bool EhCancelamentoComSaqueValido(const RegistroAvaliado& r);
bool EhTransacao192Valida(const RegistroAvaliado& r);
bool EhRespostaAprovada(const RegistroAvaliado& r);
bool EhCompraRede50(const RegistroAvaliado& r);
bool EhCancelamentoRede50(const RegistroAvaliado& r);
bool EhAberturaTerminal(const RegistroAvaliado& r);
bool EhFechamentoTerminal(const RegistroAvaliado& r);
// Instalment count (the record's text read as an integer) above 1; not a number: false.
bool EhCompraParceladaDebito(const RegistroAvaliado& r);
// Network 125 asks its extension's indicator; the others the instalment count.
bool EhCompraParceladaCredito(const RegistroAvaliado& r, const ExtensoesRegistro& ext);
bool EhCompraComSaqueRede5(const RegistroAvaliado& r);
bool EhCancelamentoComSaqueRede5(const RegistroAvaliado& r);
bool FiltroPreAutorizacao(const RegistroAvaliado& r);
bool FiltroEstornoPreAutorizacao(const RegistroAvaliado& r);
// EhCodigoEstorno (function codes that carry a cancelled document) is in campos_registro.h.

// The rules of report types 6 and 7, which the totals also use.
bool EhNaoValidada(const RegistroAvaliado& r);
bool EhNegada(const RegistroAvaliado& r);
// State 2, or 33 on network 41.
bool EhPendente(const RegistroAvaliado& r);

// Whether the record belongs to report type `tipo` (1-24; any other keeps nothing).
bool FiltraTipoRelatorio(int tipo, const RegistroAvaliado& r, const ExtensoesRegistro& ext = {});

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
