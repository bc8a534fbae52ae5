/*
 * Sorts log records into kinds of business by comparing state, function code, response, network
 * and processing code with fixed lists, then decides whether a listing keeps them. Small
 * predicates combine into larger ones, FiltraTipoRelatorio picks a rule by report number, and
 * FiltraSelecao applies the operator's terminal, product and card choices. The kinds are not
 * exclusive: one record can pass several predicates. Several predicates carry their own list of
 * states, so a state added to EstadoCompleto does not reach them.
 */
#include "report/log/classificadores.h"

#include <initializer_list>

#include "report/log/tabelas_transacao.h"
#include "report/log/textos.h"

namespace {

int Funcao(const RegistroAvaliado& r) { return r.Funcao(); }
std::string_view Processamento(const RegistroAvaliado& r) { return r.Processamento(); }
// Function code 131 carries its nature in the high nibble of the entry-mode byte.
int NibbleModoEntrada(const RegistroAvaliado& r) { return r.Byte(kCampoModoEntrada) >> 4; }

bool Em(int v, std::initializer_list<int> lista) {
  for (int x : lista)
    if (v == x) return true;
  return false;
}

// These codes make an approved record a purchase in EhCompraValida whatever its function code.
// They also readmit codes its ranges leave out: function 29 with processing "003000" counts.
bool ProcessamentoCompra(const RegistroAvaliado& r) {
  const std::string_view p = Processamento(r);
  return p == "003000" || p == "003008" || p == "005000" || p == "005008";
}

// 160..175: the function code's high nibble is A.
bool FuncaoA(int f) { return (f >> 4) == 0xA; }

// The instalment count read as an integer; -1 when it is not a number.
long Parcelas(const RegistroAvaliado& r) {
  const std::string t = Apara(r.Texto(kCampoParcelas));
  // The digit test comes first because std::stol throws on text that holds no number. The -1 makes
  // every "more than one instalment" test fail.
  if (t.empty() || !SoDigitos(t)) return -1;
  return std::stol(t);
}

// State and response are not looked at here. The complementary text is extracted into a local
// CamposRegistro, after the network test, so the caller's fields stay untouched.
bool ComSaqueRede5(const RegistroAvaliado& r, const char* processamento) {
  if (r.Rede() != 5) return false;
  CamposRegistro c;
  ExtraiTextoCompl(r.Registro(), c);
  return !c.ValorSaqueExtensao.empty() && Processamento(r) == processamento;
}

}  // namespace

bool EstadoCompleto(const RegistroAvaliado& r) { return Em(r.Estado(), {4, 132, 133, 135, 148}); }

bool RespostaAprovada(const RegistroAvaliado& r) {
  const std::string_view resp = r.Resposta();
  return resp == "000" || (resp == "011" && r.Rede() == 4);
}

// Cancellation codes 27, 35, 46, 54, 55, 58 and 175 lie inside the ranges accepted here, so an
// approved record in state 4 with function 27 passes both this test and EhCancelamentoValido. A
// caller that wants purchases alone has to exclude cancellations, as report type 18 does.
bool EhCompraValida(const RegistroAvaliado& r) {
  if (!EstadoCompleto(r)) return false;
  const int f = Funcao(r);
  // For 131 the entry-mode nibble stands in for the function code's own high nibble: 1 matches
  // 16-31, 2 matches 32-47, 3 matches 48-63 and 0xA matches 160-175. Response "011" does not
  // approve a 131, even on network 4.
  if (f == 131)
    return r.Resposta() == "000" &&
           (Em(NibbleModoEntrada(r), {1, 2, 3, 0xA}) || ProcessamentoCompra(r));
  return RespostaAprovada(r) &&
         ((f >= 16 && f <= 31 && f != 29) || (f >= 32 && f <= 47 && f != 39) ||
          (f >= 48 && f <= 63 && f != 63) || ProcessamentoCompra(r) || FuncaoA(f));
}

bool EhCompraDebitoValida(const RegistroAvaliado& r) {
  if (!EstadoCompleto(r)) return false;
  const int f = Funcao(r);
  if (f == 131) return r.Resposta() == "000" && NibbleModoEntrada(r) == 2;
  return RespostaAprovada(r) && f >= 32 && f <= 47 && f != 39;
}

bool EhCompraCreditoValida(const RegistroAvaliado& r) {
  if (!EstadoCompleto(r)) return false;
  const int f = Funcao(r);
  if (f == 131) {
    // 25 and 28 are compared with the whole byte because their high nibble is 1 (25 >> 4 is 1),
    // which the nibble list does not take. They mirror function codes 25 and 28 in the return
    // below.
    const int modo = r.Byte(kCampoModoEntrada);
    return r.Resposta() == "000" &&
           (Em(NibbleModoEntrada(r), {3, 0xA}) || modo == 25 || modo == 28);
  }
  return RespostaAprovada(r) && ((f >= 48 && f <= 62) || f == 25 || f == 28 || FuncaoA(f));
}

// Function 63 is accepted here, while EhCompraCreditoValida stops at 62.
bool EhCompraCreditoRede118(const RegistroAvaliado& r) {
  const int f = Funcao(r);
  return r.Rede() == 118 && EstadoCompleto(r) && r.Resposta() == "000" && f >= 48 &&
         f <= 63 && Processamento(r) == "003040";
}

// States are narrower than in EstadoCompleto: 133, 135 and 148 do not count. Function 74 is shared
// with EhCancelamentoComSaqueValido, whose states differ: in state 4 both can hold, in 132 this
// one alone, in 133 the other alone.
bool EhCancelamentoValido(const RegistroAvaliado& r) {
  return Em(Funcao(r), {27, 35, 46, 54, 55, 58, 74, 175}) && Em(r.Estado(), {4, 132}) &&
         RespostaAprovada(r);
}

bool EhPagamentoValido(const RegistroAvaliado& r) {
  const int f = Funcao(r);
  return (f == 64 || (f == 240 && Processamento(r) == "002090")) &&
         Em(r.Estado(), {4, 132, 133, 148, 135}) && RespostaAprovada(r);
}

// Unlike the payment it cancels, this is not accepted in states 132 and 148.
bool EhCancelamentoPagamentoValido(const RegistroAvaliado& r) {
  return Funcao(r) == 65 && Em(r.Estado(), {4, 133, 135}) && RespostaAprovada(r);
}

bool EhCompraComSaqueValida(const RegistroAvaliado& r) {
  return Funcao(r) == 73 && Em(r.Estado(), {4, 132, 148, 133, 135}) && RespostaAprovada(r);
}

bool EhCancelamentoComSaqueValido(const RegistroAvaliado& r) {
  return Funcao(r) == 74 && Em(r.Estado(), {4, 133, 135}) && RespostaAprovada(r);
}

bool EhTransacao192Valida(const RegistroAvaliado& r) {
  return Funcao(r) == 192 && Em(r.Estado(), {4, 133, 135}) && RespostaAprovada(r);
}

// Stricter than RespostaAprovada: it needs a complete state, and "011" on network 4 counts only
// for functions 160-175. Function 50 with "011" on network 4 passes there and fails here.
bool EhRespostaAprovada(const RegistroAvaliado& r) {
  if (!EstadoCompleto(r)) return false;
  const std::string_view resp = r.Resposta();
  return resp == "000" || (resp == "011" && r.Rede() == 4 && FuncaoA(Funcao(r)));
}

// Report types 2 and 4 subtract these records from their purchases.
bool EhCompraRede50(const RegistroAvaliado& r) {
  const int f = Funcao(r);
  return r.Rede() == 50 && EstadoCompleto(r) && r.Resposta() == "000" && f >= 48 &&
         f <= 63 && Processamento(r) == "002030";
}

bool EhCancelamentoRede50(const RegistroAvaliado& r) {
  return EhCancelamentoValido(r) && r.Rede() == 50 && Processamento(r) == "002030";
}

bool EhAberturaTerminal(const RegistroAvaliado& r) { return Funcao(r) == 1; }
bool EhFechamentoTerminal(const RegistroAvaliado& r) { return Funcao(r) == 2; }

bool EhCompraParceladaDebito(const RegistroAvaliado& r) {
  return EhCompraDebitoValida(r) && Parcelas(r) > 1;
}

bool EhCompraParceladaCredito(const RegistroAvaliado& r, const ExtensoesRegistro& ext) {
  if (!EhCompraCreditoValida(r)) return false;
  // The record's own instalment count is not consulted for network 125. With a default
  // ExtensoesRegistro the indicator is 0, so the purchase counts as not instalment.
  if (r.Rede() == 125) return ext.indicadorParcelamento125 != 0;
  return Parcelas(r) > 1;
}

bool EhCompraComSaqueRede5(const RegistroAvaliado& r) { return ComSaqueRede5(r, "090000"); }
bool EhCancelamentoComSaqueRede5(const RegistroAvaliado& r) { return ComSaqueRede5(r, "200000"); }

// States 4 and 133 are kept whatever the response, refused ones included; state 135 needs an
// approval, and for function 131 that means "000" alone.
bool FiltroPreAutorizacao(const RegistroAvaliado& r) {
  const int f = Funcao(r);
  if (!Em(f, {131, 16, 17, 18})) return false;
  if (Em(r.Estado(), {4, 133})) return true;
  if (r.Estado() != 135) return false;
  const std::string_view resp = r.Resposta();
  return resp == "000" || (f != 131 && resp == "011" && r.Rede() == 4);
}

// Same scheme for function 26: the response matters in state 135 only.
bool FiltroEstornoPreAutorizacao(const RegistroAvaliado& r) {
  if (Funcao(r) != 26) return false;
  return Em(r.Estado(), {4, 133}) || (r.Estado() == 135 && RespostaAprovada(r));
}

bool EhNaoValidada(const RegistroAvaliado& r) {
  return !EstadoCompleto(r) && !EhAberturaTerminal(r) && !EhFechamentoTerminal(r);
}

// "0P1" and "0P8" are neither approved nor refused. An empty response counts as refused.
bool EhNegada(const RegistroAvaliado& r) {
  if (!Em(r.Estado(), {4, 133, 135})) return false;
  const std::string_view resp = r.Resposta();
  return resp != "000" && resp != "0P1" && resp != "0P8" && !(resp == "011" && r.Rede() == 4);
}

bool EhPendente(const RegistroAvaliado& r) {
  return r.Estado() == 2 || (r.Estado() == 33 && r.Rede() == 41);
}

bool FiltraTipoRelatorio(int tipo, const RegistroAvaliado& r, const ExtensoesRegistro& ext) {
  const int f = Funcao(r);
  switch (tipo) {
    case 1: case 9: return true;
    case 2: return EhCompraValida(r) && !EhCompraRede50(r);
    case 3: return EhCompraDebitoValida(r);
    case 4: return EhCompraCreditoValida(r) && !EhCompraRede50(r);
    case 5: return EhCancelamentoValido(r) && !EhCancelamentoRede50(r);
    case 6: return EhNaoValidada(r);
    case 7: return EhNegada(r);
    case 8: return EhPendente(r);
    case 10: return f == 121 || f == 116;
    case 11: return f == 112;
    case 12: return f == 22;
    case 13: return f == 64 || f == 65;
    case 14: return FiltroPreAutorizacao(r);
    case 15: return FiltroEstornoPreAutorizacao(r);
    case 16: return EhCompraParceladaCredito(r, ext);
    case 17: return EhCompraParceladaDebito(r);
    case 18:
      // Network 5 is recognised by its processing code, network 125 by its extension flag. The
      // cancellation test is needed because EhCompraValida also accepts most cancellation codes.
      return EhCompraComSaqueRede5(r) ||
             (ext.temExtensao125 && EhCompraValida(r) && !EhCancelamentoValido(r));
    case 19: return EhCancelamentoComSaqueRede5(r) || (ext.temExtensao125 && EhCancelamentoValido(r));
    case 20: return r.Estado() == 132;
    case 21: return r.Estado() == 134;
    case 22: return r.Estado() == 148;
    case 23: return r.Estado() == 150;
    case 24: return f == 1;
    default: return false;
  }
}

bool ProdutoConfere(const std::string& produtoSelecionado, const std::string& nomeProduto,
                    const std::string& nomeBandeira) {
  // The lookup is exact after trimming, letter case included, although the final comparison
  // ignores ASCII case. The padding blanks in the right-hand column do no harm, since both sides
  // are trimmed before they are compared.
  static const struct {
    const char* escolhido;
    const char* comparado;
  } kTraducao[] = {
      {"24 Horas", "Bco24Horas "},
      {"Diners", "Diners Club"},
      {"Torli de Vask", "Torli Vask "},
      {"Ticket", "Ticket (RC)"},
      {"Banrisul", "RVA-BRS    "},
      {"Private Label Bradesco", "Bradesco Prv.Lb"},
      {"Vale Refei\xE7\xE3o", "V.Refei\xE7\xE3o "},
      {"IBI Private Label", "IBI Priv. Label"},
  };
  std::string w = Apara(produtoSelecionado);
  std::string nome = nomeProduto;
  bool traduzido = false;
  for (const auto& t : kTraducao)
    if (w == t.escolhido) {
      w = t.comparado;
      traduzido = true;
      break;
    }
  // A translated name is compared with the product name even when the record has a brand: "Ticket"
  // becomes "Ticket (RC)" and the brand is ignored.
  if (!traduzido && !nomeBandeira.empty()) nome = nomeBandeira;
  return MaiusculasAscii(Apara(nome)) == MaiusculasAscii(Apara(w));
}

bool FiltraSelecao(const Selecao& s, const RegistroLog& r, CamposRegistro& c,
                   const GanchosExtracao& ganchos) {
  // Without a criterion nothing is extracted and `c` stays as the caller left it; likewise each
  // block below fills fields for its own criterion only.
  if (!s.AlgumEscolhido()) return true;
  auto comeca = [](const std::string& texto, const std::string& prefixo) {
    // A text shorter than what was typed never matches.
    return texto.size() >= prefixo.size() && texto.compare(0, prefixo.size(), prefixo) == 0;
  };
  if (s.PdvEscolhido()) {
    ExtraiTerminal(r, c);
    // A prefix is enough: "12" keeps terminal "1234".
    if (!comeca(c.TextoTerminal, s.PdvSelecionado)) return false;
  }
  if (s.ProdutoEscolhido()) {
    // Both hooks are optional. Without the first, c.NomeProduto is compared as the caller left it;
    // without the second, there is no brand to replace it.
    if (ganchos.DeterminaNomeProduto) ganchos.DeterminaNomeProduto(r, c);
    const std::string bandeira = ganchos.NomeBandeira ? ganchos.NomeBandeira(r) : "";
    if (!ProdutoConfere(s.ProdutoSelecionado, c.NomeProduto, bandeira)) return false;
  }
  if (s.CartaoEscolhido()) {
    if (s.ProdutoEscolhido()) {
      // With a product chosen the displayed card text is compared as it is.
      ExtraiCartao(r, c);
      if (!comeca(c.TextoCartao, s.PrefixoCartao)) return false;
    } else {
      // The card field as stored in the buffer: its "*" stands for any typed character.
      const std::string cartao = r.Texto(kCampoCartaoEstendido);
      // This length test keeps cartao[i] in range below. Typed "4509" matches a stored "45**12",
      // the two stars accepting "0" and "9".
      if (cartao.size() < s.PrefixoCartao.size()) return false;
      for (size_t i = 0; i < s.PrefixoCartao.size(); ++i)
        if (cartao[i] != '*' && cartao[i] != s.PrefixoCartao[i]) return false;
    }
  }
  return true;
}
