/*
 * Turns the terminal's NUL-separated fields into the values the host request needs, with one path
 * for sales and one for cancellations. A handler is chosen by function code, checks its fields in
 * order and returns at the first error, so the output values may be partly filled when the result
 * is not 0. Cancellations search the log for the original sale, compare it with the request and
 * copy its data into the new record and the cancellation block. A cancellation found to be done
 * already gets its reply built here. Amounts stay texts throughout, and the arithmetic goes
 * through ValorNumerico.
 */
#include "hipercard_module/host/dados_pedido_host.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <optional>

#include "basico/os2/tempo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/mensagens_host.h"
#include "hipercard_module/host/recibos_empresa.h"
#include "hipercard_module/host/validade_cartao.h"
#include "hipercard_module/iso8583/codec_iso.h"
#include "hipercard_module/terminal/campos_pedido.h"
#include "txlog/leitor_log.h"
#include "wire/cabecalho_pdv.h"

namespace {

constexpr char kEot = 0x04;
// Measured on track 2 before a leading ';' is dropped, so the ';' counts towards the 40.
constexpr size_t kMaxDadosCartao = 40;
constexpr size_t kMaxValor = 12;
constexpr size_t kMaxCartao = 19;
constexpr size_t kMaxTaxaParcelada = 9;
constexpr size_t kMaxNomeTrilha = 40;
constexpr size_t kTamMaxResposta = 1500;  // the module's reply buffer
// Text of the 'H' item alone; its length byte and type letter add two more.
constexpr size_t kTamBlocoH = 85;
constexpr std::string_view kTextoCancelamentoOk = "CANCELAMENTO OK ";

constexpr int kErroPlano = 2;
constexpr int kErroInconsistente = 5;
constexpr int kErroDoc = 9;
constexpr int kErroDados = 10;
constexpr int kErroTransacao = 32;
constexpr int kErroValor = 34;

using Dados = std::span<const uint8_t>;

std::optional<std::string_view> Campo(Dados dados, size_t n) { return CampoDados(dados, n); }

// Data offset where field `n` starts (the end of the data when there is no such field).
size_t PosicaoCampo(Dados dados, size_t n) {
  const auto c = CampoDados(dados, n);
  // A field without a data pointer has no position to subtract from, so it counts as the end of
  // the data.
  if (!c || c->data() == nullptr) return dados.size();
  return static_cast<size_t>(reinterpret_cast<const uint8_t*>(c->data()) - dados.data());
}

// An empty text passes, so an empty fee or instalment field is accepted and later counts as 0.
// Callers that need a value test for emptiness themselves.
bool Digitos(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Amounts, instalments, fees, typed card numbers and expiries are digits: anything else
// would be read up to its first non-digit by the amount arithmetic and reach the host as
// another value than the one logged.
bool Numericos(std::initializer_list<std::string_view> campos) {
  return std::all_of(campos.begin(), campos.end(), Digitos);
}

// MMYY as typed -> YYMM; other lengths as they are (the expiry check refuses them).
std::string AnoMes(std::string_view mmaa) {
  // "0527" (May 2027) becomes "2705".
  if (mmaa.size() != 4) return std::string(mmaa);
  return std::string(mmaa.substr(2, 2)) + std::string(mmaa.substr(0, 2));
}

// Empty, "0" and "1" all mean a single payment; "03" gives 003010.
std::string ProcessamentoPorParcelas(std::string_view parcelas) {
  return ValorNumerico(parcelas) > 1 ? "003010" : "003000";
}

// The card field of a read card: track 2 [EOT track 1]. Track 2 (without a leading ';')
// becomes the card data; the cardholder name of track 1 becomes NomePortador, cut to
// what the pending entry keeps.
int LeDadosCartao(ContextoModulo& ctx, std::string_view campo, std::string& dadosCartao) {
  std::string trilha2;
  std::string_view trilha1;
  // The track 1 view points into the request field, not into the local copy of track 2, so it
  // stays valid after that copy is moved away.
  LeSubcampo(campo, trilha2, &trilha1);
  if (trilha2.size() > kMaxDadosCartao) return kErroDados;
  if (!trilha2.empty() && trilha2[0] == ';') trilha2.erase(0, 1);
  dadosCartao = std::move(trilha2);
  const std::string nome = ExtraiNomePortador(trilha1);
  // Without a usable name the context keeps the value it had.
  if (!nome.empty()) ctx.nomePortador = nome.substr(0, kMaxNomePortador);
  return 0;
}

// `AjustaValorTaxa`: with a "TRAT:2" field and a fee, the fee must stay below the amount,
// which then no longer includes it.
int AjustaValorTaxa(Dados dados, size_t posTags, std::string& valor, std::string_view taxa) {
  // Amount "10500" with fee "500" becomes "10000"; a fee equal to the amount is already refused.
  // Without the tag, or with a zero fee, the amount text is left exactly as it came.
  if (!ProcuraCampoTag(dados, "TRAT:2", posTags)) return 0;
  const uint64_t t = ValorNumerico(taxa);
  if (t == 0) return 0;
  if (t >= ValorNumerico(valor)) return kErroValor;
  valor = SubtraiValores(valor, taxa);
  return 0;
}

// ---- Sales -------------------------------------------------------------------------------

int VendaCartao(ContextoModulo& ctx, Dados dados, ValoresPedidoHost& v, size_t& posTags) {
  const auto valor = Campo(dados, 0), cartao = Campo(dados, 1), parcelas = Campo(dados, 2),
             taxa = Campo(dados, 3);
  // Presence and length come before the digit test, so a field that is both too long and not
  // numeric gives error 10, not 5.
  if (!valor || valor->empty() || valor->size() > kMaxValor) return kErroDados;
  if (!cartao || !parcelas || !taxa) return kErroDados;
  if (!Numericos({*valor, *parcelas, *taxa})) return kErroInconsistente;
  if (const int rc = LeDadosCartao(ctx, *cartao, v.dadosCartao); rc != 0) return rc;
  v.valor = *valor;
  v.parcelas = *parcelas;
  v.taxa = *taxa;
  v.cartaoDigitado = false;
  v.modoEntrada = "021";
  v.codigoTransacao = '0';
  v.codigoProcessamento = ProcessamentoPorParcelas(v.parcelas);
  // Tagged fields are looked for only after the four fixed ones, so card data cannot be taken for
  // a tag.
  posTags = PosicaoCampo(dados, 4);
  return 0;
}

// Unlike a read card, the number comes first and must be 1 to 19 digits. The expiry's length is
// not tested here; AnoMes passes odd lengths through unchanged.
int VendaDigitada(Dados dados, ValoresPedidoHost& v, size_t& posTags) {
  const auto cartao = Campo(dados, 0), valor = Campo(dados, 1), validade = Campo(dados, 2),
             parcelas = Campo(dados, 3), taxa = Campo(dados, 4);
  if (!cartao || cartao->empty() || cartao->size() > kMaxCartao) return kErroDados;
  if (!valor || valor->empty() || valor->size() > kMaxValor) return kErroDados;
  if (!validade || !parcelas || !taxa) return kErroDados;
  if (!Numericos({*cartao, *valor, *validade, *parcelas, *taxa})) return kErroInconsistente;
  v.dadosCartao = *cartao;
  v.valor = *valor;
  v.validade = AnoMes(*validade);
  v.parcelas = *parcelas;
  v.taxa = *taxa;
  v.cartaoDigitado = true;
  v.modoEntrada = "011";
  v.codigoTransacao = '2';
  v.codigoProcessamento = ProcessamentoPorParcelas(v.parcelas);
  posTags = PosicaoCampo(dados, 4);
  return 0;
}

// Fields are taken with a running index because entry type '9' puts an extra one after the first:
// the plan is field 1 for types '1' and '2' but field 2 for '9'. Each read must therefore advance
// the index, even when its value is not used.
int VendaParcelada(ContextoModulo& ctx, Dados dados, ValoresPedidoHost& v, size_t& posTags) {
  size_t i = 0;
  const auto entrada = Campo(dados, i++);
  if (!entrada || entrada->size() != 1) return kErroDados;
  const char tipoEntrada = (*entrada)[0];
  if (tipoEntrada != '1' && tipoEntrada != '2' && tipoEntrada != '9') return kErroDados;
  v.cartaoDigitado = tipoEntrada != '1';
  v.modoEntrada = v.cartaoDigitado ? "011" : "021";
  // Goes into the record before the remaining fields are checked, so it is there even when one of
  // them is refused.
  ctx.registro.CopiaTexto(kCampoModoEntrada, v.modoEntrada);

  if (tipoEntrada == '9') {
    const auto aux = Campo(dados, i++);
    if (!aux || aux->size() != 10) return kErroDados;
    v.auxiliar = *aux;
  }
  const auto plano = Campo(dados, i++);
  if (!plano || plano->size() != 1) return kErroDados;
  const char tipoPlano = (*plano)[0];
  if (tipoPlano < '1' || tipoPlano > '4') return kErroPlano;

  const auto cartao = Campo(dados, i++);
  if (!cartao) return kErroDados;
  if (const int rc = LeDadosCartao(ctx, *cartao, v.dadosCartao); rc != 0) return rc;

  const auto valor = Campo(dados, i++);
  if (!valor || valor->size() > kMaxValor) return kErroDados;
  // An empty amount is allowed in this layout only and is carried on as zero.
  v.valor = valor->empty() ? std::string("0") : std::string(*valor);
  const auto parcelas = Campo(dados, i++);
  if (!parcelas || parcelas->empty() || parcelas->size() > 2) return kErroDados;
  v.parcelas = *parcelas;
  const auto taxa = Campo(dados, i++);
  if (!taxa || taxa->size() > kMaxTaxaParcelada) return kErroDados;
  if (!Numericos({*valor, *parcelas, *taxa})) return kErroInconsistente;
  // Only typed cards are held to digits, since track 2 also carries a separator such as '='.
  if (v.cartaoDigitado && !Digitos(v.dadosCartao)) return kErroInconsistente;
  v.taxa = *taxa;

  const auto validade = Campo(dados, i++);
  // Card data of 20 or more characters is accepted without a separate expiry. The field still
  // occupies its place, which is why it was read before this test.
  if (v.dadosCartao.size() < 20) {
    if (!validade || validade->size() != 4) return kErroDados;
    if (!Digitos(*validade)) return kErroInconsistente;
    v.validade = AnoMes(*validade);
  }
  i += 2;  // two fields that are passed over
  // For entry types '1' and '2' the tags start at field 9, for '9' at field 10.
  posTags = PosicaoCampo(dados, i);

  // The instalment count is tested first: one payment gives 003000 whatever the plan. Six
  // instalments give 003020 under plan '1' or '3', and 003010 under '2' or '4'.
  if (ValorNumerico(v.parcelas) <= 1)
    v.codigoProcessamento = "003000";
  else if (tipoPlano == '1' || tipoPlano == '3')
    v.codigoProcessamento = "003020";
  else
    v.codigoProcessamento = "003010";
  // Depends on the processing code just set: a typed card with 003020 gives '9', a read card with
  // 003010 gives '0'.
  if (v.codigoProcessamento == "003020")
    v.codigoTransacao = v.cartaoDigitado ? '9' : '8';
  else
    v.codigoTransacao = v.cartaoDigitado ? '2' : '0';
  return 0;
}

// ---- Cancellations -----------------------------------------------------------------------

// Right-aligned in nine '0' (longer texts as they are), as documents are compared.
std::string AlinhaDocumento(std::string_view s) {
  // "1234" becomes "000001234", so references that differ only in leading zeros compare equal up
  // to nine characters.
  if (s.size() >= 9) return std::string(s);
  return std::string(9 - s.size(), '0') + std::string(s);
}

// The day before MMDD: day 0 is the last day of the month before (February 29 in years
// divisible by 4), month 0 is December.
std::string DiaAnterior(std::string_view mmdd, int ano) {
  // Needs four digits, which both cancellation paths check beforehand. "0301" in 2024 gives
  // "0229", and "0101" gives "1231".
  int mes = (mmdd[0] - '0') * 10 + (mmdd[1] - '0');
  int dia = (mmdd[2] - '0') * 10 + (mmdd[3] - '0') - 1;
  if (dia <= 0) {
    if (--mes <= 0) {
      mes = 12;
      --ano;
    }
    static constexpr int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The remainder keeps the index inside the table even for a month above 12, since the
    // request's month is checked only for being digits.
    dia = (mes == 2 && ano % 4 == 0) ? 29 : kDias[(mes - 1) % 12];
  }
  char s[8];
  std::snprintf(s, sizeof s, "%02d%02d", mes % 100, dia % 100);
  return s;
}

// Used only to decide the length of February; the fallback 2000 is divisible by 4 and so gives 29
// days.
int AnoCorrente() {
  std::tm t{};
  return HoraLocalAgora(t) ? t.tm_year + 1900 : 2000;
}

// `ProcuraVendaNoLog`: newest record first, the first of this network whose host
// reference equals `referencia` (both right-aligned in nine '0').
bool ProcuraVendaNoLog(ContextoModulo& ctx, std::string_view empresa, std::string_view referencia,
                       std::string_view mmdd, RegistroLog& venda) {
  LeituraLog leitura;
  if (AbreLeituraLog(ctx.log, leitura, empresa, mmdd, DirecaoLeitura::Tras) != 0) return false;
  const std::string procurada = AlinhaDocumento(referencia);
  // The caller's record doubles as the read buffer, so on a match it already holds the sale.
  while (LeProximoRegistroLog(ctx.log, leitura, venda) == 0)
    if (venda.Rede() == kRedeHipercard && AlinhaDocumento(venda.Texto(kCampoNsuHost)) == procurada)
      return true;
  // Otherwise the last record read, which did not match, would be left looking like a found sale.
  venda.Limpa();
  return false;
}

// `ProcuraVendaCancelada`: the day given, then the day before.
bool ProcuraVendaCancelada(ContextoModulo& ctx, std::string_view empresa,
                           std::string_view referencia, std::string_view mmdd,
                           RegistroLog& venda) {
  // The second search runs only when the first finds nothing. CancelamentoVenda still requires the
  // found sale's transaction date to be the day asked for, so this reaches a sale logged under the
  // day before but dated the given day.
  return ProcuraVendaNoLog(ctx, empresa, referencia, mmdd, venda) ||
         ProcuraVendaNoLog(ctx, empresa, referencia, DiaAnterior(mmdd, AnoCorrente()), venda);
}

// The sale's data the new record and the 0410 answer need.
void CopiaVenda(ContextoModulo& ctx, const RegistroLog& venda, std::string_view mmddVenda) {
  RegistroLog& r = ctx.registro;
  r.DefineTexto(kCampoDocumentoCancelado, venda.Texto(kCampoNsuHost));
  r.DefineTexto(kCampoCodigoAutorizacao, venda.Texto(kCampoCodigoAutorizacao));
  r.DefineTexto(kCampoParcelas, venda.Texto(kCampoParcelas));
  r.DefineTexto(kCampoDataLancamento, venda.Texto(kCampoDataLancamento));
  r.DefineTexto(kCampoValidade, venda.Texto(kCampoValidade));
  r.DefineTexto(kCampoTaxaServico, venda.Texto(kCampoTaxaServico));

  auto grava = [&](CampoLog c, std::string_view texto) {
    // One byte of the width is kept for the NUL: the 7-byte NSU field takes at most six
    // characters, and longer texts are cut.
    const size_t n = std::min<size_t>(texto.size(), c.largura - 1u);
    std::fill_n(ctx.blocoCancelamento.begin() + c.offset, c.largura, uint8_t{0});
    std::copy_n(texto.begin(), n, ctx.blocoCancelamento.begin() + c.offset);
  };
  // Clears the whole block first, so nothing of an earlier cancellation stays in the bytes outside
  // the four fields.
  ctx.blocoCancelamento.fill(0);
  grava(kBlocoCancTaxa, venda.Texto(kCampoTaxaServico));
  grava(kBlocoCancCodigoProcessamento, venda.Texto(kCampoCodigoProcessamento));
  grava(kBlocoCancMmdd, mmddVenda);
  grava(kBlocoCancNsu, venda.Texto(kCampoNsu));
}

// Empty when the request's header cannot be opened.
std::string EmpresaDoPedido(const ContextoModulo& ctx) {
  CabecalhoPdvLeitura cab;
  if (CabecalhoPdvLeitura::Abre(ctx.Pedido(), cab) != kMsgOk) return {};
  return std::string(cab.textoEmpresa());
}

// Falls back to 1 January when the local time is not available; the month is counted from 0 in the
// time structure.
std::string DdmmHoje() {
  std::tm t{};
  if (!HoraLocalAgora(t)) return "0101";
  char s[8];
  std::snprintf(s, sizeof s, "%02d%02d", t.tm_mday % 100, (t.tm_mon + 1) % 100);
  return s;
}

// Function codes 54 and 55.
int CancelamentoVenda(ContextoModulo& ctx, uint8_t funcao, Dados dados, ValoresPedidoHost& v) {
  const auto campoCartao = Campo(dados, 0), valor = Campo(dados, 1), documento = Campo(dados, 2);
  if (!campoCartao || !valor || !documento) return kErroDados;
  if (!Digitos(*valor)) return kErroInconsistente;
  const bool lido = funcao == 54;
  std::string cartao;
  if (lido) {
    if (const int rc = LeDadosCartao(ctx, *campoCartao, v.dadosCartao); rc != 0) return rc;
    const size_t igual = v.dadosCartao.find('=');
    // Without a '=' the whole card data is taken as the number, and the expiry check below is
    // skipped.
    cartao = v.dadosCartao.substr(0, igual);
    if (cartao.size() > kMaxCartao) return kErroDados;
    if (!Digitos(cartao)) return kErroInconsistente;
    if (igual != std::string::npos &&
        !ValidaValidadeCartao(v.dadosCartao, std::string_view(v.dadosCartao).substr(igual + 1, 4)))
      return kMontaMsgCartaoVencido;
    v.modoEntrada = "021";
    v.codigoTransacao = '6';
  } else {
    cartao = *campoCartao;
    if (!Digitos(cartao)) return kErroInconsistente;
    v.dadosCartao = cartao;
    // A typed number enters the record at once; a read one only at the end, after the sale has
    // matched and no earlier cancellation was found.
    ctx.registro.DefineTexto(kCampoCartao, cartao);
    v.modoEntrada = "011";
    v.codigoTransacao = '7';
  }

  // The sale's host reference [EOT DDMM]; without a date, today.
  std::string referencia;
  std::string_view resto;
  LeSubcampo(*documento, referencia, &resto);
  const std::string ddmm = resto.empty() ? DdmmHoje() : std::string(resto);
  if (ddmm.size() != 4 || !Digitos(ddmm)) return kErroDados;
  // The terminal sends day first, the log is keyed month first: "2512" becomes "1225".
  const std::string mmdd = ddmm.substr(2, 2) + ddmm.substr(0, 2);
  const size_t posTags = PosicaoCampo(dados, 2);

  const std::string empresa = EmpresaDoPedido(ctx);
  // The search writes straight into the result, so the later elements see the same record that is
  // checked here.
  RegistroLog& venda = v.venda;
  if (!ProcuraVendaCancelada(ctx, empresa, referencia, mmdd, venda)) return kErroDoc;
  v.temVenda = true;

  std::string valorPedido(*valor);
  const std::string taxaVenda = venda.Texto(kCampoTaxaServico);
  // The request's amount may include the fee, so the logged sale's fee is taken off before
  // comparing: 10500 with a fee of 500 and the tag must match a logged 10000.
  if (const int rc = AjustaValorTaxa(dados, posTags, valorPedido, taxaVenda); rc != 0) return rc;
  // Amounts are compared as numbers, so leading zeros do not matter; card numbers must be the same
  // text.
  if (ValorNumerico(valorPedido) != ValorNumerico(venda.Texto(kCampoValor)) ||
      cartao != venda.Texto(kCampoCartao))
    return kErroDados;

  const uint8_t codigo = venda.Byte(kCampoCodigoFuncao);
  // '6', '7' and ':' are the codes this code gives to cancellations, so a cancellation cannot
  // itself be cancelled. A '?' record can be cancelled with a typed card but not with a read one.
  if (codigo < '0' || codigo > '?' || codigo == '6' || codigo == '7' || codigo == ':' ||
      (lido && codigo == '?'))
    return kErroTransacao;
  if (venda.Texto(kCampoDataTransacao) != mmdd) return kErroDoc;

  CopiaVenda(ctx, venda, venda.Texto(kCampoDataTransacao));
  v.taxa = taxaVenda;
  v.valor = valorPedido;
  v.cartao = cartao;

  RegistroLog anterior;
  // Searched only after the request has matched the sale, so a mismatched request gets its error
  // and not the earlier cancellation's receipt.
  if (ProcuraCancelamentoEfetuado(ctx.log, empresa, cartao, valorPedido, referencia, ddmm,
                                  anterior) == 1) {
    MontaRespostaCancelamentoFeito(ctx, anterior, ReciboCancelamentoFeitoEmpresa(ctx, anterior));
    return kMontaMsgRespostaPronta;
  }
  if (lido) ctx.registro.DefineTexto(kCampoCartao, cartao);
  return 0;
}

// Function code 58: MMDD, NSU and network of the sale in one field.
int CancelamentoNsu(ContextoModulo& ctx, Dados dados, ValoresPedidoHost& v) {
  const auto campo = Campo(dados, 0);
  if (!campo || campo->size() != 12 || !Digitos(*campo)) return kErroDados;
  std::string mmdd(campo->substr(0, 4));
  // "122500123401" splits into day 1225, NSU 001234 and network 01.
  const std::string nsu(campo->substr(4, 6));
  const int rede = ((*campo)[10] - '0') * 10 + ((*campo)[11] - '0');

  const std::string empresa = EmpresaDoPedido(ctx);
  RegistroLog& venda = v.venda;
  auto le = [&](const std::string& dia) {
    // A successful read is not enough: the record must also carry the NSU asked for.
    return LeRegistroLog(ctx.log, empresa, venda, nsu, dia) == 0 && venda.Texto(kCampoNsu) == nsu;
  };
  if (!le(mmdd)) {
    // The changed day is kept, because CopiaVenda stores the day the sale was actually found
    // under.
    mmdd = DiaAnterior(mmdd, AnoCorrente());
    if (!le(mmdd)) return kErroDoc;
  }
  if (venda.Rede() != rede || venda.Texto(kCampoEmpresa) != empresa) return kErroDoc;
  v.temVenda = true;

  ctx.registro.DefineTexto(kCampoCartao, venda.Texto(kCampoCartao));
  CopiaVenda(ctx, venda, mmdd);
  v.cartao = venda.Texto(kCampoCartao);
  // This request brings no card data; the number comes from the logged sale.
  v.dadosCartao.clear();
  v.valor = venda.Texto(kCampoValor);
  v.taxa = venda.Texto(kCampoTaxaServico);
  v.modoEntrada = "011";
  v.codigoTransacao = ':';
  return 0;
}

// Writes `texto` into `destino` at `pos`, at most `largura` characters, right-aligned in
// '0' when `direita`.
void Poe(std::array<uint8_t, kTamBlocoH>& destino, size_t pos, size_t largura,
         std::string_view texto, bool direita = false) {
  // Too long a text loses its left end when right-aligned, so the low digits survive, and its
  // right end otherwise.
  if (texto.size() > largura)
    texto = direita ? texto.substr(texto.size() - largura) : texto.substr(0, largura);
  // Padding is not written here: the caller must have filled the block with '0'. "1234"
  // right-aligned in nine places at 12 starts at 17. Position plus width must stay within the
  // block.
  const size_t inicio = direita ? pos + largura - texto.size() : pos;
  std::copy(texto.begin(), texto.end(), destino.begin() + inicio);
}

}  // namespace

// ---- Public routines -----------------------------------------------------------------------

uint64_t ValorNumerico(std::string_view texto) {
  uint64_t v = 0;
  for (char c : texto) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Tested after every digit, so the value is below 10^13 before each multiplication and cannot
    // overflow. Leading zeros do not count towards the limit, and "12a5" reads as 12.
    if (v >= kValorSaturado) return kValorSaturado;
  }
  return v;
}

std::string TextoValor(uint64_t valor) { return std::to_string(valor); }

// Two saturated operands give 2 x 10^13, still far inside 64 bits.
std::string SomaValores(std::string_view a, std::string_view b) {
  return TextoValor(ValorNumerico(a) + ValorNumerico(b));
}

std::string SubtraiValores(std::string_view a, std::string_view b) {
  const uint64_t x = ValorNumerico(a), y = ValorNumerico(b);
  // Compared first because an unsigned difference below zero would wrap to a huge amount.
  return TextoValor(y > x ? 0 : x - y);
}

// EOT "123" EOT "2512" gives "123" and the rest "2512"; any further EOT stays in the rest. The
// rest is a view into the input and lives only as long as that does.
bool LeSubcampo(std::string_view texto, std::string& destino, std::string_view* resto) {
  if (!texto.empty() && texto[0] == kEot) texto.remove_prefix(1);
  const size_t eot = texto.find(kEot);
  destino.assign(texto.substr(0, eot));
  if (resto != nullptr)
    *resto = eot == std::string_view::npos ? std::string_view() : texto.substr(eot + 1);
  return !destino.empty();
}

std::string ExtraiNomePortador(std::string_view trilha1) {
  const size_t primeiro = trilha1.find('^');
  if (primeiro == std::string_view::npos) return {};
  const size_t segundo = trilha1.find('^', primeiro + 1);
  // Exactly 40 characters between the marks are still accepted.
  if (segundo == std::string_view::npos || segundo - primeiro - 1 > kMaxNomeTrilha) return {};
  return std::string(trilha1.substr(primeiro + 1, segundo - primeiro - 1));
}

int TrataDadosVenda(ContextoModulo& ctx, uint8_t funcao, Dados dados, ValoresPedidoHost& v) {
  size_t posTags = dados.size();
  int rc;
  switch (funcao) {
    case 48: rc = VendaCartao(ctx, dados, v, posTags); break;
    case 50: rc = VendaDigitada(dados, v, posTags); break;
    case 56: rc = VendaParcelada(ctx, dados, v, posTags); break;
    default: return kErroPlano;  // no sale of this function code: undefined
  }
  if (rc != 0) return rc;

  if (const auto cseg = ProcuraCampoTag(dados, "CSEG:", posTags))
    v.codigoSeguranca = std::string(cseg->substr(0, 3));
  // A single payment without a fee ends here. Three instalments without a fee go on and get the
  // secondary bitmap, though there is no fee to subtract.
  if (ValorNumerico(v.taxa) == 0 && ValorNumerico(v.parcelas) <= 1) {
    v.bitmapSecundario = false;
    return 0;
  }
  if (const int r = AjustaValorTaxa(dados, posTags, v.valor, v.taxa); r != 0) return r;
  v.bitmapSecundario = true;
  return 0;
}

// 54 and 55 share one routine because they differ only in how the card arrives; 58 finds the sale
// by its log key instead.
int TrataDadosCancelamento(ContextoModulo& ctx, uint8_t funcao, Dados dados, ValoresPedidoHost& v) {
  switch (funcao) {
    case 54:
    case 55: return CancelamentoVenda(ctx, funcao, dados, v);
    case 58: return CancelamentoNsu(ctx, dados, v);
    default: return kErroPlano;
  }
}

void MontaRespostaCancelamentoFeito(ContextoModulo& ctx, const RegistroLog& cancelamento,
                                    std::span<const uint8_t> itensRecibo) {
  std::vector<uint8_t>& r = ctx.resposta;
  r.assign(kTamCabecalhoPdv, 0);
  // Copies no more than was received; the rest of a short header stays zero.
  std::copy_n(ctx.pedido.begin(), std::min<size_t>(ctx.tamPedido, kTamCabecalhoPdv), r.begin());
  r[kPosClasse] = 0;

  // The length byte counts the type letter plus the text: 16 characters give 17.
  r.push_back(static_cast<uint8_t>(kTextoCancelamentoOk.size() + 1));
  r.push_back('D');
  r.insert(r.end(), kTextoCancelamentoOk.begin(), kTextoCancelamentoOk.end());

  // Whole receipt items, as many as leave room for the 'H' item.
  const size_t limite = kTamMaxResposta - (kTamBlocoH + 2);
  // The limit is 1500 - 87 = 1413 bytes, because the 'H' item must always fit. The first item that
  // does not fit ends the loop, so the receipt is cut at its tail and never has a gap in the
  // middle.
  for (size_t pos = 0; pos < itensRecibo.size();) {
    const size_t tam = size_t{1} + itensRecibo[pos];
    // A zero length, or a length running past the end of the items, also stops the copy; the
    // second test keeps the insert inside the source.
    if (itensRecibo[pos] == 0 || tam > itensRecibo.size() - pos || r.size() + tam > limite) break;
    r.insert(r.end(), itensRecibo.begin() + pos, itensRecibo.begin() + pos + tam);
    pos += tam;
  }

  std::array<uint8_t, kTamBlocoH> h;
  // Positions no field covers (0-1, 36-41 and 51-60) stay '0', as does the tail of a left-aligned
  // text shorter than its field.
  h.fill('0');
  Poe(h, 2, 4, cancelamento.Texto(kCampoDataTransacao));
  Poe(h, 6, 6, cancelamento.Texto(kCampoHoraTransacao));
  Poe(h, 12, 9, cancelamento.Texto(kCampoNsuHost), true);
  Poe(h, 21, 15, cancelamento.Texto(kCampoEstabelecimento));
  Poe(h, 42, 9, cancelamento.Texto(kCampoDocumentoCancelado), true);
  // Padded with blanks to the full 16 so that none of the '0' filling shows after the name.
  Poe(h, 61, 16, "HIPERCARD       ");
  Poe(h, 77, 6, cancelamento.Texto(kCampoNsu));
  char modulo[8];
  std::snprintf(modulo, sizeof modulo, "%02i", static_cast<int>(kNumeroModulo));
  Poe(h, 83, 2, modulo);
  r.push_back(static_cast<uint8_t>(kTamBlocoH + 1));
  r.push_back('H');
  r.insert(r.end(), h.begin(), h.end());

  // Has to come last, since it is the size of everything after the header.
  wire::GravaU16(r, kPosTamDados, static_cast<uint16_t>(r.size() - kTamCabecalhoPdv));
}
