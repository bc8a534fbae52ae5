/*
 * Builds ISO 8583 messages for the host by walking lists of elements. A definition found by
 * function code or message type names the elements, Monta marks each in turn, and Valor writes or
 * drops it from the request, a logged record or a received 0600. Sales and cancellations also copy
 * values into ctx.registro, and later elements read what earlier ones stored, so the list order
 * matters beyond the wire layout. Requests leave their number and time elements as zeros with the
 * offsets noted; GravaLogPedidoHost then has the log writer fill them in.
 */
#include "hipercard_module/host/mensagens_host.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>

#include "basico/audit.h"
#include "basico/console.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/validade_cartao.h"
#include "hipercard_module/iso8583/codec_iso.h"
#include "hipercard_module/iso8583/dicionario_iso.h"
#include "hipercard_module/terminal/campos_pedido.h"
#include "txlog/registro_log.h"
#include "wire/cabecalho_pdv.h"

namespace {

// What a definition builds; the value of each element depends on it.
enum class TipoMsg { SignOn, Venda, Cancelamento, Desfazimento, Consulta, Confirmacao };

// Monta hands the request data only to elements with dadosPedido set and an empty span to the
// others. Within Valor, only elements 1 and 2 take that data; the rest use the values parsed from
// it.
struct CampoDefinicao {
  uint8_t campo;
  bool dadosPedido;  // the element's value is read from the terminal's request data
};

struct DefinicaoMsgIso {
  uint8_t codigoFuncao;  // 0: selected by MTI
  std::string_view mti;
  // Starting value of valores.codigoProcessamento. Left empty where element 3 comes from a logged
  // record or is not in the list.
  std::string_view codigoProcessamento;
  TipoMsg tipo;
  std::span<const CampoDefinicao> campos;  // at most 32, in message order
};

constexpr CampoDefinicao kCampos0800[] = {{1, false},  {7, false},  {11, false}, {42, false},
                                          {48, false}, {60, false}, {70, false}};
// Element 1 comes first because its handler parses the whole request; each later element of a sale
// reads the parsed values.
constexpr CampoDefinicao kCampos0200Cartao[] = {
    {1, true},   {3, false},  {4, false},  {7, false},  {11, false}, {12, false},
    {13, false}, {22, false}, {32, false}, {35, false}, {41, false}, {42, false},
    {48, false}, {49, false}, {53, false}, {61, false}, {67, false}, {82, false}};
constexpr CampoDefinicao kCampos0200Digitada[] = {
    {1, true},   {2, false},  {3, false},  {4, false},  {7, false},  {11, false}, {12, false},
    {13, false}, {14, false}, {22, false}, {32, false}, {41, false}, {42, false}, {48, false},
    {49, false}, {53, false}, {61, false}, {67, false}, {82, false}};
// Holds both the typed-card elements (2 and 14) and the track element (35). The cartaoDigitado
// flag decides at build time which set stays, so a message carries one or the other.
constexpr CampoDefinicao kCampos0200Parcelada[] = {
    {1, true},   {2, false},  {3, false},  {4, false},  {7, false},  {11, false}, {12, false},
    {13, false}, {14, false}, {22, false}, {32, false}, {35, false}, {41, false}, {42, false},
    {48, false}, {49, false}, {53, false}, {61, false}, {67, false}, {82, false}};
// Here element 2 parses the request and loads the original sale, so it must stay ahead of elements
// 3, 4, 14, 38, 90 and 125. Element 32 must also stay ahead of 90, which reads the code that 32
// stores.
constexpr CampoDefinicao kCampos0400[] = {
    {1, false},  {2, true},   {3, false},  {4, false},  {7, false},  {11, false}, {13, false},
    {14, false}, {22, false}, {32, false}, {38, false}, {39, false}, {41, false}, {42, false},
    {48, false}, {49, false}, {61, false}, {82, false}, {90, false}, {125, false}};
// Elements 2 and 35 are alternatives: the logged function code tells which of them carries the
// card.
constexpr CampoDefinicao kCampos0420[] = {
    {1, false},  {2, false},  {3, false},  {4, false},  {7, false},  {11, false}, {13, false},
    {14, false}, {22, false}, {32, false}, {35, false}, {38, false}, {39, false}, {41, false},
    {42, false}, {48, false}, {49, false}, {61, false}, {82, false}, {90, false}};
constexpr CampoDefinicao kCampos0610[] = {{1, false},  {3, false},   {7, false},  {11, false},
                                          {12, false}, {13, false},  {32, false}, {39, false},
                                          {41, false}, {42, false},  {48, false}, {125, false},
                                          {127, false}};
constexpr CampoDefinicao kCampos0202[] = {{1, false},  {3, false},  {4, false},  {7, false},
                                          {11, false}, {22, false}, {32, false}, {39, false},
                                          {41, false}, {42, false}, {48, false}, {49, false},
                                          {82, false}, {127, false}};

// `TabDefinicoesMsg`, searched in this order.
constexpr DefinicaoMsgIso TabDefinicoesMsg[] = {
    {0, "0800", "", TipoMsg::SignOn, kCampos0800},
    {48, "0200", "003000", TipoMsg::Venda, kCampos0200Cartao},
    {50, "0200", "003000", TipoMsg::Venda, kCampos0200Digitada},
    {56, "0200", "003020", TipoMsg::Venda, kCampos0200Parcelada},
    {54, "0400", "200030", TipoMsg::Cancelamento, kCampos0400},
    {55, "0400", "200030", TipoMsg::Cancelamento, kCampos0400},
    {0, "0420", "", TipoMsg::Desfazimento, kCampos0420},
    {0, "0610", "", TipoMsg::Consulta, kCampos0610},
    {58, "0400", "200030", TipoMsg::Cancelamento, kCampos0400},
};

// `DefinicaoConfirmacao`.
constexpr DefinicaoMsgIso DefinicaoConfirmacao = {0, "0202", "", TipoMsg::Confirmacao,
                                                  kCampos0202};

// Checks the lists of 20 elements, the longest length in use. A list that grows beyond them has to
// be added here to be checked.
static_assert(std::size(kCampos0200Parcelada) <= 32 && std::size(kCampos0400) <= 32);

// One build: the message under construction and what its values come from.
struct Construcao {
  ContextoModulo& ctx;
  const FontesMsgHost& fontes;
  const DefinicaoMsgIso& def;
  uint8_t funcao;  // the request's function code (sales and cancellations)
  MensagemIso iso;
  ValoresPedidoHost valores;
  MensagemHost& saida;

  // Dereferences without a test, so it may be used only for the types whose record FontesCompletas
  // has checked or whose wrapper takes a reference.
  const RegistroLog& Registro() const { return *fontes.registro; }
};

// The codec's formatter counts elements from 0, hence campo - 1: element 39 goes in as index 38.
int Escreve(Construcao& c, int campo, std::string_view valor) {
  return FormataCampoIso(c.iso, valor, static_cast<size_t>(campo - 1));
}

// Monta marks an element before asking for its value, so dropping one means taking the mark back.
// It returns 0 because an absent optional element is a success, not an error.
int Remove(Construcao& c, int campo) {
  c.iso.DesmarcaCampo(campo);
  return 0;
}

// Zeros whose place the log writer stamps later.
int Marcador(Construcao& c, int campo, size_t& posicao) {
  // The offset has to be read before the write, since Escreve appends the element at the current
  // end of the message.
  posicao = c.iso.Tamanho();
  return Escreve(c, campo, "0");
}

// For optional elements, where an empty source means that the element is left out instead of sent
// as filler.
int EscreveOuRemove(Construcao& c, int campo, std::string_view valor) {
  return valor.empty() ? Remove(c, campo) : Escreve(c, campo, valor);
}

// The element of the 0600 being answered, as received; removed when it was absent.
int Eco(Construcao& c, int campo) {
  const MensagemRecebidaIso& m = *c.fontes.recebida;
  return m.Presente(campo) ? Escreve(c, campo, m.Campo(campo)) : Remove(c, campo);
}

// ---- Sources --------------------------------------------------------------------------

std::string_view EmpresaDoPedido(const ContextoModulo& ctx) {
  return {reinterpret_cast<const char*>(ctx.pedido.data() + kPosEmpresa), kTamCodigoEmpresa};
}

std::string_view TerminalDoPedido(const ContextoModulo& ctx) {
  return {reinterpret_cast<const char*>(ctx.pedido.data() + kPosTerminal), kTamCodigoTerminal};
}

// The company the message belongs to: the request's, or the logged record's.
std::string EmpresaDaMensagem(const Construcao& c) {
  switch (c.def.tipo) {
    case TipoMsg::SignOn:
    case TipoMsg::Venda:
    case TipoMsg::Cancelamento: return std::string(EmpresaDoPedido(c.ctx));
    case TipoMsg::Desfazimento:
    case TipoMsg::Confirmacao: return c.Registro().Texto(kCampoEmpresa);
    case TipoMsg::Consulta: break;
  }
  // A Consulta belongs to no company here, so elements that need the company's blocks cannot be
  // used in its list.
  return {};
}

// The current company's blocks, when they belong to this message's company.
const EmpresaCorrente* Empresa(const Construcao& c) {
  // Guards against sending one company's establishment, currency or options in another's message.
  // An undo or confirmation needs this too: the record's company must be the current one before
  // the build, or element 49 ends it with kMontaMsgSemEmpresa.
  const EmpresaCorrente& e = c.ctx.empresaCorrente;
  if (!e.Definida() || e.empresa != EmpresaDaMensagem(c)) return nullptr;
  return &e;
}

// Gives exactly nine characters: an address "1234" becomes "*12340000", and a longer one is cut
// after its eighth character.
std::string EnderecoHost(const ContextoModulo& ctx) {
  std::string e = ctx.enderecoHost.substr(0, 8);
  e.resize(8, '0');
  return "*" + e;
}

// The ISO 4217 numeric code: 840 is the US dollar, 986 the Brazilian real. Setting ZLTMOEDA to
// DOLAR forces dollars for all companies; any other setting leaves the choice to the company's own
// code.
std::string Moeda(const EmpresaCorrente& e) {
  const char* v = std::getenv("ZLTMOEDA");
  if ((v != nullptr && std::strcmp(v, "DOLAR") == 0) || e.CodigoMoeda() == 1) return "840";
  return "986";
}

// Month, day, hour, minute and second in ten digits, so 5 March 14:07:09 gives "0305140709". When
// the clock cannot be read the result is "0".
std::string DataHoraAgora() {
  std::tm t{};
  if (!HoraLocalAgora(t)) return "0";
  char s[16];
  // The remainders keep each part to two digits, so the text fits the buffer with its terminator.
  std::snprintf(s, sizeof s, "%02d%02d%02d%02d%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
  return s;
}

// `ContadorStan`: the current value, then the next one (980000 after 999999).
std::string ProximoStan(ContextoModulo& ctx) {
  char s[16];
  std::snprintf(s, sizeof s, "%lu", static_cast<unsigned long>(ctx.contadorStan));
  // The counter moves on at once, so a build that fails at a later element has still used up its
  // number. Here only undo messages draw from it; other requests get their number from the log
  // writer.
  ctx.contadorStan = ctx.contadorStan >= 999999 ? 980000 : ctx.contadorStan + 1;
  return s;
}

// Left-aligned in `largura` characters filled with '0' (cut when longer).
std::string AlinhaEsquerda(std::string_view s, size_t largura) {
  std::string r(s.substr(0, largura));
  r.resize(largura, '0');
  return r;
}

// Right-aligned in `largura` characters filled with '0' (its last characters when longer).
std::string AlinhaDireita(std::string_view s, size_t largura) {
  // Keeps the low-order end: "123" in six places becomes "000123", and "1234567" becomes "234567".
  if (s.size() >= largura) return std::string(s.substr(s.size() - largura));
  return std::string(largura - s.size(), '0') + std::string(s);
}

// Compares with characters, so these are function codes 50, 57, 54 and 55. In an undo, elements 2
// and 35 make the same test with opposite results, so exactly one of them carries the card.
bool CodigoDigitado(uint8_t codigoTransacao) {
  return codigoTransacao == '2' || codigoTransacao == '9' || codigoTransacao == '6' ||
         codigoTransacao == '7';
}

// ---- Element values ---------------------------------------------------------------------

int Campo1(Construcao& c, std::span<const uint8_t> dados) {
  if (c.def.tipo == TipoMsg::Venda) {
    // Fills c.valores for the whole message, and a refusal of the request data ends the build here
    // with its own code.
    if (const int rc = TrataDadosVenda(c.ctx, c.funcao, dados, c.valores); rc != 0) return rc;
    // Without a secondary bitmap no element above 64 can be announced. Elements 67 and 82 test for
    // it later and drop out as well.
    if (!c.valores.bitmapSecundario) return Remove(c, 1);
  }
  // IncluiBitmapSecundario
  return c.iso.ReservaBitmapSecundario();
}

int Campo2(Construcao& c, std::span<const uint8_t> dados) {
  RegistroLog& novo = c.ctx.registro;
  switch (c.def.tipo) {
    case TipoMsg::Venda:
      if (!c.valores.cartaoDigitado) return Remove(c, 2);
      if (const int rc = Escreve(c, 2, c.valores.dadosCartao); rc != 0) return rc;
      // Recorded only after the codec has accepted the number; a card read from the track is
      // recorded by Campo35 instead.
      novo.DefineTexto(kCampoCartao, c.valores.dadosCartao);
      return 0;
    case TipoMsg::Cancelamento: {
      // Loads c.valores, including the sale being cancelled in valores.venda, before any other
      // element of the message asks for it.
      const int rc = TrataDadosCancelamento(c.ctx, c.funcao, dados, c.valores);
      if (rc != 0) return rc;
      return Escreve(c, 2, c.valores.cartao);
    }
    case TipoMsg::Desfazimento:
      if (!CodigoDigitado(c.Registro().Byte(kCampoCodigoFuncao))) return Remove(c, 2);
      return Escreve(c, 2, c.Registro().Texto(kCampoCartao));
    default: return kMontaMsgCampoIndefinido;
  }
}

int Campo3(Construcao& c) {
  switch (c.def.tipo) {
    case TipoMsg::Venda:
    case TipoMsg::Cancelamento:
      if (const int rc = Escreve(c, 3, c.valores.codigoProcessamento); rc != 0) return rc;
      c.ctx.registro.DefineTexto(kCampoCodigoProcessamento, c.valores.codigoProcessamento);
      // The record gets the transaction code from the parsed values, not c.funcao. An undo later
      // reads this byte to choose its card elements and the original message type in element 90.
      c.ctx.registro.DefineByte(kCampoCodigoFuncao,
                                static_cast<uint8_t>(c.valores.codigoTransacao));
      return 0;
    case TipoMsg::Desfazimento:
    case TipoMsg::Confirmacao: return Escreve(c, 3, c.Registro().Texto(kCampoCodigoProcessamento));
    case TipoMsg::Consulta:
      return EscreveOuRemove(c, 3, c.Registro().Texto(kCampoCodigoProcessamento));
    default: return kMontaMsgCampoIndefinido;
  }
}

int Campo4(Construcao& c) {
  switch (c.def.tipo) {
    case TipoMsg::Venda:
    case TipoMsg::Cancelamento: {
      // The record keeps the amount without the service fee while the host gets the sum: a sale of
      // 10000 with a fee of 1000 sends 11000 and logs 10000. Undo and confirmation therefore add
      // the logged fee again.
      c.ctx.registro.DefineTexto(kCampoValor, c.valores.valor);
      // Function code 58 sends the amount alone, with no fee added.
      if (c.funcao == 58) return Escreve(c, 4, c.valores.valor);
      return Escreve(c, 4, SomaValores(c.valores.valor, c.valores.taxa));
    }
    case TipoMsg::Desfazimento:
    case TipoMsg::Confirmacao:
      return Escreve(c, 4, SomaValores(c.Registro().Texto(kCampoValor),
                                       c.Registro().Texto(kCampoTaxaServico)));
    default: return kMontaMsgCampoIndefinido;
  }
}

int Campo14(Construcao& c) {
  switch (c.def.tipo) {
    case TipoMsg::Venda: {
      if (!c.valores.cartaoDigitado) return Remove(c, 14);
      // An expired card stops the build before anything is sent, and the caller gets a code of its
      // own for it.
      if (!ValidaValidadeCartao(c.valores.dadosCartao, c.valores.validade))
        return kMontaMsgCartaoVencido;
      if (const int rc = Escreve(c, 14, c.valores.validade); rc != 0) return rc;
      c.ctx.registro.DefineTexto(kCampoValidade, c.valores.validade);
      return 0;
    }
    case TipoMsg::Cancelamento: return Escreve(c, 14, c.valores.venda.Texto(kCampoValidade));
    case TipoMsg::Desfazimento: {
      const uint8_t codigo = c.Registro().Byte(kCampoCodigoFuncao);
      // Narrower than CodigoDigitado: the undo of a cancellation ('6' or '7') sends the card
      // number in element 2 but no expiry.
      if (codigo != '2' && codigo != '9') return Remove(c, 14);
      return Escreve(c, 14, c.Registro().Texto(kCampoValidade));
    }
    default: return kMontaMsgCampoIndefinido;
  }
}

int Campo35(Construcao& c) {
  switch (c.def.tipo) {
    case TipoMsg::Venda: {
      if (c.valores.cartaoDigitado) return Remove(c, 35);
      if (const int rc = Escreve(c, 35, c.valores.dadosCartao); rc != 0) return rc;
      // The codec splits the track into card and expiry while formatting element 35, so Trilha()
      // may be read only after the write above.
      const DadosTrilhaIso& t = c.iso.Trilha();
      // An expiry of "0000" means none; the codec left it empty.
      if (t.validade[0] != '\0' && !ValidaValidadeCartao(t.cartao, t.validade))
        return kMontaMsgCartaoVencido;
      c.ctx.registro.DefineTexto(kCampoCartao, t.cartao);
      c.ctx.registro.DefineTexto(kCampoValidade, t.validade);
      return 0;
    }
    case TipoMsg::Desfazimento: {
      if (CodigoDigitado(c.Registro().Byte(kCampoCodigoFuncao))) return Remove(c, 35);
      // Rebuilds a track from the logged card number, since only the number and expiry were
      // recorded. A 16-digit card gives 16 digits, "=" and 20 zeros, 37 characters in all.
      std::string trilha = c.Registro().Texto(kCampoCartao) + "=";
      trilha.resize(37, '0');
      return Escreve(c, 35, trilha);
    }
    default: return kMontaMsgCampoIndefinido;
  }
}

int Campo39(Construcao& c) {
  switch (c.def.tipo) {
    case TipoMsg::Cancelamento:
    case TipoMsg::Desfazimento: return Escreve(c, 39, "00");
    case TipoMsg::Consulta: return Escreve(c, 39, c.fontes.codigoResposta);
    case TipoMsg::Confirmacao: {
      // A transaction that timed out, was undone or was cancelled administratively is confirmed
      // with "86" whatever response was logged; other states repeat the logged code.
      const uint8_t estado = c.Registro().Estado();
      if (estado == kEstadoTimeoutHost || estado == kEstadoDesfeito ||
          estado == kEstadoCanceladoAdm)
        return Escreve(c, 39, "86");
      return Escreve(c, 39, c.Registro().Texto(kCampoCodigoResposta));
    }
    default: return kMontaMsgCampoIndefinido;
  }
}

int Campo82(Construcao& c) {
  switch (c.def.tipo) {
    case TipoMsg::Venda: {
      const uint64_t taxa = ValorNumerico(c.valores.taxa);
      if (!c.iso.BitmapSecundario() || taxa == 0) return Remove(c, 82);
      const EmpresaCorrente* e = Empresa(c);
      if (e == nullptr) return kMontaMsgSemEmpresa;
      // Whole numbers: amounts stay below 10^13, so the product cannot wrap.
      if (taxa > ValorNumerico(c.valores.valor) * e->TaxaServico() / 10000)
        return kMontaMsgExcedeTaxa;
      if (const int rc = Escreve(c, 82, c.valores.taxa); rc != 0) return rc;
      c.ctx.registro.DefineTexto(kCampoTaxaServico, c.valores.taxa);
      return 0;
    }
    case TipoMsg::Cancelamento: return EscreveOuRemove(c, 82, c.valores.taxa);
    case TipoMsg::Desfazimento:
    case TipoMsg::Confirmacao: return EscreveOuRemove(c, 82, c.Registro().Texto(kCampoTaxaServico));
    default: return kMontaMsgCampoIndefinido;
  }
}

int Campo90(Construcao& c) {
  std::string v;
  if (c.def.tipo == TipoMsg::Cancelamento) {
    const RegistroLog& venda = c.valores.venda;
    const std::string codigoVenda = venda.Texto(kCampoCodigoCampo32);
    // Already set for this message by element 32, which precedes 90 in the list.
    const std::string codigoNovo = c.ctx.registro.Texto(kCampoCodigoCampo32);
    // Original message type, number, date, time and two codes: 4 + 6 + 4 + 6 + 11 + 11 = 42
    // characters. The second code is all zeros unless the new code differs from the sale's.
    v = "0200" + AlinhaDireita(venda.Texto(kCampoNsu), 6) +
        AlinhaDireita(venda.Texto(kCampoDataTransacao), 4) +
        AlinhaDireita(venda.Texto(kCampoHoraTransacao), 6) + AlinhaEsquerda(codigoVenda, 11) +
        AlinhaEsquerda(codigoNovo != codigoVenda ? codigoNovo : std::string_view(), 11);
    RegistroLog& novo = c.ctx.registro;
    // The cancellation's own record takes over the sale's authorization and instalments.
    novo.DefineTexto(kCampoCodigoAutorizacao, venda.Texto(kCampoCodigoAutorizacao));
    novo.DefineTexto(kCampoParcelas, venda.Texto(kCampoParcelas));
  } else if (c.def.tipo == TipoMsg::Desfazimento) {
    const uint8_t codigo = c.Registro().Byte(kCampoCodigoFuncao);
    // Same 42-character layout, with date and time sent as zeros. The type names the message being
    // undone: "0400" for codes '6' and '7', "0200" for the others.
    v = std::string(codigo == '6' || codigo == '7' ? "0400" : "0200") +
        AlinhaDireita(c.Registro().Texto(kCampoNsu), 6) + "0000" + "000000" +
        AlinhaEsquerda(c.Registro().Texto(kCampoCodigoCampo32), 11) + std::string(11, '0');
  } else {
    return kMontaMsgCampoIndefinido;
  }
  return Escreve(c, 90, v);
}

// Chooses the source of an element from the message type. Returning 0 covers both written and
// dropped; any other value ends the build. An element added to a list needs a case here, or the
// build stops with kMontaMsgCampoIndefinido.
int Valor(Construcao& c, int campo, std::span<const uint8_t> dados) {
  const TipoMsg tipo = c.def.tipo;
  const bool doPedido =
      tipo == TipoMsg::SignOn || tipo == TipoMsg::Venda || tipo == TipoMsg::Cancelamento;
  const bool doRegistro = tipo == TipoMsg::Desfazimento || tipo == TipoMsg::Confirmacao;
  MensagemHost& s = c.saida;
  switch (campo) {
    case 1: return Campo1(c, dados);
    case 2: return Campo2(c, dados);
    case 3: return Campo3(c);
    case 4: return Campo4(c);
    case 7:
      if (doPedido) return Marcador(c, 7, s.posCampo7);
      if (doRegistro) return Escreve(c, 7, DataHoraAgora());
      return Escreve(c, 7, c.fontes.recebida->Campo(7));  // always sent: zeros when absent
    case 11:
      if (doPedido) return Marcador(c, 11, s.posCampo11);
      if (tipo == TipoMsg::Desfazimento) return Escreve(c, 11, ProximoStan(c.ctx));
      // A confirmation repeats the number of the transaction it confirms, whereas an undo takes a
      // new one and cites the old in element 90.
      if (tipo == TipoMsg::Confirmacao) return Escreve(c, 11, c.Registro().Texto(kCampoNsu));
      return Eco(c, 11);
    case 12:
      if (tipo == TipoMsg::Consulta) return Eco(c, 12);
      return Marcador(c, 12, s.posCampo12);
    case 13:
      if (tipo == TipoMsg::Consulta) return Eco(c, 13);
      if (tipo == TipoMsg::Desfazimento)
        return Escreve(c, 13, c.Registro().Texto(kCampoDataTransacao));
      return Marcador(c, 13, s.posCampo13);
    case 14: return Campo14(c);
    case 22:
      if (doRegistro) return Escreve(c, 22, c.Registro().Texto(kCampoModoEntrada));
      if (const int rc = Escreve(c, 22, c.valores.modoEntrada); rc != 0) return rc;
      c.ctx.registro.CopiaTexto(kCampoModoEntrada, c.valores.modoEntrada);
      return 0;
    case 32: {
      if (tipo == TipoMsg::Consulta) return Eco(c, 32);
      if (doRegistro) return Escreve(c, 32, c.Registro().Texto(kCampoCodigoCampo32));
      // The first four characters of the card data, kept in the record because undo, confirmation
      // and cancellation read them from there.
      const std::string codigo = c.valores.dadosCartao.substr(0, 4);
      if (const int rc = Escreve(c, 32, codigo); rc != 0) return rc;
      c.ctx.registro.DefineTexto(kCampoCodigoCampo32, codigo);
      return 0;
    }
    case 35: return Campo35(c);
    case 38:
      if (tipo == TipoMsg::Cancelamento)
        return Escreve(c, 38, c.valores.venda.Texto(kCampoCodigoAutorizacao));
      return EscreveOuRemove(c, 38, c.Registro().Texto(kCampoCodigoAutorizacao));
    case 39: return Campo39(c);
    case 41:
      if (tipo == TipoMsg::Consulta) return Eco(c, 41);
      if (doRegistro) return Escreve(c, 41, c.Registro().Texto(kCampoTerminal));
      if (const int rc = Escreve(c, 41, TerminalDoPedido(c.ctx)); rc != 0) return rc;
      c.ctx.registro.DefineTexto(kCampoTerminal, TerminalDoPedido(c.ctx));
      return 0;
    case 42: {
      // Written even when the 0600 lacked it, unlike the elements that go through Eco.
      if (tipo == TipoMsg::Consulta) return Escreve(c, 42, c.fontes.recebida->Campo(42));
      if (doRegistro) return Escreve(c, 42, c.Registro().Texto(kCampoEstabelecimento));
      const EmpresaCorrente* e = Empresa(c);
      if (e == nullptr) return kMontaMsgSemEmpresa;
      return Escreve(c, 42, e->CodigoEstabelecimento());  // blank-filled to 15
    }
    case 48:
      if (tipo == TipoMsg::Consulta) return Eco(c, 48);
      return Escreve(c, 48, EnderecoHost(c.ctx));
    case 49: {
      const EmpresaCorrente* e = Empresa(c);
      if (e == nullptr) return kMontaMsgSemEmpresa;
      return Escreve(c, 49, Moeda(*e));
    }
    case 53: {
      const std::string& cseg = c.valores.codigoSeguranca;
      if (cseg.empty() || (cseg.size() == 1 && std::strchr("N0I1", cseg[0]) != nullptr))
        return Remove(c, 53);
      return Escreve(c, 53, cseg);  // zero-filled to 16
    }
    case 60: return Escreve(c, 60, "CVX199911");
    case 61: {
      const EmpresaCorrente* e = Empresa(c);
      if (e == nullptr) return kMontaMsgSemEmpresa;
      std::array<uint8_t, 4> palavra{};
      ConverteHexaBytes(e->PalavraOpcoes(), palavra);
      // Uses the formatter's overload for bytes because the option word, given in hexadecimal,
      // travels as four binary bytes. Index 60 is element 61.
      return FormataCampoIso(c.iso, std::span<const uint8_t>(palavra), 60);
    }
    case 67:
      // Stored before the test, so the record has the instalments even when the element itself is
      // dropped.
      c.ctx.registro.DefineTexto(kCampoParcelas, c.valores.parcelas);
      if (!c.iso.BitmapSecundario() || c.valores.codigoProcessamento == "003000")
        return Remove(c, 67);
      return Escreve(c, 67, c.valores.parcelas);
    case 70: return Escreve(c, 70, "001");
    case 82: return Campo82(c);
    case 90: return Campo90(c);
    case 125:
      if (tipo == TipoMsg::Consulta) return Eco(c, 125);
      return Escreve(c, 125, c.valores.venda.Texto(kCampoNsuHost));
    case 127:
      if (tipo == TipoMsg::Consulta) return Eco(c, 127);
      return Escreve(c, 127, c.Registro().Texto(kCampoNsuHost));
    default: return kMontaMsgCampoIndefinido;
  }
}

// Steps 3 to 6 of montamsg on one definition.
int Monta(ContextoModulo& ctx, const DefinicaoMsgIso& def, uint8_t funcao,
          const FontesMsgHost& fontes, MensagemHost& msg) {
  msg = MensagemHost{};
  // The message carries card data: the work buffer is wiped whatever the outcome.
  struct Buffer {
    std::array<char, kTamMaxMsgIso> b{};
    ~Buffer() { b.fill(0); }
  } buffer;
  // Declared after the buffer it writes into, so it is destroyed first and never refers to a
  // buffer that is gone.
  Construcao c{ctx, fontes, def, funcao, MensagemIso(buffer.b), {}, msg};
  if (const int rc = c.iso.Inicia(def.mti); rc != 0) return rc;
  c.iso.DefineCodigoProcessamento(def.codigoProcessamento);
  c.valores.codigoProcessamento = std::string(def.codigoProcessamento);

  const std::span<const uint8_t> dados = DadosPedido(ctx);
  int rc = 0;
  for (const CampoDefinicao& cd : def.campos) {
    size_t indice = 0;
    if (!ProcuraCampoDicionario(cd.campo, &indice)) {
      MostraErroConsistencia("CAMPO INDEFINIDO", 0, nullptr);
      rc = kMontaMsgCampoIndefinido;
      break;
    }
    // Marking comes before the value because a handler that drops its element does so by clearing
    // this mark.
    c.iso.MarcaCampo(cd.campo);
    rc = Valor(c, cd.campo, cd.dadosPedido ? dados : std::span<const uint8_t>());
    if (rc != 0) break;
  }
  // The bitmaps can be completed only now, when each element has been kept or dropped.
  if (rc == 0) rc = MontaBitmap(c.iso);
  // Card data of the request does not outlive the build.
  for (std::string* t : {&c.valores.dadosCartao, &c.valores.cartao, &c.valores.validade,
                         &c.valores.codigoSeguranca})
    std::fill(t->begin(), t->end(), '\0');
  c.valores.venda.Limpa();
  if (rc != 0) {
    // A failed build hands back neither text nor offsets. Values already copied into ctx.registro
    // stay there, so the caller must not take that record as complete.
    msg = MensagemHost{};
    return rc;
  }
  const auto texto = c.iso.Texto();
  // Copies the text out before the work buffer is wiped on return. The noted offsets remain valid
  // because the text is copied whole from its start.
  msg.bytes.assign(texto.begin(), texto.end());
  return kMontaMsgOk;
}

// A build by MTI needs its sources.
bool FontesCompletas(const DefinicaoMsgIso& def, const FontesMsgHost& fontes) {
  switch (def.tipo) {
    case TipoMsg::Desfazimento:
    case TipoMsg::Confirmacao: return fontes.registro != nullptr;
    case TipoMsg::Consulta: return fontes.registro != nullptr && fontes.recebida != nullptr;
    default: return true;
  }
}

int TrnIndefinida(const void* chave) {
  MostraErroConsistencia("TRN INDEFINIDA", 4, chave);
  return kMontaMsgSemDefinicao;
}

void TraceFim(const ContextoModulo& ctx) {
  if (ctx.trace) std::printf("saiu do montamsg\n");
}

}  // namespace

// The first row with the code wins, and `indice` is left untouched when none matches.
bool ProcuraDefinicaoMsg(uint8_t codigoFuncao, size_t& indice) {
  if (codigoFuncao == 0) return false;  // function code 0 selects nothing
  for (size_t i = 0; i < std::size(TabDefinicoesMsg); ++i)
    if (TabDefinicoesMsg[i].codigoFuncao == codigoFuncao) {
      indice = i;
      return true;
    }
  return false;
}

bool ProcuraDefinicaoMsg(std::string_view mti, size_t& indice) {
  if (mti.size() < 4) return false;
  // Only rows with function code 0 can be found by type. "0200" and "0400" are refused here
  // because several definitions share them and only the function code tells them apart.
  for (size_t i = 0; i < std::size(TabDefinicoesMsg); ++i)
    if (TabDefinicoesMsg[i].codigoFuncao == 0 && TabDefinicoesMsg[i].mti == mti.substr(0, 4)) {
      indice = i;
      return true;
    }
  return false;
}

int montamsg(ContextoModulo& ctx, uint8_t codigoFuncao, const FontesMsgHost& fontes,
             MensagemHost& msg) {
  msg = MensagemHost{};
  size_t i = 0;
  if (!ProcuraDefinicaoMsg(codigoFuncao, i))
    return TrnIndefinida(ctx.pedido.data() + kPosCodigoFuncao);
  const int rc = Monta(ctx, TabDefinicoesMsg[i], codigoFuncao, fontes, msg);
  if (rc == kMontaMsgOk) TraceFim(ctx);
  return rc;
}

int montamsg(ContextoModulo& ctx, std::string_view mti, const FontesMsgHost& fontes,
             MensagemHost& msg) {
  msg = MensagemHost{};
  // Zero-filled so that the error display always has four bytes to show, even for a shorter type.
  char chave[4] = {};
  std::memcpy(chave, mti.data(), std::min<size_t>(mti.size(), 4));
  size_t i = 0;
  // A missing source is reported in the same way as an unknown type, before Monta could
  // dereference it.
  if (!ProcuraDefinicaoMsg(mti, i) || !FontesCompletas(TabDefinicoesMsg[i], fontes))
    return TrnIndefinida(chave);
  const int rc = Monta(ctx, TabDefinicoesMsg[i], 0, fontes, msg);
  if (rc == kMontaMsgOk) TraceFim(ctx);
  return rc;
}

int MontaMsgSignOn(ContextoModulo& ctx, MensagemHost& msg) {
  return montamsg(ctx, "0800", FontesMsgHost{}, msg);
}

int MontaMsgDesfazimento(ContextoModulo& ctx, const RegistroLog& desfeito, MensagemHost& msg) {
  FontesMsgHost f;
  f.registro = &desfeito;
  return montamsg(ctx, "0420", f, msg);
}

int MontaMsgRespostaConsulta(ContextoModulo& ctx, const MensagemRecebidaIso& msg0600,
                             const RegistroLog& lido, std::string_view codigoResposta,
                             MensagemHost& msg) {
  FontesMsgHost f;
  f.registro = &lido;
  f.recebida = &msg0600;
  f.codigoResposta = codigoResposta;
  return montamsg(ctx, "0610", f, msg);
}

// Calls Monta directly because the 0202 definition stands outside the searched table. The source
// check is not needed, as the record arrives by reference; the end trace is not printed on this
// path.
int MontaMsgConfirmacao(ContextoModulo& ctx, const RegistroLog& registro, MensagemHost& msg) {
  FontesMsgHost f;
  f.registro = &registro;
  return Monta(ctx, DefinicaoConfirmacao, 0, f, msg);
}

CarimboLog CarimboMensagem(int tag, MensagemHost& msg, size_t pos, size_t largura) {
  // Gives an empty stamp when the element is absent or does not fit whole. Testing pos first keeps
  // the unsigned subtraction from wrapping: with 100 bytes and pos 98, a width of 6 exceeds the 2
  // left.
  if (pos == kSemCampoHost || pos > msg.bytes.size() || largura > msg.bytes.size() - pos)
    return CarimboLog(tag, nullptr);
  // The stamp points into msg.bytes, so the message must neither be resized nor destroyed until
  // the log writer has used it.
  return CarimboLog(tag, std::span<uint8_t>(msg.bytes).subspan(pos, largura));
}

// Passes the log writer places in both the record and the message, so the number it assigns
// reaches both. Call it after the build and before sending. With dataHoraLocal false, elements 12
// and 13 get no stamp, while the record's own date and time still do.
int GravaLogPedidoHost(ContextoModulo& ctx, std::string_view empresa, RegistroLog& registro,
                       MensagemHost& msg, bool dataHoraLocal, const char* textoErro) {
  const int erro =
      GravaLog(ctx.log, empresa, registro, {},
               {CarimboMensagem(1, msg, msg.posCampo11, 6),
                CarimboLog(2, registro.Campo(kCampoNsu)),
                dataHoraLocal ? CarimboMensagem(3, msg, msg.posCampo13, 4) : CarimboLog(3, nullptr),
                CarimboLog(4, registro.Campo(kCampoDataTransacao)),
                dataHoraLocal ? CarimboMensagem(9, msg, msg.posCampo12, 6) : CarimboLog(9, nullptr),
                CarimboLog(10, registro.Campo(kCampoHoraTransacao)),
                CarimboMensagem(11, msg, msg.posCampo7, 10)});
  if (erro != 0) {
    char texto[64];
    // textoErro serves as the printf format and must contain exactly one int conversion for the
    // error code. Text beyond 63 characters is cut.
    std::snprintf(texto, sizeof texto, textoErro, erro);
    GravaAuditTexto(0, texto);
  }
  return erro;
}
