/*
 * Answers a terminal's card query. TrataConsultaCartao reads the query type, card and date and
 * chooses the credit, debit, type-4 or payments path. The card paths find the network, check the
 * card and then either forward the request to a module that answers for itself or build a local
 * reply: item '1' with fixed positions, '2' with payment types, '3' with the working key. The EMV
 * answers use the same helpers with a longer item '1'. Item '1' must be filled from its template
 * before the track, PIN and payment-type steps, since they overwrite parts of it or read flags
 * left there.
 */
#include "terminal_manager/cards/consulta_cartao.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string.h>

#include "basico/ini.h"
#include "terminal_manager/cards/bandeira_cartao.h"
#include "terminal_manager/cards/decisao_cartao.h"
#include "terminal_manager/cards/contexto_cartoes.h"
#include "terminal_manager/cards/pecas_consulta.h"
#include "terminal_manager/cards/tipos_pagamento.h"
#include "terminal_manager/companies/chave_trabalho.h"
#include "terminal_manager/intake/campos_pdv.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "wire/classes_funcao.h"
#include "wire/codigo_rede.h"

namespace {

// Module numbers that can name a link.
constexpr bool ModuloValido(int m) { return m >= 1 && m <= 249; }

constexpr int kRedeTecban = 1, kRedeVisanet = 4, kRedeRedecard = 5, kRedeAmex = 6;
constexpr int kRedeBanrisul = 21, kRedeClubcard = 23, kRedeDolmavera = 28, kRedeHipercard = 51;
constexpr int kRedeCsu = 58, kRedePagamentos = 67, kRedeBanese = 68, kRedeVisa125 = 125;
constexpr int kRede22 = 22, kRede43 = 43;
constexpr int kLinkAmexProprio = 69, kLinkAmexVisanet = 2;
constexpr uint16_t kVersaoTiposCompletos = 0x205;
constexpr size_t kMinTrilha = 20;      // longer card texts carry track data
constexpr size_t kMinPosIgual = 12;    // '=' at the 13th position or later
constexpr size_t kMinAposIgual = 7;    // expiry and service code

// Modules that answer card queries themselves whatever they announced.
constexpr int kRedesRespondemConsulta[] = {
    18,  19,  27,  30,  33,  41,  45,  54,  55,  57,  59,  61,  63,  64,  65,  66,  68,  69,
    70,  72,  73,  77,  78,  79,  81,  82,  87,  89,  91,  92,  93,  94,  95,  96,  97,  98,
    101, 102, 103, 104, 105, 107, 109, 111, 112, 113, 114, 115, 116, 118, 119, 120, 121, 122,
    123, 124, 125, 128, 129, 130, 131, 132, 133, 134, 136, 138, 140, 141, 142, 143, 144, 145,
    146, 147, 153, 155, 156, 157, 160, 161, 162, 163, 164, 165, 166, 167};

// Item '1' of the card query replies before the network and flags are written.
constexpr std::string_view kItemConsulta = "0000000000099000031122008";
constexpr size_t kPosTrilha = 2, kPosFinal = 3, kPosSenha = 7;
constexpr consulta::PosicoesSenha kPosicoesSenha{kPosTrilha, kPosFinal, kPosSenha};

using Item25 = std::array<char, kTamItemConsulta>;

// Why a reply could not be built: the message-table entry of the refusal.
using Recusa = std::optional<IdMensagem>;

uint16_t Versao(std::span<const uint8_t> msg) { return wire::LeU16(msg, kPosVersao); }

// A view, not a copy: the characters must stay alive and unchanged while the result is in use.
std::span<const uint8_t> Bytes(std::span<const char> s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

namespace consulta {

// Dereferences without a test, so ctx.cartoes must be set before any of the helpers below run.
// TrataConsultaCartao makes that test for its paths.
ContextoCartoes& Cartoes(ContextoRecepcao& ctx) { return *ctx.cartoes; }

std::string_view Empresa(std::span<const uint8_t> msg) { return EmpresaMensagem(msg); }
std::string_view Terminal(std::span<const uint8_t> msg) { return TerminalMensagem(msg); }

void Recusa1(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
             SessaoPdv& sessao, IdMensagem id) {
  RespostaErroS1(ctx, t, msg, sessao, kClasseTransacao, ctx.Texto(id));
}

// A network exempt from card validation: brandless, its cards carry no track rules.
bool Isenta(const ContextoCartoes& c, int rede) {
  // The fixed list is asked first; the range test then keeps a number that names no module away
  // from the flag lookup.
  return RedeIsentaValidacao(rede) ||
         (ModuloValido(rede) && c.bins.flags.Testa(rede, kFlagModuloNaoValidaCartao));
}

// The range test comes before the lookup, so a number outside the table simply counts as inactive.
bool Ativo(ContextoCartoes& c, int rede) { return rede >= 0 && rede < kNumRedes && c.modulos.ModuloAtivo(rede); }
bool Conectado(ContextoCartoes& c, int rede) {
  return rede >= 0 && rede < kNumRedes && c.modulos.ModuloConectado(rede);
}

// The request goes as it came to the module of `rede`; a send the queue refuses gets
// the dispatch's answer to an unreachable network.
void Encaminha(ContextoRecepcao& ctx, const TravaPedidos& t, int modulo, std::vector<uint8_t>& msg,
               SessaoPdv& sessao) {
  // Only a return of 1 counts as sent. Any other result, or a module number out of range, falls to
  // the error reply, which is skipped when the message is too short to hold a header.
  if (ModuloValido(modulo) &&
      Cartoes(ctx).modulos.EnviaMsgZelto(ctx, t, modulo, msg, &sessao, false) == 1)
    return;
  if (msg.size() >= kTamCabecalhoPdv)
    RespostaErroS1(ctx, t, msg, sessao, kClasseRespostaErro, ctx.Texto(MsgRedeInvalida));
}

void EncaminhaConsultaPagamentos(ContextoRecepcao& ctx, const TravaPedidos& t,
                                 std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  // The network is turned into a module number first, and both the connection test and the forward
  // use that module number.
  const int modulo = Cartoes(ctx).modulos.TabRedeModulo(kRedePagamentos);
  if (Conectado(Cartoes(ctx), modulo))
    Encaminha(ctx, t, modulo, msg, sessao);
  else
    Recusa1(ctx, t, msg, sessao, MsgCartaoInvalidoPagto);
}

// The track data of a card text with '=': '=' at the 13th position or later and at least
// 7 characters after it; the 4 characters before '=' into `final4`.
bool LeTrilha(std::string_view cartao, std::span<char> final4) {
  const size_t igual = cartao.find('=');
  if (igual == std::string_view::npos || igual < kMinPosIgual || cartao.size() - igual - 1 < kMinAposIgual)
    return false;
  std::copy_n(cartao.begin() + static_cast<std::ptrdiff_t>(igual - 4), 4, final4.begin());
  return true;
}

// The simulator's PIN flag, when the simulator gives it.
std::optional<char> FlagSimulador(ContextoCartoes& c) {
  if (!c.cfg.ModoSimulador || c.cfg.Treinamento) return std::nullopt;
  const char v = static_cast<char>('0' + c.contadorSimulador % 3);
  c.contadorSimulador = (c.contadorSimulador + 1) % 3;
  return v;
}

// Sets the PIN flag in layers, each overriding the one before: the network's rule, then the
// service code for a card starting with '4' on network 4, then the simulator. A returned id means
// the card must be refused; nullopt means the item is ready.
std::optional<IdMensagem> FlagSenhaCredito(ContextoCartoes& c, int rede, std::string_view cartao,
                                           std::span<char> item, const PosicoesSenha& pos,
                                           const VarianteSenhaCredito& v) {
  // Read before the switch because network 43 clears this position. The caller must already have
  // run its track step, or the flag still holds the template's '0'.
  const bool leuTrilha = item[pos.trilha] == '1';
  char& senha = item[pos.senha];
  const std::string_view servico = ServicoDoCartao(cartao);
  const size_t igual = cartao.find('=');
  switch (rede) {
    case kRede22:
      // Service code "506" asks for a PIN; the variant may also require more than 7 characters
      // after '='.
      senha = servico == "506" && (!v.rede22ComMaisDe7 || (igual != std::string_view::npos &&
                                                          cartao.size() - igual - 1 > 7))
                  ? '1'
                  : '0';
      break;
    case kRede43:
      // This network's answer hides the track: a PIN is asked for, but the track flag and the four
      // digits go back to zeros.
      senha = '1';
      item[pos.trilha] = '0';
      std::fill_n(item.begin() + static_cast<std::ptrdiff_t>(pos.final4), 4, '0');
      break;
    case kRedeCsu:
      senha = v.rede58PeloTamanho && cartao.size() > kMinTrilha ? '1' : '0';
      break;
    case kRedeDolmavera:
      senha = '1';
      break;
    default:
      senha = '0';
  }
  if (rede == kRedeVisanet && cartao.substr(0, 1) == "4" && leuTrilha) {
    // A missing service code is not a normal one either, so it is refused here too.
    if (!ServicoCartaoNormal(servico)) return MsgCartaoInvalido;
    senha = ServicoExigeSenha(servico, false) ? '1' : '0';
    if (v.bandeiraVisa4 != kSemBandeiraVisa4)
      std::copy_n("00001", 5, item.begin() + static_cast<std::ptrdiff_t>(v.bandeiraVisa4));
  }
  // Comes last so that the simulated flag wins over the rules above. A variant may restrict it to
  // cards whose track was read.
  if (leuTrilha || !v.simuladorSoComTrilha)
    if (const auto s = FlagSimulador(c)) senha = *s;
  return std::nullopt;
}

// The debit counterpart of the '4' rule in FlagSenhaCredito. Here "101" and "501" do ask for a
// PIN, so "101" gives '1' where credit gives '0'. A card the rule does not concern returns nullopt
// with the item unchanged.
std::optional<IdMensagem> RegraVisa4Debito(int rede, std::string_view cartao,
                                           std::span<const char, 4> final4, std::span<char> item,
                                           const PosicoesSenha& pos) {
  if (rede != kRedeVisanet || cartao.substr(0, 1) != "4" || cartao.substr(0, 4) == "4237")
    return std::nullopt;
  const std::string_view servico = ServicoDoCartao(cartao);
  if (!ServicoCartaoNormal(servico)) return MsgCartaoInvalido;
  item[pos.senha] = ServicoExigeSenha(servico, true) ? '1' : '0';
  item[pos.trilha] = '1';
  std::copy(final4.begin(), final4.end(), item.begin() + static_cast<std::ptrdiff_t>(pos.final4));
  return std::nullopt;
}

// The key is returned by value, and the caller has to see that it is wiped; passing it to Envia
// does that.
ChaveConsulta ChaveTrabalho(const ContextoCartoes& c, int rede, std::span<const uint8_t> msg) {
  ChaveConsulta chave;
  MontaChaveTrabalho(c.cfg, chave, rede, Empresa(msg), Terminal(msg));
  return chave;
}

// Sends items '1', '2' (when not empty) and '3' (when given), then wipes the key.
void Envia(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg, SessaoPdv& sessao,
           std::span<const char> item1, std::string_view tipos, ChaveConsulta* chave) {
  std::vector<ItemResposta> itens{{'1', Bytes(item1)}};
  if (!tipos.empty()) itens.push_back({'2', Bytes(tipos)});
  if (chave != nullptr) itens.push_back({'3', Bytes(*chave)});
  MontaResposta(ctx, t, kClasseRespostaLocal, msg, sessao, itens);
  // The items were built over the key's own bytes, so the wipe waits until MontaResposta has
  // returned.
  if (chave != nullptr) explicit_bzero(chave->data(), chave->size());
}

// Item '1' of the EMV answers: network, brand index, then the fixed tail from `resto`.
void ItemEmv(ItemEmv43& item, int rede, int bandeira, std::string_view resto) {
  char cabeca[16];
  std::snprintf(cabeca, sizeof cabeca, "%04d%05d", rede % 10000, bandeira < 0 ? 0 : bandeira % 100000);
  std::copy_n(cabeca, 9, item.begin());
  std::copy(resto.begin(), resto.end(), item.begin() + 9);
}

}  // namespace consulta

using namespace consulta;

namespace {

void CodigoRede(int rede, std::span<char> destino) {
  std::array<char, 3> codigo{};
  // When no code can be formed the destination keeps what it had, which for these replies is the
  // template's "00".
  if (FormataCodigoRede(rede, codigo) == 1) std::copy_n(codigo.begin(), 2, destino.begin());
}

// Positions 2-6 of the credit and type-4 replies from a card text of more than 20
// characters (a network exempt from validation reads none); refused when the text is not
// a track.
bool TrilhaCredito(const ContextoCartoes& c, int rede, std::string_view cartao, Item25& item) {
  // A bare number is accepted as it is, with the track flag left at '0'. Exactly 20 characters
  // still count as a bare number.
  if (cartao.size() <= kMinTrilha || Isenta(c, rede)) return true;
  if (!LeTrilha(cartao, std::span<char>(item).subspan(kPosFinal, 4))) return false;
  item[kPosTrilha] = '1';
  const int p = rede == kRedeClubcard ? c.cfg.PosicaoDigitoControleClubcard
                : rede == kRedeCsu    ? c.cfg.PosicaoDigitoControleCsu
                                      : 0;
  const size_t igual = cartao.find('=');
  // For networks 23 and 58 a configured index replaces the last four digits: with p = 8 and '=' at
  // 16, the characters at 8 to 11 are sent. If p is zero or does not fit the text, the four digits
  // from LeTrilha stay.
  if (p > 0 && igual >= static_cast<size_t>(p) + 3 && static_cast<size_t>(p) + 4 <= cartao.size())
    std::copy_n(cartao.begin() + p, 4, item.begin() + kPosFinal);
  return true;
}

// Decides the network and fills item '1'. When the module answers for itself this returns nullopt
// with `item` still unset, so the caller must test ModuloRespondeConsulta before using the item.
// `rede` is written on refusal as well.
Recusa Credito(ContextoCartoes& c, std::string_view cartao, std::span<const uint8_t> msg, int& rede,
               Item25& item, bool& temChave) {
  rede = DeterminaRedeCredito(c.bins, cartao, Empresa(msg), Terminal(msg));
  // A blocked BIN is turned into no network, so the terminal gets the same message as for a card
  // that is not configured.
  if (BinBloqueado(c.bins, cartao, rede)) rede = kSemRede;
  // The swap comes before the activity test, so network 125 is served by 4 when 4 is active and
  // otherwise has to be active itself.
  if (rede == kRedeVisa125 && Ativo(c, kRedeVisanet)) rede = kRedeVisanet;
  if (rede == kSemRede || !Ativo(c, rede)) return MsgCartaoNaoConfigurado;
  if (!ValidaNumeroCartao(c.bins, cartao, rede)) return MsgCartaoInvalido;
  if (ModuloRespondeConsulta(c, rede)) return std::nullopt;

  std::copy(kItemConsulta.begin(), kItemConsulta.end(), item.begin());
  // Positions 0-1 carry either the network code or the brand index; a network exempt from
  // validation keeps "00" in the second case.
  if (c.cfg.ConverteBandeiraRede2xx) {
    CodigoRede(rede, item);
  } else if (!Isenta(c, rede)) {
    char indice[8];
    std::snprintf(indice, sizeof indice, "%02d", IndiceBandeira(c.bins, cartao) % 100);
    std::copy_n(indice, 2, item.begin());
  }
  // Must run before FlagSenhaCredito, which reads the track flag set here.
  if (!TrilhaCredito(c, rede, cartao, item)) return MsgCartaoInvalido;

  if (const Recusa r = FlagSenhaCredito(c, rede, cartao, item, kPosicoesSenha, kSenhaConsultaCartao))
    return r;
  // Tests for anything but '0', so the simulator's '2' also brings the key along.
  temChave = item[kPosSenha] != '0';
  return std::nullopt;
}

// The debit and type-4 replies' items '3' and '2', and the send.
void EnviaDebito(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                 SessaoPdv& sessao, int rede, Item25& item) {
  ContextoCartoes& c = Cartoes(ctx);
  auto chave = ChaveTrabalho(c, rede, msg);
  std::string tipos;
  if (rede != kRedeDolmavera) TiposPagamentoDebito(rede, Empresa(msg), tipos, item);
  Envia(ctx, t, msg, sessao, item, tipos, &chave);
}

}  // namespace

// True means the request is forwarded untouched and no local reply is built. The flag announced by
// the module wins, then the settings of certain networks; a case that does not return true goes on
// to the fixed list.
bool ModuloRespondeConsulta(const ContextoCartoes& c, int rede) {
  const ConfigLanvek& cfg = c.cfg;
  if (ModuloValido(rede) && c.modulos.TestaFlagModulo(rede, kFlagModuloRespondeConsulta))
    return true;
  switch (rede) {
    case kRedeVisanet:
      if (cfg.VersaoVisanet) return true;
      break;
    case kRedeAmex: {
      // Network 6 depends on the link it is configured to use: 69 answers by itself, 2 only when
      // VersaoVisanet is set.
      const uint16_t link = cfg.TabRedeComunic[kRedeAmex];
      if (link == kLinkAmexProprio || (link == kLinkAmexVisanet && cfg.VersaoVisanet)) return true;
      break;
    }
    case kRedeRedecard:
      // This setting reads the other way round from its neighbours: zero means that the module
      // answers.
      if (!cfg.VersaoRedecard) return true;
      break;
    case kRedeTecban:
      if (cfg.VersaoTecban) return true;
      break;
    case kRedeHipercard:
      if (cfg.VersaoHipercard) return true;
      break;
    case kRedeBanrisul:
      if (cfg.VersaoBanrisul) return true;
      break;
    case kRedeBanese:
      if (cfg.VersaoBanese) return true;
      break;
    default:
      break;
  }
  return std::find(std::begin(kRedesRespondemConsulta), std::end(kRedesRespondemConsulta), rede) !=
         std::end(kRedesRespondemConsulta);
}

bool RedeColetaSenha(int rede) { return rede == kRedeColetaSenha; }

void TrataConsultaCartao(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                         SessaoPdv& sessao) {
  if (ctx.cartoes == nullptr || msg.size() < kTamCabecalhoPdv) {
    RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
    return;
  }
  const auto campos = CamposDadosPdv(msg);
  const int tipo = ValorDecimalTexto(CampoPdv(campos, 1));
  std::string cartao;
  // Without a second field the card text stays empty and the chosen path has to deal with it. The
  // track flag returned here is not used.
  if (campos.size() >= 2) ExtraiNumeroCartao(cartao, campos[1]);
  const std::string data = CampoPdv(campos, 3);
  // The date is tested before the type, so a date of the wrong length refuses any query; an absent
  // date is accepted.
  if (!data.empty() && data.size() != 4) {
    Recusa1(ctx, t, msg, sessao, MsgDataInvalida);
  } else if (tipo >= 10 && tipo <= 14) {
    EncaminhaConsultaPagamentos(ctx, t, msg, sessao);
  } else if (tipo == 0) {
    RespondeConsultaCredito(ctx, t, cartao, msg, sessao);
  } else if (tipo == 4) {
    RespondeConsultaTipo4(ctx, t, cartao, msg, sessao);
  } else {
    // Types other than 0, 4 and 10 to 14 all end up as debit.
    RespondeConsultaDebito(ctx, t, cartao, msg, sessao);
  }
  // The paths above receive views of this string, so it can be wiped only once they have returned.
  explicit_bzero(cartao.data(), cartao.size());
}

void RespondeConsultaCredito(ContextoRecepcao& ctx, const TravaPedidos& t, std::string_view cartao,
                             std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  ContextoCartoes& c = Cartoes(ctx);
  int rede = kSemRede;
  Item25 item;
  bool temChave = false;
  if (const Recusa r = Credito(c, cartao, msg, rede, item, temChave)) {
    Recusa1(ctx, t, msg, sessao, *r);
    return;
  }
  // Repeats the test made inside Credito, because in this case the item was never filled and must
  // not be sent.
  if (ModuloRespondeConsulta(c, rede)) {
    Encaminha(ctx, t, rede, msg, sessao);
    return;
  }
  std::optional<std::array<char, kTamChaveTrabalho>> chave;
  if (temChave) chave = ChaveTrabalho(c, rede, msg);
  std::string tipos;
  const int n = TiposPagamentoCredito(c.bins, Versao(msg), rede, Empresa(msg), cartao, tipos, item);
  // Terminals below version 0x205 get at most 3 characters: 5 types found at version 0x204 are cut
  // to 3, while 2 stay 2.
  tipos.resize(std::min<size_t>(static_cast<size_t>(n), Versao(msg) < kVersaoTiposCompletos ? 3 : tipos.size()));
  Envia(ctx, t, msg, sessao, item, tipos, chave ? &*chave : nullptr);
}

void RespondeConsultaDebito(ContextoRecepcao& ctx, const TravaPedidos& t, std::string_view cartao,
                            std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  ContextoCartoes& c = Cartoes(ctx);
  // Cards starting with "310" go to network 28 ahead of the BIN tables, but only while its module
  // is connected.
  int rede = Conectado(c, kRedeDolmavera) && cartao.substr(0, 3) == "310"
                 ? kRedeDolmavera
                 : DeterminaRedeDebito(c.bins, cartao, Empresa(msg), Terminal(msg));
  // Here 125 becomes 4 without asking whether 4 is active, unlike on the credit path.
  if (rede == kRedeVisa125) rede = kRedeVisanet;
  if (rede == kSemRede) return Recusa1(ctx, t, msg, sessao, MsgCartaoNaoConfigurado);
  if (!ValidaNumeroCartao(c.bins, cartao, rede)) return Recusa1(ctx, t, msg, sessao, MsgCartaoInvalido);
  const uint8_t primeiro = msg[kPosTerminal];
  // The voucher ban applies to terminals whose code starts with a byte from '0' to '?', so a
  // terminal starting with a letter is not affected.
  if (c.cfg.BloqueiaVoucher && primeiro >= 0x30 && primeiro <= 0x3F &&
      BinNaLista(cartao, c.bins.listas[kListaVoucherProibido]))
    return Recusa1(ctx, t, msg, sessao, MsgCartaoNaoAceitoPagto);
  if (ModuloRespondeConsulta(c, rede)) return Encaminha(ctx, t, rede, msg, sessao);

  Item25 item;
  std::copy(kItemConsulta.begin(), kItemConsulta.end(), item.begin());
  CodigoRede(rede, item);
  // A PIN is asked for by default. The simulator may change that, and RegraVisa4Debito may then
  // overwrite both, the reverse of the credit order where the simulator comes last.
  item[kPosSenha] = FlagSimulador(c).value_or('1');
  std::array<char, 4> final4;
  // Network 28 needs no track, so `final4` may stay unset; RegraVisa4Debito returns before reading
  // it for any network other than 4.
  if (rede != kRedeDolmavera && !LeTrilha(cartao, final4))
    return Recusa1(ctx, t, msg, sessao, MsgCartaoInvalido);
  if (const Recusa r = RegraVisa4Debito(rede, cartao, final4, item, kPosicoesSenha))
    return Recusa1(ctx, t, msg, sessao, *r);
  EnviaDebito(ctx, t, msg, sessao, rede, item);
}

// Mixes the two other paths: the network is chosen as for debit, while the track is read as for
// credit, so a bare card number is accepted.
void RespondeConsultaTipo4(ContextoRecepcao& ctx, const TravaPedidos& t, std::string_view cartao,
                           std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  ContextoCartoes& c = Cartoes(ctx);
  const int rede = DeterminaRedeDebito(c.bins, cartao, Empresa(msg), Terminal(msg));
  if (rede == kSemRede) return Recusa1(ctx, t, msg, sessao, MsgCartaoNaoConfigurado);
  if (!ValidaNumeroCartao(c.bins, cartao, rede)) return Recusa1(ctx, t, msg, sessao, MsgCartaoInvalido);
  if (ModuloRespondeConsulta(c, rede)) return Encaminha(ctx, t, rede, msg, sessao);
  Item25 item;
  std::copy(kItemConsulta.begin(), kItemConsulta.end(), item.begin());
  // "%02u" for the networks below 100; the two-character code keeps larger ones in their
  // two positions.
  CodigoRede(rede, item);
  if (!TrilhaCredito(c, rede, cartao, item)) return Recusa1(ctx, t, msg, sessao, MsgCartaoInvalido);
  // Fixed at '1': neither the service code nor the simulator is consulted for this type.
  item[kPosSenha] = '1';
  EnviaDebito(ctx, t, msg, sessao, rede, item);
}

// ---- EMV card query answers --------------------------------------------------------------

void RespondeConsultaEmvRede(ContextoRecepcao& ctx, const TravaPedidos& t, std::string_view cartao,
                             std::vector<uint8_t>& msg, SessaoPdv& sessao, int rede, bool trilha) {
  ContextoCartoes& c = Cartoes(ctx);
  // The caller has already chosen the network, so the only test made here is whether it takes a
  // card read from track 1.
  if (trilha && !RedeAceitaTrilha1(c.bins, rede))
    return Recusa1(ctx, t, msg, sessao, MsgErroLeituraCartao);
  ItemEmv43 item;
  ItemEmv(item, rede, IndiceBandeiraTabela(c.bins, cartao),
          "0" "0000" "0" "0" "00" "99" "0000" "00000000" "00000000" "000");
  std::optional<std::array<char, kTamChaveTrabalho>> chave;
  if (RedeColetaSenha(rede) && LeIniInt("Geral", "ColetaSenha", 0, kArqInfocard) != 0) {
    // Position 14 is the PIN flag: 9 characters of network and brand, 1 track flag and 4 digits
    // come before it. The key is sent only together with this flag.
    item[14] = '1';
    chave = ChaveTrabalho(c, kRedeColetaSenha, msg);
  }
  Envia(ctx, t, msg, sessao, item, {}, chave ? &*chave : nullptr);
}

void RespondeConsultaEmvDebito(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::string_view cartao, std::vector<uint8_t>& msg,
                               SessaoPdv& sessao, int rede, bool trilha) {
  ContextoCartoes& c = Cartoes(ctx);
  // A network chosen by the caller is kept; the BIN tables are asked only when it passes kSemRede.
  if (rede == kSemRede) rede = DeterminaRedeDebito(c.bins, cartao, Empresa(msg), Terminal(msg));
  if (rede == kSemRede) return Recusa1(ctx, t, msg, sessao, MsgCartaoNaoConfigurado);
  if (!ValidaNumeroCartao(c.bins, cartao, rede)) return Recusa1(ctx, t, msg, sessao, MsgCartaoInvalido);
  // Placed before the forward, so a module that answers for itself does not receive a track-1
  // reading its network does not take.
  if (trilha && !RedeAceitaTrilha1(c.bins, rede))
    return Recusa1(ctx, t, msg, sessao, MsgErroLeituraCartao);
  if (ModuloRespondeConsulta(c, rede)) return Encaminha(ctx, t, rede, msg, sessao);
  ItemEmv43 item;
  ItemEmv(item, rede, IndiceBandeiraDebito(c.bins, cartao, rede),
          "0" "0000" "1" "0" "00" "99" "0000" "31122008" "31122008" "000");
  // A text of up to 20 characters is answered without track data, where RespondeConsultaDebito
  // would refuse it for most networks.
  if (cartao.size() > kMinTrilha && !Isenta(c, rede)) {
    if (!LeTrilha(cartao, std::span<char>(item).subspan(10, 4)))
      return Recusa1(ctx, t, msg, sessao, MsgCartaoInvalido);
    // Set once LeTrilha has filled positions 10 to 13, so the flag never announces digits that are
    // not there.
    item[9] = '1';
  }
  auto chave = ChaveTrabalho(c, rede, msg);
  std::string tipos;
  TiposPagamentoDebitoEmv(rede, Empresa(msg), tipos, item);
  Envia(ctx, t, msg, sessao, item, tipos, &chave);
}
