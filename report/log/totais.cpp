/*
 * Keeps a listing's running totals and pairs cancellations with the purchases they undo. Amounts
 * stay digit texts, added and subtracted column by column, so their length sets no limit.
 * AcumulaTotais adds a record to the totals its report type feeds, while ProcuraCancelamento walks
 * the log backwards and stores each match in TabCancelamentos. VerificaCancelamentos then rereads
 * the matched purchases, drops entries whose sale was not completed and works out the sum;
 * VendasValidasCorrigidas relies on that sum, so it comes after. TabDocumentos is a separate
 * table, searched by the beginning of a document.
 */
#include "report/log/totais.h"

#include <algorithm>
#include <initializer_list>
#include <map>

#include "basico/os2/caminho.h"
#include "txlog/nsu.h"
#include "report/log/tabelas_transacao.h"
#include "report/log/textos.h"

namespace {

// A signed whole number held as its digits without leading zeros ("0" for zero).
struct Numero {
  // Zero is never negative: LeNumero and Soma both clear the sign, so "-0" is never written.
  bool negativo = false;
  std::string digitos = "0";
};

// Gives "0" for an empty text as well as for one of only zeros.
std::string SemZeros(std::string d) {
  const size_t z = d.find_first_not_of('0');
  return z == std::string::npos ? "0" : d.substr(z);
}

// "123", "-45", "000150": a number; anything else (empty, blanks, letters): none.
bool LeNumero(const std::string& s, Numero& n) {
  const bool neg = !s.empty() && s[0] == '-';
  const std::string d = neg ? s.substr(1) : s;
  if (d.empty() || !SoDigitos(d)) return false;
  n.digitos = SemZeros(d);
  n.negativo = neg && n.digitos != "0";
  return true;
}

// Both texts must be free of leading zeros, since the longer one is taken as the larger: "99"
// against "100" gives -1 by length alone. At equal length, byte order is numeric order.
int ComparaMagnitude(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// Adds from the last digit and builds the result reversed. The loop runs on while a carry is left:
// "95" + "7" pushes 2, 0, 1, which reversed is "102".
std::string SomaMagnitude(const std::string& a, const std::string& b) {
  std::string r;
  int vai = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()) || vai; ++i) {
    int s = vai;
    if (i < a.size()) s += a[a.size() - 1 - i] - '0';
    if (i < b.size()) s += b[b.size() - 1 - i] - '0';
    r.push_back(static_cast<char>('0' + s % 10));
    vai = s / 10;
  }
  std::reverse(r.begin(), r.end());
  return SemZeros(r);
}

// a - b with a >= b.
std::string SubtraiMagnitude(const std::string& a, const std::string& b) {
  std::string r;
  int emprestimo = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // A negative column borrows ten from the next: "100" - "1" pushes 9, 9, 0, reversed to "099"
    // and stripped to "99". With a < b the last borrow would be lost, hence the precondition.
    int s = (a[a.size() - 1 - i] - '0') - emprestimo;
    if (i < b.size()) s -= b[b.size() - 1 - i] - '0';
    emprestimo = s < 0;
    if (s < 0) s += 10;
    r.push_back(static_cast<char>('0' + s));
  }
  std::reverse(r.begin(), r.end());
  return SemZeros(r);
}

// Equal signs add the magnitudes and keep the sign; otherwise the smaller magnitude is taken from
// the larger, whose sign wins: 5 and -8 give -3.
Numero Soma(const Numero& a, const Numero& b) {
  Numero r;
  if (a.negativo == b.negativo) {
    r.digitos = SomaMagnitude(a.digitos, b.digitos);
    r.negativo = a.negativo;
  } else if (ComparaMagnitude(a.digitos, b.digitos) >= 0) {
    r.digitos = SubtraiMagnitude(a.digitos, b.digitos);
    r.negativo = a.negativo;
  } else {
    r.digitos = SubtraiMagnitude(b.digitos, a.digitos);
    r.negativo = b.negativo;
  }
  // -5 plus 5 arrives here as zero with a minus sign.
  if (r.digitos == "0") r.negativo = false;
  return r;
}

std::string Texto(const Numero& n) { return (n.negativo ? "-" : "") + n.digitos; }

std::string ValorRegistro(const RegistroAvaliado& r) { return r.Texto(kCampoValor); }

bool Em(int tipo, std::initializer_list<int> tipos) {
  return std::find(tipos.begin(), tipos.end(), tipo) != tipos.end();
}

}  // namespace

// SoDigitos is tested besides LeNumero because the latter would accept a leading "-", which is
// allowed in the total but not in the amount.
std::string SomaValor(const std::string& total, const std::string& valor) {
  Numero v, t;
  if (valor.empty()) v.digitos = "0";
  else if (!SoDigitos(valor) || !LeNumero(valor, v)) return total;
  if (!LeNumero(total, t)) return total;
  return Texto(Soma(t, v));
}

std::string SomaValorCampo(const std::string& total, const std::string& campo) {
  Numero v, t;
  if (campo.empty() || !SoDigitos(campo) || !LeNumero(campo, v)) return total;
  if (!LeNumero(total, t)) return Texto(v);
  return Texto(Soma(t, v));
}

std::string SubtraiValorCampo(const std::string& total, const std::string& campo) {
  Numero v, t;
  if (campo.empty() || !SoDigitos(campo) || !LeNumero(campo, v)) return total;
  if (!LeNumero(total, t)) return total;
  // The subtraction is an addition of the negated field; a zero field stays unsigned.
  v.negativo = v.digitos != "0";
  return Texto(Soma(t, v));
}

void SomaNoTotal(std::string& total, std::string_view valor) {
  // The common case, a total of plain digits without leading zeros and an amount of
  // digits, is added digit by digit where the total lies; anything else as SomaValor.
  const bool totalSimples = !total.empty() && SoDigitos(total) && (total[0] != '0' || total.size() == 1);
  if (!totalSimples || valor.empty() || !SoDigitos(valor)) {
    total = SomaValor(total, std::string(valor));
    return;
  }
  const size_t z = valor.find_first_not_of('0');
  if (z == std::string_view::npos) return;  // adds nothing
  valor.remove_prefix(z);
  if (total == "0") {
    total.assign(valor);
    return;
  }
  // Pads the total to the amount's length so every amount digit has a column to land in: "5" +
  // "123" works on "005" and ends as "128".
  if (valor.size() > total.size()) total.insert(0, valor.size() - total.size(), '0');
  int vai = 0;
  size_t i = total.size();
  // Stops once the amount is used up and no carry is left, leaving the higher digits untouched.
  for (size_t k = valor.size(); i > 0 && (k > 0 || vai); ) {
    --i;
    int s = (total[i] - '0') + vai;
    if (k > 0) s += valor[--k] - '0';
    total[i] = static_cast<char>('0' + s % 10);
    vai = s / 10;
  }
  // A carry past the first digit can only be 1: "999" + "1" leaves "000" and becomes "1000".
  if (vai) total.insert(total.begin(), '1');
}

// The sign is taken off before formatting and put back after: "-150" is edited as "150" into
// "1,50" and returned as "-1,50".
std::string EditaValorTotal(const std::string& total) {
  if (!total.empty() && total[0] == '-') {
    const std::string m = EditaValor(total.substr(1));
    return m.empty() ? m : "-" + m;
  }
  return EditaValor(total);
}

void AcumulaTotais(TotaisListagem& t, int tipo, const RegistroAvaliado& r, const ExtensoesRegistro& ext,
                   const std::string& valorSaque) {
  // The record whose host NSU cannot be read counts nowhere.
  if (!SoDigitos(VistaTexto(r.Registro(), kCampoNsuHost))) return;
  const std::string_view valor = VistaTexto(r.Registro(), kCampoValor);
  // Counts for every report type; type 9 needs nothing more. An amount that is not all digits
  // still raises the count but leaves the sum as it was.
  t.Todas.Soma(valor);
  if (tipo == 9) return;
  const bool consulta = EhConsulta(r.Registro());
  const bool cancelamento = EhCancelamentoValido(r);
  const bool rede50 = EhCompraRede50(r), cancRede50 = EhCancelamentoRede50(r);
  const int f = r.Byte(kCampoCodigoFuncao);
  // The conditions are worked out before the call, even for types not in the list. The calls are
  // independent, so under type 1 a record can feed several totals, such as VendasValidas and
  // Debito.
  auto soma = [&](std::initializer_list<int> tipos, bool condicao, Total& total) {
    if (Em(tipo, tipos) && condicao) total.Soma(valor);
  };
  // Raises the count only; the total's amount stays "0".
  auto conta = [&](std::initializer_list<int> tipos, bool condicao, Total& total) {
    if (Em(tipo, tipos) && condicao) ++total.qtde;
  };
  soma({1, 2}, EhCompraValida(r) && !cancelamento && !consulta && !rede50 && !cancRede50, t.VendasValidas);
  soma({1, 2, 3}, EhCompraDebitoValida(r) && !cancelamento && !consulta, t.Debito);
  soma({1, 2, 4}, (EhCompraCreditoValida(r) || EhCompraCreditoRede118(r)) && !cancelamento && !consulta && !rede50,
       t.Credito);
  soma({1, 5}, cancelamento && !cancRede50, t.Cancelamentos);
  soma({1, 8}, EhPendente(r), t.Pendentes);
  soma({1, 7}, EhNegada(r), t.Negadas);
  soma({1, 6}, EhNaoValidada(r), t.NaoValidadas);
  soma({1, 10}, EstadoCompleto(r) && RespostaAprovada(r) && (f == 121 || f == 116), t.Garantias);
  soma({1, 11}, f == 112, t.ConsultaCheque);
  conta({1, 12}, f == 22, t.ConsultaAVS);
  soma({1, 13}, EhPagamentoValido(r), t.Pagamentos);
  soma({1, 13}, EhCancelamentoPagamentoValido(r), t.CancPagamentos);
  soma({1, 14}, FiltroPreAutorizacao(r), t.PreAutorizacao);
  soma({1, 15}, FiltroEstornoPreAutorizacao(r), t.EstornoPreAut);
  soma({1, 16}, EhCompraParceladaCredito(r, ext) && !cancelamento && !consulta && !rede50 && !cancRede50,
       t.CreditoParc);
  soma({1, 17}, EhCompraParceladaDebito(r) && !cancelamento && !consulta, t.DebitoParc);
  soma({1}, rede50 && !cancRede50, t.CompraVirtual);
  soma({1}, cancRede50, t.CancVirtual);
  // Types 18 and 19 sum the withdrawal amount instead of the record's own. Like types 20 to 24
  // below, they are not fed by type 1.
  if (tipo == 18 && FiltraTipoRelatorio(18, r, ext)) t.ComprasComSaque.Soma(valorSaque);
  if (tipo == 19 && FiltraTipoRelatorio(19, r, ext)) t.CancelamentosComSaque.Soma(valorSaque);
  soma({20}, r.Estado() == 132, t.EfetuadaLocal);
  soma({21}, r.Estado() == 134, t.CanceladaLocal);
  soma({22}, r.Estado() == 148, t.EfetuadaAdm);
  soma({23}, r.Estado() == 150, t.CanceladaAdm);
  conta({24}, f == 1, t.Inicializacao);
}

// The cancellation test wins: a record that passes both tests goes to CancVlrSaque only.
void AcumulaSaque(TotaisListagem& t, const RegistroAvaliado& r, const std::string& valorSaque) {
  if (valorSaque.empty()) return;
  if (EhCompraValida(r) && !EhCancelamentoValido(r))
    t.VlrSaque.Soma(valorSaque);
  else if (EhCancelamentoValido(r))
    t.CancVlrSaque.Soma(valorSaque);
}

// The result is a byte offset: record 10 gives 2140. BuscaCompraCancelada divides it back into a
// record number.
int64_t Calcula_Posicao_Registro(const std::string& nsuZelto) {
  const int32_t n = NumeroRegistroNsu(nsuZelto);
  return n < 0 ? -1 : static_cast<int64_t>(n) * static_cast<int64_t>(kTamRegistroLog);
}

std::vector<std::string> TabCancelamentos::DocsCancelados() const {
  std::vector<std::string> docs;
  for (const CancelamentoCasado& c : casados) docs.push_back(c.doc);
  return docs;
}

// Turns the byte position back into an index and steps one back: 2140 / 214 - 1 = 9. A file that
// does not open sets the index to 0, so the first step already returns false.
BuscaCompraCancelada::BuscaCompraCancelada(const std::string& caminho, int64_t posicao)
    : caminho_(caminho), proximo_(posicao / static_cast<int64_t>(kTamRegistroLog) - 1) {
  // Read-only: the search never writes the log it reads.
  if (arquivo_.Abre(CaminhoResolvido(caminho), true) != 0) proximo_ = 0;
}

bool BuscaCompraCancelada::Procura_Compra_Cancelada(std::string& nsuHost10) {
  // Record 0 is the header: the start of the log.
  if (proximo_ < 1 || !arquivo_.Aberto()) return false;
  indice_ = static_cast<uint32_t>(proximo_--);
  registro_.Limpa();
  if (arquivo_.LeRegistro(indice_, registro_.Bytes()) != 0) return false;
  const std::string nsu = registro_.Texto(kCampoNsuHost);
  nsuHost10 = nsu.empty() ? "" : Numero10Digitos(nsu);
  // Keeps an unreadable NSU apart from an empty one: ProcuraCancelamento gives up at "?" but walks
  // past "". A number too long for 10 digits is also "?".
  if (!nsu.empty() && nsuHost10.empty()) nsuHost10 = "?";
  return true;
}

// Zeros are stripped before the length test, so "000000000123" still fits and gives "0000000123".
std::string Numero10Digitos(const std::string& texto) {
  if (texto.empty() || !SoDigitos(texto)) return "";
  const std::string d = SemZeros(texto);
  if (d.size() > 10) return "";
  return std::string(10 - d.size(), '0') + d;
}

void ProcuraCancelamento(TabCancelamentos& tab, const RegistroAvaliado& r, const std::string& docCancelado,
                         const std::string& caminhoLog) {
  if (docCancelado.find("???????") != std::string::npos || !EhCancelamentoValido(r) ||
      EhCancelamentoRede50(r))
    return;
  // Network 125 is counted without looking for the purchase. It gets no entry in casados, so
  // VerificaCancelamentos cannot drop it.
  if (r.Rede() == 125) {
    ++tab.QtdeCancelamentos;
    tab.TotalRede125 = SomaValor(tab.TotalRede125, ValorRegistro(r));
    return;
  }
  // A document already matched is not counted again. The stored text is only the first 9
  // characters, so it is looked for inside the full one; an empty stored text would be found in
  // every document and is skipped.
  for (const CancelamentoCasado& c : tab.casados)
    if (!c.doc.empty() && docCancelado.find(c.doc) != std::string::npos) return;
  const std::string doc10 = Numero10Digitos(docCancelado);
  if (doc10.empty()) return;
  const int64_t posicao = Calcula_Posicao_Registro(r.Texto(kCampoNsu));
  if (posicao < 0) return;
  BuscaCompraCancelada busca(caminhoLog, posicao);
  std::string nsu;
  // Both sides are 10-digit texts, so differing leading zeros do not matter. The nearest earlier
  // match wins; reaching the start of the log records nothing.
  while (busca.Procura_Compra_Cancelada(nsu)) {
    if (nsu == "?") return;  // a host NSU that is no number ends the search
    if (nsu == doc10) {
      ++tab.QtdeCancelamentos;
      tab.casados.push_back({docCancelado.substr(0, 9), ValorRegistro(r), caminhoLog, busca.Indice(), false});
      return;
    }
  }
}

// States 148, 133 and 135 are enough by themselves. Otherwise the low seven bits must be 4, as in
// 4 or 132 (132 & 127 = 4), and the response must be "000" or "011" unless the network is 4.
bool CompraCanceladaValida(const RegistroLog& compra) {
  const int estado = compra.Estado();
  if (estado == 148 || estado == 133 || estado == 135) return true;
  if ((estado & 127) != 4) return false;
  const std::string resp = ObtemCodigoResposta(compra);
  return resp == "000" || resp == "011" || compra.Rede() == 4;
}

namespace {

bool CompraDebitoCredito(int f) {
  return (f >= 0x20 && f <= 0x2F && f != 0x27) || (f >= 0x30 && f <= 0x3F && f != 0x3F);
}

}  // namespace

void VerificaCancelamentos(TabCancelamentos& tab, const AoDescartarCancelamento& aoDescartar) {
  // Grouped by file so that each log is opened once per run, however many entries it holds.
  std::map<std::string, std::vector<size_t>> porArquivo;
  for (size_t i = 0; i < tab.casados.size(); ++i)
    if (!tab.casados[i].verificado) porArquivo[tab.casados[i].arquivo].push_back(i);
  // Entries are only marked here and removed after the loop, because porArquivo holds positions in
  // casados.
  std::vector<bool> cai(tab.casados.size(), false);
  for (const auto& [arquivo, indices] : porArquivo) {
    ArquivoLogLeitura log;
    const bool aberto = log.Abre(CaminhoResolvido(arquivo), true) == 0;
    for (size_t i : indices) {
      CancelamentoCasado& c = tab.casados[i];
      // Set before the purchase is read, so an entry that cannot be read is kept and not tried
      // again.
      c.verificado = true;
      RegistroLog compra;
      // A purchase that cannot be read again keeps its cancellation, as one that is no
      // debit or credit purchase does.
      if (!aberto || log.LeRegistro(c.indiceCompra, compra.Bytes()) != 0) continue;
      if (!CompraDebitoCredito(compra.Byte(kCampoCodigoFuncao))) continue;
      if (!CompraCanceladaValida(compra)) {
        cai[i] = true;
        // The callback gets a reference into casados while the entry is still there and still
        // counted, so it must not add or remove entries.
        if (aoDescartar) aoDescartar(c, compra);
      }
    }
  }
  std::vector<CancelamentoCasado> ficam;
  for (size_t i = 0; i < tab.casados.size(); ++i) {
    if (cai[i])
      --tab.QtdeCancelamentos;
    else
      ficam.push_back(std::move(tab.casados[i]));
  }
  tab.casados = std::move(ficam);
  // Rebuilt from its parts on each run, so repeating the step adds nothing twice: earlier
  // companies 100, network 125 50 and one entry of 30 give 180.
  tab.TotalCancelamentosCasados = SomaValor(tab.TotalAnteriores, tab.TotalRede125);
  for (const CancelamentoCasado& c : tab.casados)
    tab.TotalCancelamentosCasados = SomaValor(tab.TotalCancelamentosCasados, c.valor.empty() ? "0" : c.valor);
}

// The order matters: the check works out the sum, which becomes the starting amount for the next
// company. It already includes network 125, hence the reset to "0". QtdeCancelamentos runs on. No
// callback is passed, so a caller that must hear of dropped entries has to run
// VerificaCancelamentos with one first.
void TabCancelamentos::FechaEmpresa() {
  VerificaCancelamentos(*this);
  TotalAnteriores = TotalCancelamentosCasados;
  TotalRede125 = "0";
  casados.clear();
}

// With no valid purchases the total comes back unchanged. The amount may fall below zero: "100"
// less "300" gives "-200".
Total VendasValidasCorrigidas(const Total& vendas, const TabCancelamentos& tab) {
  Total t = vendas;
  if (t.qtde > 0) {
    t.qtde -= tab.QtdeCancelamentos;
    t.valor = SubtraiValorCampo(t.valor, tab.TotalCancelamentosCasados);
  }
  return t;
}

// Looks only at casados, so network 125 is left out, as are entries whose amount is empty or only
// zeros, such as "000".
int64_t CancelamentosDaQuebra(const TabCancelamentos& tab) {
  int64_t n = 0;
  for (const CancelamentoCasado& c : tab.casados)
    if (SemZeros(c.valor.empty() ? "0" : c.valor) != "0") ++n;
  return n;
}

// Longer amounts keep their first 16 characters; "1,50" gets 12 blanks in front. Repeated
// documents are all stored, and the search returns the first.
void TabDocumentos::IncluiTabDocumentos(char tipo, const std::string& docCancelado,
                                        const std::string& valorExibido) {
  std::string valor = valorExibido.substr(0, 16);
  if (valor.size() < 16) valor.insert(0, 16 - valor.size(), ' ');
  entradas.push_back({tipo, docCancelado.substr(0, 9), valor});
}

// "1234" finds "123456789", but a text longer than the 9 stored characters finds nothing.
// tipoAchado changes only when an entry matches, so after network 50 or a failed search it still
// holds the earlier type.
bool TabDocumentos::ProcuraTabDocumentos(int rede, const std::string& docCancelado) {
  if (rede == 50) return true;
  if (docCancelado.empty()) return false;
  for (const EntradaDocumento& e : entradas)
    if (e.doc.size() >= docCancelado.size() && e.doc.compare(0, docCancelado.size(), docCancelado) == 0) {
      tipoAchado = e.tipo;
      return true;
    }
  return false;
}
