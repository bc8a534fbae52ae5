/*
 * Turns a transaction's log record into the lines of its receipt. For a host answer,
 * MontaItensRecibo tries MontaTicketHost first and, when that returns false, builds the reduced
 * and full receipts from the record; a 0410 gets the full one in either case.
 * MontaTicketCancelamentoFeito stands apart: it clears the buffer and writes a single receipt for
 * a cancellation approved earlier. The writers share the helpers for card, date and description
 * lines and append to one BufferImpressao, so the order of calls is the printing order. Amounts
 * are added as digit text.
 */
#include "hipercard_module/receipts/comprovantes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "basico/texto.h"
#include "hipercard_module/iso8583/codec_iso.h"

namespace {

__attribute__((format(printf, 1, 2))) std::string Formata(const char* formato, ...) {
  va_list args;
  va_start(args, formato);
  // The arguments are walked twice, once to measure and once to write, and a va_list cannot be
  // reused after vsnprintf has consumed it.
  va_list copia;
  va_copy(copia, args);
  const int n = std::vsnprintf(nullptr, 0, formato, copia);
  va_end(copia);
  std::string s;
  if (n > 0) {
    // One byte more than the text, because vsnprintf also writes a closing NUL; the second resize
    // cuts it off again.
    s.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(s.data(), s.size(), formato, args);
    s.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return s;
}

// Both limits count: a short span reads as zeros past its end, and a longer one is not read past
// the 688 bytes of the layout.
uint8_t ByteConf(const ConfiguracaoRecibo& conf, size_t i) {
  return i < conf.confEmpresa.size() && i < kTamConfEmpresaRecibo ? conf.confEmpresa[i] : 0;
}

// Character i of a text, '0' where the text is shorter (a missing date digit prints as 0).
char Car(const std::string& s, size_t i) { return i < s.size() ? s[i] : '0'; }

// "000123" becomes "123"; a text of zeros alone becomes empty, not "0".
std::string SemZerosEsquerda(const std::string& s) {
  const size_t p = s.find_first_not_of('0');
  return p == std::string::npos ? std::string() : s.substr(p);
}

// The leading decimal digits of an amount text.
std::string Digitos(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return std::string(s.substr(0, n));
}

// Sum of two amounts in cents, digit by digit: any length, nothing wraps.
std::string SomaTextos(std::string_view a, std::string_view b) {
  std::string x = Digitos(a), y = Digitos(b), r;
  int vai = 0;
  // Works from the last digit, and a leftover carry keeps the loop going for one more digit. "950"
  // and "75" give 5, then 12 (2, carry 1), then 10 (0, carry 1), then 1: "5201", reversed to
  // "1025". Two empty texts give an empty sum.
  for (size_t i = 0; i < x.size() || i < y.size() || vai; ++i) {
    int s = vai;
    if (i < x.size()) s += x[x.size() - 1 - i] - '0';
    if (i < y.size()) s += y[y.size() - 1 - i] - '0';
    r.push_back(static_cast<char>('0' + s % 10));
    vai = s / 10;
  }
  std::reverse(r.begin(), r.end());
  return r;
}

// `FormataValorMonetario` of an amount text; an amount it refuses prints as nothing
// rather than as a wrong value.
std::string Valor(std::string_view texto) {
  char saida[kTamValorMonetario];
  FormataValorMonetario(Digitos(texto), saida);
  return saida;
}

bool Aprovado(const RegistroLog& r) { return r.Texto(kCampoCodigoResposta) == "00"; }

uint8_t CodigoTrn(const RegistroLog& r) { return r.Byte(kCampoCodigoFuncao); }

bool EhCancelamento(uint8_t c) { return c == '6' || c == '7' || c == ':'; }

std::string TextoCartao(const RegistroLog& r, const ConfiguracaoRecibo& conf) {
  return MascaraNumCartao(r.Texto(kCampoCartao), conf.mascaraCartao);
}

// "%s<sep>%s - MM/YY" or "%s<sep>%s" without an expiry.
std::string LinhaCartao(const RegistroLog& r, const ConfiguracaoRecibo& conf, const char* sep) {
  const std::string v = r.Texto(kCampoValidade);
  const std::string cartao = TextoCartao(r, conf);
  if (v.size() < 4) return Formata("%s%s%s", kNomeRedeRecibo, sep, cartao.c_str());
  // The record holds the expiry year first, so the pairs are swapped: "2712" prints as 12/27.
  return Formata("%s%s%s - %c%c/%c%c", kNomeRedeRecibo, sep, cartao.c_str(), v[2], v[3], v[0],
                 v[1]);
}

std::string LinhaPdv(const RegistroLog& r, const char* captura) {
  const std::string nsu = Formata("NSU = %s", SemZerosEsquerda(r.Texto(kCampoNsuHost)).c_str());
  return Formata("PDV = %8s  %15s  %s", r.Texto(kCampoTerminal).c_str(), nsu.c_str(), captura);
}

std::string LinhaData(const RegistroLog& r, int ano) {
  const std::string d = r.Texto(kCampoDataTransacao);
  const std::string h = r.Texto(kCampoHoraTransacao);
  // Clamped so that the text has exactly four characters, which the line below picks out one by
  // one.
  const std::string a = Formata("%04d", std::clamp(ano, 0, 9999));
  // The date is stored as MMDD and printed day first: "0325" and "142530" with the year 2024 give
  // "25/03/2024  14:25:30".
  std::string linha = Formata("%c%c/%c%c/%c%c%c%c  %c%c:%c%c:%c%c", Car(d, 2), Car(d, 3),
                              Car(d, 0), Car(d, 1), a[0], a[1], a[2], a[3], Car(h, 0), Car(h, 1),
                              Car(h, 2), Car(h, 3), Car(h, 4), Car(h, 5));
  const std::string aut = r.Texto(kCampoCodigoAutorizacao);
  if (!aut.empty()) linha += Formata("  AUTORIZ.= %6s", SemZerosEsquerda(aut).c_str());
  return linha;
}

// The processing code picks the wording, and a code not listed here adds no line at all. For
// "200030" the record does not tell which kind of sale was cancelled, so the caller passes that
// sale's own code; when it matches none of the three, a blank line takes the place of the text.
void MontaDescricaoTrn(BufferImpressao& buf, const RegistroLog& r,
                       std::string_view codigoProcessamentoVenda) {
  const std::string proc = r.Texto(kCampoCodigoProcessamento);
  const std::string parcelas = r.Texto(kCampoParcelas);
  const std::string doc = r.Texto(kCampoDocumentoCancelado);
  if (proc == "002020") {
    buf.IncluiLinhaImpressao(Formata("VENDA DEBITO PARCELADA EM %s PARCELAS", parcelas.c_str()));
  } else if (proc == "003000") {
    buf.IncluiLinhaImpressao("VENDA CREDITO A VISTA");
  } else if (proc == "003010") {
    buf.IncluiLinhaImpressao(Formata("VENDA CREDITO FIN. LOJA EM %s PARCELAS", parcelas.c_str()));
  } else if (proc == "003020") {
    buf.IncluiLinhaImpressao(Formata("VENDA CREDITO FIN. ADM. EM %s PARCELAS", parcelas.c_str()));
  } else if (proc == "200030") {
    if (codigoProcessamentoVenda == "003000") {
      buf.IncluiLinhaImpressao(Formata("ESTORNO CREDITO DA TRANS. %s", doc.c_str()));
    } else if (codigoProcessamentoVenda == "003010" || codigoProcessamentoVenda == "003020") {
      buf.IncluiLinhaImpressao(codigoProcessamentoVenda == "003010"
                                   ? "ESTORNO VENDA CREDITO FIN. LOJ."
                                   : "ESTORNO VENDA CREDITO FIN. ADM.");
      buf.IncluiLinhaImpressao(
          Formata("EM %s PARCELAS DA TRANS. %s", parcelas.c_str(), doc.c_str()));
    } else {
      buf.IncluiLinhaImpressao("");
    }
  }
}

void MontaLinhaAssinatura(BufferImpressao& buf, std::string_view nome) {
  // The cut also protects the centring below: with a longer name the unsigned subtraction would
  // wrap to a huge count of spaces.
  nome = nome.substr(0, kMaxNomeRecibo);
  buf.IncluiLinhaImpressao("");
  buf.IncluiLinhaImpressao("");
  buf.IncluiLinhaImpressao(std::string(kMaxNomeRecibo, '_'));
  buf.IncluiLinhaImpressao("");
  // Centres the name under the rule: 20 characters get (38 - 20) / 2 = 9 leading spaces.
  buf.IncluiLinhaImpressao(std::string((kMaxNomeRecibo - nome.size()) / 2, ' ') +
                           std::string(nome));
}

// Closes the full receipt in one of three ways: a promise to pay with a signature line, a
// cancellation notice without one, or just a blank line for the other codes.
void MontaBlocoAssinatura(BufferImpressao& buf, const RegistroLog& r, std::string_view nome) {
  buf.IncluiLinhaImpressao("");
  const uint8_t c = CodigoTrn(r);
  if (c == '0' || c == '2' || c == '8' || c == '9') {
    buf.IncluiLinhaImpressao("RECONHECO E PAGAREI IMPORTANCIA ACIMA");
    buf.IncluiLinhaImpressao("");
    MontaLinhaAssinatura(buf, nome);
    buf.IncluiLinhaImpressao("");
    buf.IncluiLinhaImpressao("        CONFIRA A ASSINATURA");
  } else if (EhCancelamento(c)) {
    buf.IncluiLinhaImpressao("A TRANSACAO INDICADA NESTE DOCUMENTO");
    buf.IncluiLinhaImpressao("FICA CANCELADA.");
    buf.IncluiLinhaImpressao("");
  } else {
    buf.IncluiLinhaImpressao("");
  }
}

}  // namespace

unsigned LarguraTicket(const ConfiguracaoRecibo& conf) {
  if (!conf.empresaCarregada) return 0;
  char palavra[8];
  for (size_t i = 0; i < sizeof palavra; ++i)
    palavra[i] = static_cast<char>(ByteConf(conf, kConfReciboPalavraOpcoes + i));
  // The shift drops the nine low bits and the mask keeps the next eight, so the width lies between
  // 0 and 255. The characters "00004C00" are 0x4C00, or 19456, and 19456 / 512 gives a width of
  // 38.
  return (ConverteHexaValor(std::string_view(palavra, sizeof palavra)) >> 9) & 0xFF;
}

std::string MascaraNumCartao(std::string_view cartao, uint16_t mascara) {
  std::string s(cartao.substr(0, kMaxDigitosCartao));
  // More than 10 characters are needed for something to lie between the six and four that stay;
  // with fewer, the start of the fill would pass its end. A 16-digit number keeps its ends around
  // six asterisks.
  if (mascara != 0 && s.size() > 10)
    std::fill(s.begin() + 6, s.end() - 4, '*');
  return s;
}

void CabecalhoTicket(BufferImpressao& buf, const ConfiguracaoRecibo& conf, size_t largura) {
  if (!conf.empresaCarregada) return;
  // The count is put together low byte first and capped at (688 - 262) / 50 = 8 slots, so that a
  // larger value cannot run the loop beyond the configured lines.
  const size_t linhas = std::min<size_t>(
      ByteConf(conf, kConfReciboNumLinhas) | ByteConf(conf, kConfReciboNumLinhas + 1) << 8,
      kMaxLinhasCabecalho);
  for (size_t i = 0; i < linhas; ++i) {
    std::string linha;
    // A line ends at its NUL, at the end of its 50-byte slot or at the ticket width, whichever
    // comes first. A slot that begins with NUL still prints, as a blank line.
    for (size_t k = 0; k < kTamLinhaCabecalho && linha.size() < largura; ++k) {
      const uint8_t c = ByteConf(conf, kConfReciboLinhas + i * kTamLinhaCabecalho + k);
      if (c == 0) break;
      linha.push_back(static_cast<char>(c));
    }
    buf.IncluiLinhaImpressao(linha);
  }
  buf.IncluiLinhaImpressao("");
  buf.IncluiLinhaImpressao("             HIPERCARD");
  buf.IncluiLinhaImpressao("");
  buf.IncluiLinhaImpressao("       COMPROVANTE DE OPERACAO");
  buf.IncluiLinhaImpressao("");
}

void MontaTicketReduzido(BufferImpressao& buf, const DadosRecibo& d,
                         const ConfiguracaoRecibo& conf) {
  const RegistroLog& r = *d.registro;
  if (!Aprovado(r)) return;
  buf.IncluiLinhaImpressao(LinhaCartao(r, conf, " - "));
  const std::string taxa = r.Texto(kCampoTaxaServico);
  // The reduced receipt has room for one amount, so the service tax is already added in; the full
  // receipt shows the parts separately.
  const std::string valor =
      Valor(taxa.empty() ? r.Texto(kCampoValor) : SomaTextos(r.Texto(kCampoValor), taxa));
  const std::string nsu =
      Formata("NSU:%s VLR:", SemZerosEsquerda(r.Texto(kCampoNsuHost)).c_str());
  const std::string aut = r.Texto(kCampoCodigoAutorizacao);
  // Without an authorization code the line starts at the NSU instead of showing an empty AUT
  // field.
  if (!aut.empty())
    buf.IncluiLinhaImpressao(
        Formata("AUT:%s %s ", SemZerosEsquerda(aut).c_str(), nsu.c_str()) + valor);
  else
    buf.IncluiLinhaImpressao(nsu + valor);
  MontaDescricaoTrn(buf, r, d.codigoProcessamentoVendaCancelada);
  buf.IncluiLinhaImpressao(Formata("ESTAB: %s         (Zelto)", d.estabelecimento.c_str()));
}

void MontaTicketCompleto(BufferImpressao& buf, const DadosRecibo& d,
                         const ConfiguracaoRecibo& conf) {
  const RegistroLog& r = *d.registro;
  if (!Aprovado(r)) return;
  CabecalhoTicket(buf, conf, kLarguraTicketPadrao);
  buf.IncluiLinhaImpressao(LinhaCartao(r, conf, " - "));
  buf.IncluiLinhaImpressao("");
  buf.IncluiLinhaImpressao(d.estabelecimento);
  buf.IncluiLinhaImpressao("");
  const uint8_t c = CodigoTrn(r);
  const bool digitada = c == '2' || c == '9' || c == '7' || c == ':';
  buf.IncluiLinhaImpressao(LinhaPdv(r, digitada ? "ONL-X" : "ONL-D"));
  buf.IncluiLinhaImpressao(LinhaData(r, conf.ano));
  MontaDescricaoTrn(buf, r, d.codigoProcessamentoVendaCancelada);
  buf.IncluiLinhaImpressao("");
  const std::string valor = r.Texto(kCampoValor);
  const std::string taxa = r.Texto(kCampoTaxaServico);
  buf.IncluiLinhaImpressao(Formata("       VALOR VENDA:  %15s", Valor(valor).c_str()));
  // Without a tax the sale amount is already the total, so both the tax line and the final line
  // are left out.
  if (!taxa.empty()) {
    buf.IncluiLinhaImpressao(Formata("       VALOR TAXA :  %15s", Valor(taxa).c_str()));
    buf.IncluiLinhaImpressao(
        Formata("       VALOR FINAL:  %15s", Valor(SomaTextos(valor, taxa)).c_str()));
  }
  buf.IncluiLinhaImpressao("");
  MontaBlocoAssinatura(buf, r, d.nomePortador);
  buf.IncluiLinhaImpressao("                               (Zelto)");
}

bool MontaTicketHost(BufferImpressao& buf, const DadosRecibo& d, const ConfiguracaoRecibo& conf,
                     std::string_view campo62) {
  // Every refusal comes before the first write, so a false return leaves the buffer as it was and
  // the caller can print other receipts into it.
  if (campo62.empty() || campo62[0] != 'F' || !Aprovado(*d.registro)) return false;
  const unsigned w = LarguraTicket(conf);
  // A company without a receipt width cannot take the host's lines: they could not be
  // split, so its own receipts print instead.
  if (w == 0) return false;
  std::string_view texto = campo62.substr(1);
  // Only the first line decides whether the host's layout fits. Later lines may be wider and are
  // split further down. When there is no '@', the whole text counts as the first line.
  if (texto.substr(0, texto.find('@')).size() > w) return false;

  if (conf.habilitaTicketReduzido == 1) {
    MontaTicketReduzido(buf, d, conf);
    buf.IncluiSeparadorTicket();
  }
  // The company header is cut to 38 characters, or to 20 when the receipt is narrower than 38.
  CabecalhoTicket(buf, conf, w >= kLarguraTicketPadrao ? kLarguraTicketPadrao : 20);
  // The piece may exceed neither the receipt width nor what one print item takes. With pieces of
  // 38, a line of 80 characters prints as 38, 38 and 4.
  const size_t peca = std::min<size_t>(w, kMaxLinhaImpressao);
  while (!texto.empty()) {
    const size_t fim = texto.find('@');
    std::string_view linha = texto.substr(0, fim);
    // Two '@' in a row mean a blank line, which needs its own call because the splitting loop does
    // not run for an empty text.
    if (linha.empty()) buf.IncluiLinhaImpressao("");
    for (size_t p = 0; p < linha.size(); p += peca) buf.IncluiLinhaImpressao(linha.substr(p, peca));
    // The last line may lack its '@'. When it has one, the remaining text becomes empty and the
    // loop ends without adding a blank line.
    if (fim == std::string_view::npos) break;
    texto.remove_prefix(fim + 1);
  }
  return true;
}

void MontaTicketCancelamentoFeito(BufferImpressao& buf, const DadosRecibo& d,
                                  const ConfiguracaoRecibo& conf) {
  const RegistroLog& r = *d.registro;
  buf.Limpa();
  CabecalhoTicket(buf, conf, kLarguraTicketPadrao);
  buf.IncluiLinhaImpressao(LinhaCartao(r, conf, "- "));
  buf.IncluiLinhaImpressao("");
  buf.IncluiLinhaImpressao(r.Texto(kCampoEstabelecimento));
  buf.IncluiLinhaImpressao("");
  const uint8_t c = CodigoTrn(r);
  buf.IncluiLinhaImpressao(LinhaPdv(r, c == '7' || c == ':' ? "ONL-X" : "ONL-D"));
  // The record keeps only MMDD: the cancellation lies in the past, so a day later in the
  // year than today belongs to last year.
  const std::string mmdd = r.Texto(kCampoDataTransacao);
  // Two digits each, so that comparing as text orders the dates like the calendar. On 5 January,
  // "1230" is greater than "0105" and gets last year, while "0103" keeps this year. The same day
  // as today also counts as this year.
  const std::string hoje = Formata("%02u%02u", static_cast<unsigned>(conf.mes) % 100,
                                   static_cast<unsigned>(conf.dia) % 100);
  buf.IncluiLinhaImpressao(LinhaData(r, mmdd > hoje ? conf.ano - 1 : conf.ano));
  MontaDescricaoTrn(buf, r, d.codigoProcessamentoVendaCancelada);
  // Not const, because the cancelled sale's tax may be added below. The final line prints in
  // either case and repeats the sale amount when there was no tax.
  std::string valor = r.Texto(kCampoValor);
  buf.IncluiLinhaImpressao(Formata("     VALOR VENDA  :  %15s", Valor(valor).c_str()));
  if (EhCancelamento(c) && !d.taxaVendaCancelada.empty()) {
    buf.IncluiLinhaImpressao(
        Formata("     VALOR TAXA :  %15s", Valor(d.taxaVendaCancelada).c_str()));
    valor = SomaTextos(valor, d.taxaVendaCancelada);
  }
  buf.IncluiLinhaImpressao(Formata("     VALOR FINAL  :  %15s", Valor(valor).c_str()));
  buf.IncluiLinhaImpressao("");
  buf.IncluiLinhaImpressao("A TRANSACAO INDICADA NESTE DOCUMENTO");
  buf.IncluiLinhaImpressao("FICA CANCELADA.");
  buf.IncluiLinhaImpressao("");
  buf.IncluiLinhaImpressao("                TRANSACAO JA CANCELADA");
  buf.IncluiLinhaImpressao("");
  buf.IncluiLinhaImpressao("                               (Zelto)");
}

ItensRecibo MontaItensRecibo(const DadosRecibo& d, const ConfiguracaoRecibo& conf,
                             TipoRecibo tipo, std::string_view campo62, std::string_view mmdd) {
  ItensRecibo itens;
  const RegistroLog& r = *d.registro;
  BufferImpressao buf;
  // Tried for both kinds of answer, before anything else is written, so that the host's lines come
  // first in the buffer.
  const bool hostUsado = MontaTicketHost(buf, d, conf, campo62);
  // For a 0410 the full receipt follows whether or not the host's was used; for a 0210 the
  // module's own receipts only stand in for a host receipt that was refused.
  if (tipo == TipoRecibo::kCancelamento0410) {
    MontaTicketCompleto(buf, d, conf);
  } else if (!hostUsado) {
    if (conf.habilitaTicketReduzido == 1) {
      MontaTicketReduzido(buf, d, conf);
      buf.IncluiSeparadorTicket();
    }
    MontaTicketCompleto(buf, d, conf);
  }
  itens.impressao.assign(buf.Itens().begin(), buf.Itens().end());
  // The summary items are built from the record itself and do not depend on which receipt was
  // printed.
  itens.servicoU = MontaServicoU(r, conf.empresaCarregada && conf.enviaServicoU,
                                 d.codigoProcessamentoVendaCancelada, conf.numeroModulo);
  itens.servicoZ = MontaServicoZ(r, mmdd, conf.numeroModulo);
  return itens;
}
