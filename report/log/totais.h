// Running totals of a listing and the cancellation bookkeeping. Amounts are texts of
// decimal digits in whole cents, summed exactly as texts (never through floating point,
// never cut); a result below zero carries a leading "-". Cancellations are matched with
// their purchase in the log file that holds both, walking back from the cancellation's
// own record, and checked once, in that file, when the listing's totals are worked out.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "report/log/campos_registro.h"
#include "report/log/classificadores.h"

// total + valor. `valor` must be digits only (empty counts as "0"), else the total comes
// back unchanged, as it does when the total is no number.
std::string SomaValor(const std::string& total, const std::string& valor);
// total + the number in a field's text: an empty or non-digit field leaves the total; a
// total that is no number becomes the field's value.
std::string SomaValorCampo(const std::string& total, const std::string& campo);
// total - the number in a field's text: an empty or non-digit field, or a total that is
// no number, leaves the total as it was.
std::string SubtraiValorCampo(const std::string& total, const std::string& campo);
// total = SomaValor(total, valor), adding in place where both are plain digits.
void SomaNoTotal(std::string& total, std::string_view valor);

// Money text of a total ("1.234,56"; "-1,50" below zero; "" for zero).
std::string EditaValorTotal(const std::string& total);

// One running total: a count and an amount text ("0" when nothing was added).
struct Total {
  int64_t qtde = 0;
  std::string valor = "0";
  void Soma(std::string_view v) {
    ++qtde;
    SomaNoTotal(valor, v);
  }
};

// The totals of a listing, named by the totals panel's labels.
struct TotaisListagem {
  Total Todas, VendasValidas, Debito, Credito, Cancelamentos, Pendentes, Negadas,
      NaoValidadas, Garantias, ConsultaCheque, ConsultaAVS, Pagamentos, CancPagamentos,
      PreAutorizacao, EstornoPreAut, CreditoParc, DebitoParc, CompraVirtual, CancVirtual,
      ComprasComSaque, CancelamentosComSaque, EfetuadaLocal, CanceladaLocal, EfetuadaAdm,
      CanceladaAdm, Inicializacao, VlrSaque, CancVlrSaque;
};

// Adds the record to the totals that report type `tipo` feeds. A record whose host NSU
// cannot be read counts nowhere. `valorSaque`: the record's withdrawal amount (extension
// files, network 5's complement), for types 18 and 19.
void AcumulaTotais(TotaisListagem& t, int tipo, const RegistroAvaliado& r,
                   const ExtensoesRegistro& ext = {}, const std::string& valorSaque = "");
// The withdrawal totals of the all-transactions panel, fed by the grid insertion when a
// record shows a withdrawal amount.
void AcumulaSaque(TotaisListagem& t, const RegistroAvaliado& r, const std::string& valorSaque);

// Byte position of a record in its log file from its suite NSU (214 x the record number
// the NSU names); -1 when the text is not six digits (an empty NSU among them): no search.
int64_t Calcula_Posicao_Registro(const std::string& nsuZelto);

// One matched cancellation: the cancelled document (its first 9 characters), the
// cancellation's amount, and where its purchase was found.
struct CancelamentoCasado {
  std::string doc;
  std::string valor;
  std::string arquivo;       // the log file holding both
  uint32_t indiceCompra = 0;  // the purchase's record there
  bool verificado = false;    // checked by the totals step
};

// The cancellation tables of a listing (or of a break of the sorted listing).
struct TabCancelamentos {
  int64_t QtdeCancelamentos = 0;            // matched, network 125's included
  std::vector<CancelamentoCasado> casados;  // DocsCancelados / ValoresCancelados
  std::string TotalRede125 = "0";           // network 125's cancellations, counted here
  std::string TotalAnteriores = "0";        // earlier companies' of an all-companies listing
  std::string TotalCancelamentosCasados = "0";  // worked out by the totals step
  void Zera() { *this = TabCancelamentos{}; }
  // Ends a company of an all-companies listing: its cancellations are checked and kept
  // in the count and the sum; the tables start again (documents repeat across companies).
  void FechaEmpresa();
  // The documents in order (for the summary's cancelled-document test).
  std::vector<std::string> DocsCancelados() const;
};

// Steps back through a log file, read-only, from a record position: each step reads the
// record before the last one read and gives its host NSU as a 10-digit text.
class BuscaCompraCancelada {
 public:
  // Opens `caminho` read-only; the first step reads the record before `posicao`.
  BuscaCompraCancelada(const std::string& caminho, int64_t posicao);
  // False at the start of the file (or when it cannot be read); else the record's index
  // and its host NSU: 10 digits, "" when the field is empty, or "?" when it is no number.
  bool Procura_Compra_Cancelada(std::string& nsuHost10);
  uint32_t Indice() const { return indice_; }
  const RegistroLog& Registro() const { return registro_; }

 private:
  std::string caminho_;
  int64_t proximo_ = 0;  // index of the next record to read
  uint32_t indice_ = 0;
  RegistroLog registro_;
  ArquivoLogLeitura arquivo_;
};

// A text of digits as a number written with 10 digits; "" when it is no number (or too
// long for 10 digits).
std::string Numero10Digitos(const std::string& texto);

// The cancellation bookkeeping for the current record (`docCancelado`: the record's
// cancelled-document text; `caminhoLog`: the file being read).
void ProcuraCancelamento(TabCancelamentos& tab, const RegistroAvaliado& r, const std::string& docCancelado,
                         const std::string& caminhoLog);

// Whether a cancelled purchase stands for a completed sale (the cancellation stays).
bool CompraCanceladaValida(const RegistroLog& compra);

// The totals step after a file: every matched cancellation not checked yet is checked in
// its own file; one whose purchase is not a completed sale is dropped (and counts no
// more). Then TotalCancelamentosCasados is network 125's plus the remaining amounts.
// Each entry is checked and taken out once, however often this runs. `aoDescartar`, when
// set, is told of each entry dropped, with its purchase as read again (the sales summary
// takes the cancellation out of its figures there).
using AoDescartarCancelamento = std::function<void(const CancelamentoCasado&, const RegistroLog& compra)>;
void VerificaCancelamentos(TabCancelamentos& tab, const AoDescartarCancelamento& aoDescartar = {});

// "VENDAS VALIDAS" after the correction: when there are valid purchases, their count and
// amount less the matched cancellations.
Total VendasValidasCorrigidas(const Total& vendas, const TabCancelamentos& tab);
// The cancellation count of a break: entries whose amount is not "0".
int64_t CancelamentosDaQuebra(const TabCancelamentos& tab);

// The sales summary's document table: a type character ("P" pending), the document and
// the displayed amount. It grows as needed.
struct EntradaDocumento {
  char tipo = ' ';
  std::string doc;    // first 9 characters of the cancelled document
  std::string valor;  // money text right-aligned in 16
};
struct TabDocumentos {
  std::vector<EntradaDocumento> entradas;
  char tipoAchado = ' ';  // type of the entry ProcuraTabDocumentos found
  void ZeraTabDocumentos() { entradas.clear(); }
  void IncluiTabDocumentos(char tipo, const std::string& docCancelado, const std::string& valorExibido);
  // Network 50: always true. Else the first entry whose document begins with the whole
  // text; an empty text matches nothing.
  bool ProcuraTabDocumentos(int rede, const std::string& docCancelado);
};
