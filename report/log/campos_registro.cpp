/*
 * Turns one log record into the texts of the listing's columns. ExtraiCamposRegistro empties the
 * shared CamposRegistro, runs the single extractors over it in a fixed order and combines the
 * results of the key fields into the record's validity. The instalment text has to be ready before
 * the transaction code and description are looked up, because both lookups take it as input. The
 * product, withdrawal and cancelled-document checks stay outside that pass, so a caller that needs
 * them calls them itself.
 */
#include "report/log/campos_registro.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "report/log/tabelas_transacao.h"
#include "report/log/textos.h"

namespace {

const char kInvalido8[] = "????????";
// Ten characters, padded with two spaces; it also stands in for a card number that fails its
// check.
const char kInvalidoNsu[] = "????????  ";

// The field's text into `s`, which keeps its room: the loop extracts every record into
// the same texts.
void Atribui(std::string& s, const RegistroLog& r, CampoLog c) { s.assign(VistaTexto(r, c)); }

// a-z become A-Z in place.
void Maiusculas(std::string& s) {
  // A plain ASCII range test: accented CP1252 letters stay as they are and the locale has no say.
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
}

// `s` = `t` with `c` before it up to `largura` characters.
void AtribuiEsquerdaCom(std::string& s, std::string_view t, size_t largura, char c) {
  // A text at or over the width gets no padding and is never cut: "1234" to 9 with '0' gives
  // "000001234". `t` must not view `s`, which is overwritten first.
  s.assign(t.size() < largura ? largura - t.size() : 0, c);
  s.append(t);
}

int Funcao(const RegistroLog& r) { return r.Byte(kCampoCodigoFuncao); }

std::string EsquerdaCom(std::string s, size_t largura, char c) {
  if (s.size() < largura) s.insert(0, largura - s.size(), c);
  return s;
}

// Digits formatted by a mask of '0's and literals, as a number: the digits fill the
// mask's zeros from the right, missing ones are '0'. Too many digits: unchanged.
std::string Mascara(const std::string& digitos, const char* mascara) {
  // Example: "1234567890" in "000000000-00" has 10 digits for 11 zeros, becomes "01234567890" and
  // comes out as "012345678-90".
  std::string m(mascara);
  size_t zeros = 0;
  for (char ch : m) zeros += ch == '0';
  std::string d = digitos;
  // Stops before the last digit, so "000" is reduced to "0" and not to nothing.
  size_t z = 0;
  while (z + 1 < d.size() && d[z] == '0') ++z;  // read as a number
  d.erase(0, z);
  // The count is taken without leading zeros, but the text returned still has them, as received.
  if (d.size() > zeros) return digitos;
  d = EsquerdaCom(d, zeros, '0');
  // `d` now has exactly one digit for each zero of the mask, so `k` cannot run past its end.
  size_t k = 0;
  for (char& ch : m)
    if (ch == '0') ch = d[k++];
  return m;
}

}  // namespace

// Empties only the texts listed; the others are left to the extractors that write them, as
// ExtraiCpfCnpj does with its own.
void LimpaCamposRegistro(CamposRegistro& c) {
  for (std::string* s :
       {&c.NomeAutorizador, &c.TextoNsuHost, &c.TextoCodigoTransacao, &c.TextoEstado,
        &c.TextoResposta, &c.TextoCartao, &c.CartaoAlinhado, &c.TextoValor, &c.TextoEmpresa,
        &c.TextoHora, &c.TextoNsuZelto, &c.TextoTerminal, &c.TextoAutorizacao,
        &c.TextoDescricao, &c.TextoProcessamento, &c.TextoParcelas, &c.TextoDataLancamento,
        &c.TextoDocCancelado})
    s->clear();
}

bool ExtraiEmpresa(const RegistroLog& r, CamposRegistro& c) {
  Atribui(c.TextoEmpresa, r, kCampoEmpresa);
  Maiusculas(c.TextoEmpresa);
  // The length must be exactly 8: a shorter code is invalid even when all its characters are good.
  if (c.TextoEmpresa.size() == 8 && SoLetrasDigitos(c.TextoEmpresa)) return true;
  c.TextoEmpresa = kInvalido8;
  return false;
}

bool ExtraiNsuHost(const RegistroLog& r, CamposRegistro& c) {
  const std::string_view t = VistaTexto(r, kCampoNsuHost);
  if (!SoDigitos(t)) {
    c.TextoNsuHost = c.NsuHostBruto = kInvalidoNsu;
    return false;
  }
  // NsuHostBruto keeps the digits as recorded, while TextoNsuHost is filled with zeros to 9; an
  // empty text stays empty instead of becoming nine zeros.
  c.NsuHostBruto.assign(t);
  AtribuiEsquerdaCom(c.TextoNsuHost, t, t.empty() ? 0 : 9, '0');
  return true;
}

bool ExtraiCodigoResposta(const RegistroAvaliado& r, CamposRegistro& c) {
  std::string_view resp = r.Resposta();
  // An approved function 22 in state 4 shows its own result field, unchecked, and skips the rules
  // below.
  if (r.Funcao() == 22 && r.Estado() == 4 && resp == "000") {
    c.TextoResposta = VistaTexto(r.Registro(), kCampoResultado22);
    return true;
  }
  bool valido = true;
  if (!SoLetrasDigitos(resp)) {
    resp = "??";
    valido = false;
  }
  // "000" is shown as an empty column. Outside network 125 the first character is then dropped, so
  // "051" is listed as "51".
  c.TextoResposta = resp == "000" ? std::string_view() : resp;
  if (r.Rede() != 125 && !c.TextoResposta.empty()) c.TextoResposta.erase(0, 1);
  return valido;
}

bool ExtraiCpfCnpj(const RegistroLog& r, CamposRegistro& c) {
  c.TextoCpfCnpj.clear();
  if (r.Rede() != 107) return true;
  // On network 107 the first byte of the card field tells the document type, which picks the mask;
  // with any other byte the column stays empty.
  const uint8_t tipo = r.Bytes()[kCampoCartao.offset];
  if (tipo != 'F' && tipo != 'J') return true;
  const std::string doc = r.Texto(kCampoDocumentoPessoa);
  // A document that is not all digits is shown as recorded and still counts as valid, since the
  // mask works on digits only.
  if (doc.empty() || !SoDigitos(doc)) {
    c.TextoCpfCnpj = doc;
    return true;
  }
  c.TextoCpfCnpj = Mascara(doc, tipo == 'F' ? "000000000-00" : "00000000/0000-00");
  return true;
}

bool ExtraiHora(const RegistroLog& r, CamposRegistro& c) {
  const std::string_view t = VistaTexto(r, kCampoHoraTransacao);
  if (!SoDigitos(t)) {
    c.TextoHora = kInvalido8;
    return false;
  }
  if (t.empty()) {
    c.TextoHora = "  :  :  ";
  } else if (t.size() == 6) {
    // "093015" becomes "09:30:15". The array has no terminating NUL, so its size must be passed to
    // assign.
    const char hora[8] = {t[0], t[1], ':', t[2], t[3], ':', t[4], t[5]};
    c.TextoHora.assign(hora, sizeof hora);
  } else {
    c.TextoHora.assign(t);
  }
  return true;
}

bool ExtraiNsuZelto(const RegistroLog& r, CamposRegistro& c) {
  Atribui(c.TextoNsuZelto, r, kCampoNsu);
  if (SoDigitos(c.TextoNsuZelto)) return true;
  c.TextoNsuZelto = kInvalido8;
  return false;
}

bool ExtraiTerminal(const RegistroLog& r, CamposRegistro& c) {
  // Cut to 8 characters before the check, so what follows them cannot make the terminal invalid.
  c.TextoTerminal.assign(VistaTexto(r, kCampoTerminal).substr(0, 8));
  Maiusculas(c.TextoTerminal);
  if (SoCaracteresIdentificador(c.TextoTerminal, c.TextoTerminal.size())) return true;
  c.TextoTerminal = kInvalido8;
  return false;
}

bool ExtraiCodigoAutorizacao(const RegistroLog& r, CamposRegistro& c) {
  // For this function on network 1 the column comes from another field, a text taken without a
  // check.
  if (r.Rede() == 1 && Funcao(r) == 116) {
    Atribui(c.TextoAutorizacao, r, kCampoTextoAutorizacao);
    return true;
  }
  Atribui(c.TextoAutorizacao, r, kCampoCodigoAutorizacao);
  if (SoLetrasDigitos(c.TextoAutorizacao)) return true;
  c.TextoAutorizacao = "??????";
  return false;
}

bool ExtraiCodigoProcessamento(const RegistroLog& r, CamposRegistro& c) {
  Atribui(c.TextoProcessamento, r, kCampoCodigoProcessamento);
  if (SoDigitos(c.TextoProcessamento)) return true;
  c.TextoProcessamento = "???????";
  return false;
}

bool ExtraiNumParcelas(const RegistroLog& r, CamposRegistro& c, const PoliticaEdicao& edicao) {
  Atribui(c.TextoParcelas, r, kCampoParcelas);
  if (!SoDigitos(c.TextoParcelas)) {
    c.TextoParcelas = "??";
    return false;
  }
  // "0" always leaves the column empty; "00" does so only when the edition asks for it.
  if (c.TextoParcelas == "0" || (edicao.parcelas00Vazia && c.TextoParcelas == "00")) c.TextoParcelas.clear();
  return true;
}

bool ExtraiValorParcial(const RegistroLog& r, CamposRegistro& c) {
  c.TextoValorParcial.clear();
  if (r.Rede() == 103 || r.Rede() == 192)
    c.TextoValorParcial = EditaValor(r.Texto(kCampoValorParcial));
  return true;
}

bool ExtraiDataLancamento(const RegistroLog& r, CamposRegistro& c) {
  const std::string_view t = VistaTexto(r, kCampoDataLancamento);
  const uint8_t layout = r.Byte(kCampoLayoutData);
  // These layouts are shown as recorded, with neither check nor reordering.
  if (layout == 1 || layout == 2 || layout == 4) {
    c.TextoDataLancamento.assign(t);
    return true;
  }
  if (!SoLetrasDigitos(t)) {
    c.TextoDataLancamento = "?????";
    return false;
  }
  // The two pairs change places: "0315" becomes "15/03". An all-zero date becomes "00/00" and is
  // emptied below.
  if (t.size() == 4) {
    const char data[5] = {t[2], t[3], '/', t[0], t[1]};
    c.TextoDataLancamento.assign(data, sizeof data);
  } else {
    c.TextoDataLancamento.assign(t);
  }
  if (c.TextoDataLancamento == "00/00") c.TextoDataLancamento.clear();
  return true;
}

bool ExtraiEstabelecimento(const RegistroLog& r, CamposRegistro& c) {
  Atribui(c.TextoEstabelecimento, r, kCampoEstabelecimento);
  return true;
}

bool ExtraiDocCancelado(const RegistroLog& r, CamposRegistro& c) {
  Atribui(c.TextoDocCancelado, r, kCampoDocumentoCancelado);
  if (SoLetrasDigitos(c.TextoDocCancelado)) return true;
  c.TextoDocCancelado = kInvalido8;
  return false;
}

bool ExtraiIndicadores(const RegistroLog& r, CamposRegistro& c) {
  c.Indicador1 = r.Byte(kCampoIndicador1);
  c.Indicador2 = r.Byte(kCampoIndicador2);
  return true;
}

bool ExtraiCartao(const RegistroLog& r, CamposRegistro& c) {
  c.TextoCartao.clear();
  c.CartaoAlinhado.clear();
  const int funcao = Funcao(r), rede = r.Rede();
  // Both card texts stay empty here and the record is not made invalid.
  if (rede == 107 && r.Byte(kCampoIndicador2) == 'F') return true;
  std::string_view t = VistaTexto(r, kCampoCartaoEstendido);
  if (funcao == 203 || (funcao == 202 && rede == 82)) {
    // Area code, first digits, masked middle, one final digit; a shorter text shows only
    // the characters it has.
    auto parte = [&](size_t i, size_t n) { return i < t.size() ? t.substr(i, n) : std::string_view(); };
    // "1134567890" gives "(11)345****0". This branch returns before the digit check, so other
    // characters are shown too.
    c.TextoCartao.assign("(").append(parte(0, 2)).append(")").append(parte(2, 3)).append("****").append(parte(9, 1));
    c.CartaoAlinhado = EsquerdaCom(c.TextoCartao, 23, ' ');
    return true;
  }
  // A leading 'B' is not part of the number and would fail the digit check.
  if (!t.empty() && t[0] == 'B') t.remove_prefix(1);
  if (!SoDigitosOuAsterisco(t, t.size())) {
    c.TextoCartao = c.CartaoAlinhado = kInvalidoNsu;
    return false;
  }
  c.TextoCartao.assign(t);
  // Keeps the first 6 and last 4 characters: of 16, positions 6 to 11 become '*'. Asterisks
  // already in the text are accepted above, as the field may arrive masked.
  if (t.size() > 10 && (rede == 5 || rede == 8) && funcao >= 48 && funcao <= 63)
    for (size_t i = 6; i + 4 < c.TextoCartao.size(); ++i) c.TextoCartao[i] = '*';
  AtribuiEsquerdaCom(c.CartaoAlinhado, c.TextoCartao, 23, ' ');
  return true;
}

bool ExtraiValor(const RegistroLog& r, CamposRegistro& c) {
  std::string_view v = VistaTexto(r, kCampoValor);
  // A bad amount is listed as zero and does not make the record invalid.
  if (!SoDigitos(v)) v = "0";
  AtribuiEsquerdaCom(c.TextoValor, EditaValor(v), 16, ' ');
  return true;
}

bool ExtraiTaxaServico(const RegistroLog& r, CamposRegistro& c, const PoliticaEdicao& edicao) {
  c.TextoTaxaServico.clear();
  const int rede = r.Rede(), funcao = Funcao(r);
  const bool comTaxa = rede == 5 || rede == 6 || rede == 51 || rede == 125 ||
                       (rede == 122 && funcao != 64);
  if (!comTaxa) return true;
  // The edition's list decides which of the two fee texts is filled; the service fee is read as 10
  // characters from its field's offset.
  const std::span<const int> embarque = edicao.funcoesTaxaEmbarque;
  if (std::find(embarque.begin(), embarque.end(), funcao) != embarque.end())
    c.TaxaEmbarque = EditaValor(r.Texto(kCampoTaxaEmbarque));
  else
    c.TextoTaxaServico = EditaValor(VistaTexto(r, CampoLog{kCampoTaxaServico.offset, 10}));
  return true;
}

bool ExtraiBit22(const RegistroLog& r, CamposRegistro& c) {
  Atribui(c.TextoBit22, r, kCampoModoEntrada);
  return true;
}

bool ExtraiProdutoRendavio(const RegistroLog& r, CamposRegistro& c) {
  c.TextoProdutoRendavio.clear();
  const std::string_view proc = VistaTexto(r, kCampoCodigoProcessamento);
  const int funcao = Funcao(r);
  // False here means that the record has no such product text, not that a field is invalid.
  if (r.Rede() != 163) return false;
  if (((funcao == 48 || funcao == 50) && proc == "003900") ||
      ((funcao == 54 || funcao == 55) && proc == "200029")) {
    c.TextoProdutoRendavio = r.Texto(kCampoProdutoFidelidade);
    return true;
  }
  return false;
}

bool ExtraiTextoCompl(const RegistroLog& r, CamposRegistro& c) {
  c.ValorSaqueExtensao.clear();
  const std::string_view proc = VistaTexto(r, kCampoCodigoProcessamento);
  // Function 32 is required only with "090000"; "200000" is accepted for any function. The network
  // is not tested here but in VerificaTextoCompl.
  if ((Funcao(r) == 32 && proc == "090000") || proc == "200000") {
    c.ValorSaqueExtensao = r.Texto(kCampoValorSaque);
    return true;
  }
  return false;
}

bool VerificaTextoCompl(const RegistroLog& r, CamposRegistro& c) {
  c.ValorSaqueExtensao.clear();
  if (r.Rede() == 5) ExtraiTextoCompl(r, c);
  return true;
}

bool EhDocumentoCancelado(const RegistroLog& r, CamposRegistro& c,
                          const std::vector<std::string>& docsCancelados, size_t entradas) {
  ExtraiDocCancelado(r, c);
  // Limits the search to the entries that exist, even when `entradas` is larger than the list.
  const size_t n = std::min(docsCancelados.size(), entradas);
  for (size_t i = 0; i < n; ++i) {
    const std::string doc = docsCancelados[i].substr(0, docsCancelados[i].find('\0'));
    // An empty entry must be skipped, because an empty string is found inside every text and would
    // match each record.
    if (!doc.empty() && c.TextoDocCancelado.find(doc) != std::string::npos) return true;
  }
  return false;
}

bool EhConsulta(const RegistroLog& r) {
  const int f = Funcao(r);
  return f == 29 || f == 39 || (f >= 170 && f <= 173);
}

bool EhCodigoEstorno(int f) {
  for (int c : {26, 27, 35, 46, 54, 55, 58, 65, 74, 175, 195})
    if (f == c) return true;
  return false;
}

bool ExtraiCamposRegistro(const RegistroAvaliado& a, CamposRegistro& c,
                          int32_t& qtdeRegistrosInvalidos, const GanchosExtracao& ganchos) {
  const RegistroLog& r = a.Registro();
  LimpaCamposRegistro(c);
  // `&=` does not short-circuit, so every extractor still runs and fills its column after one has
  // failed; `&&` would leave later texts empty.
  bool valido = ExtraiEmpresa(r, c);
  valido &= ExtraiNsuHost(r, c);
  valido &= ExtraiCodigoResposta(a, c);
  ExtraiCpfCnpj(r, c);
  valido &= ExtraiHora(r, c);
  valido &= ExtraiNsuZelto(r, c);
  valido &= ExtraiTerminal(r, c);
  // The result is ignored on purpose of the rule: a bad authorisation code shows its marks but
  // leaves the record valid, as do instalments and posting date.
  ExtraiCodigoAutorizacao(r, c);
  valido &= ExtraiCodigoProcessamento(r, c);
  const PoliticaEdicao& edicao = ganchos.Edicao != nullptr ? *ganchos.Edicao : kEdicaoQuorvin;
  ExtraiNumParcelas(r, c, edicao);
  ExtraiValorParcial(r, c);
  ExtraiDataLancamento(r, c);
  valido &= ExtraiEstabelecimento(r, c);
  c.TextoDocCancelado.clear();
  // Other functions leave this text empty, so a bad value there is never seen.
  if (EhCodigoEstorno(Funcao(r)) || Funcao(r) == 129) ExtraiDocCancelado(r, c);
  if (ganchos.DeterminaNomeProduto) ganchos.DeterminaNomeProduto(r, c);
  // Must follow DeterminaNomeProduto, whose name it replaces; an empty brand keeps that name.
  if (ganchos.NomeBandeira)
    if (std::string bandeira = ganchos.NomeBandeira(r); !bandeira.empty()) c.NomeProduto = bandeira;
  ExtraiIndicadores(r, c);
  // Takes the instalment text as ExtraiNumParcelas left it, with zero values already emptied.
  EntradaTabelas e{c.TextoParcelas, 0, &edicao};
  if (r.Rede() == 125 && ganchos.IndicadorParcelamento125)
    e.indicadorParcelamento125 = ganchos.IndicadorParcelamento125(r);
  c.TextoCodigoTransacao = CodigoTransacao(a, e);
  valido &= ExtraiCartao(r, c);
  c.TextoEstado = DeterminaEstadoTransacao(a);
  ExtraiValor(r, c);
  ExtraiTaxaServico(r, c, edicao);
  ExtraiBit22(r, c);
  c.TextoDescricao.assign(DescricaoTransacao(a, e));
  // Adds one per record, however many fields failed; the counter belongs to the caller, who sets
  // its starting value.
  if (!valido) ++qtdeRegistrosInvalidos;
  return valido;
}
