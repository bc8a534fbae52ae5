#include "terminal_manager/emv/consulta_cartao_emv.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string.h>

#include "terminal_manager/cards/bandeira_cartao.h"
#include "terminal_manager/cards/decisao_cartao.h"
#include "terminal_manager/cards/consulta_cartao.h"
#include "terminal_manager/cards/contexto_cartoes.h"
#include "terminal_manager/cards/pecas_consulta.h"
#include "terminal_manager/cards/tipos_pagamento.h"
#include "terminal_manager/intake/campos_pdv.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "terminal_manager/plugins/bibliotecas.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"

using namespace consulta;

namespace {

constexpr int kMaiorRedeNomeada = 204;
constexpr int kRedeVisanet = 4, kRedeVisa125 = 125, kRedeClubcard = 23;
constexpr int kRedeDolmavera = 28, kRedeAlternativa = 190;
constexpr int kRedesSemLink[] = {55, 170};  // without their link they go to 190
constexpr int kMaiorModuloDiagnostico = 250;
constexpr size_t kMinTrilha = 20;  // longer card texts carry track data
constexpr size_t kPosBandeira = 4, kPosTrilha = 9, kPosFinal = 10, kPosSenha = 14;
constexpr PosicoesSenha kPosicoesSenha{kPosTrilha, kPosFinal, kPosSenha};
static_assert(kSenhaConsultaEmv.bandeiraVisa4 == kPosBandeira);

constexpr std::string_view kOpcaoEmv = "EMV:1";
constexpr std::string_view kOpcaoMaid = "MAID:1";
constexpr std::string_view kCampoEmvAntigo = "Emv:";
constexpr uint32_t kRespostaEmv = 0x02, kRespostaMaid = 0x20;
constexpr size_t kMinRestoOpcao = 5;  // a field is looked at while this much data remains

// Item '1' after the network and brand index: no track, PIN flag '0', no fee, "99"
// instalments, both date limits, CVV2 and guarantee off.
constexpr std::string_view kRestoItemEmv =
    "0" "0000" "0" "0" "00" "99" "0000" "31122008" "31122008" "0" "0" "0";

bool TemIgual(std::string_view cartao) { return cartao.find('=') != std::string_view::npos; }

// The bytes of the data fields the header's data length names and the message holds.
std::span<uint8_t> Dados(std::vector<uint8_t>& msg) {
  const size_t n = std::min<size_t>(wire::LeU16(msg, kPosTamDados), msg.size() - kTamCabecalhoPdv);
  return std::span<uint8_t>(msg).subspan(kTamCabecalhoPdv, n);
}

bool Igual(std::span<const uint8_t> campo, std::string_view texto) {
  return campo.size() == texto.size() && std::equal(campo.begin(), campo.end(), texto.begin());
}

// "EMV:1" and "MAID:1" among the fields, each compared whole; true when "EMV:1" is there.
bool LeOpcoes(std::span<const uint8_t> dados, SessaoPdv& sessao) {
  bool emv = false;
  size_t pos = 0;
  while (pos < dados.size() && dados.size() - pos >= kMinRestoOpcao) {
    const size_t fim = static_cast<size_t>(
        std::find(dados.begin() + static_cast<std::ptrdiff_t>(pos), dados.end(), 0) - dados.begin());
    const auto campo = dados.subspan(pos, fim - pos);
    if (Igual(campo, kOpcaoEmv)) {
      emv = true;
      sessao.flagsResposta |= kRespostaEmv;
    } else if (Igual(campo, kOpcaoMaid)) {
      sessao.flagsResposta |= kRespostaMaid;
    }
    pos = fim + 1;
  }
  return emv;
}

// Old EMV terminals name no network but write "Emv:" in the first field: the query
// becomes the one they mean, the first field empty and "EMV:1" at the end, so that the
// module it may reach reads it as any other. The card-field offset moves with the data:
// the module and the audit masking find the card by it.
bool ConverteEmvAntigo(std::vector<uint8_t>& msg) {
  const uint16_t tamDados = wire::LeU16(msg, kPosTamDados);
  const size_t acrescimo = kOpcaoEmv.size() + 1 - kCampoEmvAntigo.size();
  if (static_cast<size_t>(tamDados) + acrescimo > 0xFFFF || Dados(msg).size() != tamDados) return false;
  const auto inicio = msg.begin() + kTamCabecalhoPdv;
  msg.erase(inicio, inicio + static_cast<std::ptrdiff_t>(kCampoEmvAntigo.size()));
  const auto fim = msg.begin() + static_cast<std::ptrdiff_t>(kTamCabecalhoPdv + tamDados -
                                                             kCampoEmvAntigo.size());
  const auto pos = msg.insert(fim, kOpcaoEmv.begin(), kOpcaoEmv.end());
  msg.insert(pos + static_cast<std::ptrdiff_t>(kOpcaoEmv.size()), uint8_t{0});
  wire::GravaU16(msg, kPosTamDados, static_cast<uint16_t>(tamDados + acrescimo));
  const int16_t campoCartao = wire::LeI16(msg, kPosCampoCartao);
  if (campoCartao >= static_cast<int16_t>(kCampoEmvAntigo.size()))
    wire::GravaI16(msg, kPosCampoCartao, static_cast<int16_t>(campoCartao - kCampoEmvAntigo.size()));
  return true;
}

// Two 'D' audit records of a module number no network table holds: the network-to-module
// table (250 signed 32-bit numbers), then the card text masked as a card field. Each
// carries its number, the network handed over and the module in the suffix.
void GravaDiagnostico(ContextoRecepcao& ctx, int primeiro, int entregue, int modulo,
                      std::string_view cartao) {
  ContextoCartoes& c = Cartoes(ctx);
  std::vector<uint8_t> tabela(kNumRedes * 4);
  for (int rede = 0; rede < kNumRedes; ++rede) {
    const auto v = static_cast<uint32_t>(c.modulos.TabRedeModulo(rede));
    for (size_t b = 0; b < 4; ++b)
      tabela[static_cast<size_t>(rede) * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  ctx.audit.GravaMensagem('D', tabela, primeiro, entregue, modulo, 0);
  std::vector<uint8_t> texto(cartao.begin(), cartao.end());
  ctx.audit.GravaMensagem('D', texto, primeiro + 1, entregue, modulo, 0, MascaraCartaoAudit);
  explicit_bzero(texto.data(), texto.size());
}

bool ForaDaTabela(int m) { return m < 0 || m >= kNumRedes; }
bool ForaDoDiagnostico(int m) { return m < 0 || m > kMaiorModuloDiagnostico; }

int Roteamento(const ContextoCartoes& c, int modulo, std::string_view cartao,
               std::span<const uint8_t> msg) {
  if (c.bibliotecas == nullptr) return modulo;
  const std::string texto(cartao);
  return c.bibliotecas->ConsultaRoteamentoExterno(1, modulo, texto.c_str(), msg.data(),
                                                  static_cast<int>(msg.size()));
}

// The 4 characters of positions 10-13 for network 23's cards whose check digit clubcard.ini
// places: from the p-th card character (counted from 1) when '=' leaves room for them.
void FinalClubcard(const ContextoCartoes& c, std::string_view cartao, ItemEmv43& item) {
  const int p = c.cfg.PosicaoDigitoControleClubcard;
  const size_t igual = cartao.find('=');
  if (p > 0 && igual != std::string_view::npos && igual >= static_cast<size_t>(p) + 3)
    std::copy_n(cartao.begin() + (p - 1), 4, item.begin() + kPosFinal);
}

// Why an answer could not be built.
using Recusa = std::optional<IdMensagem>;

// The 4/125 exchange by the EMV option: an EMV terminal's Visa cards go to 125, any other
// terminal's to 4; a link that was never started cannot take them.
Recusa TrocaVisa(ContextoCartoes& c, bool emv, int& m, bool visa4Aceita) {
  if (emv && m == kRedeVisanet) {
    m = kRedeVisa125;
    if (!Ativo(c, kRedeVisa125)) return MsgErroInterface;
  } else if (!emv && m == kRedeVisa125) {
    m = kRedeVisanet;
    if (!Ativo(c, kRedeVisanet) && !visa4Aceita) return MsgErroInterface;
  }
  return std::nullopt;
}

// A module that answers card queries itself gets the request while it is connected.
void EncaminhaSeConectado(ContextoRecepcao& ctx, const TravaPedidos& t, int m,
                          std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  if (Conectado(Cartoes(ctx), m))
    Encaminha(ctx, t, m, msg, sessao);
  else
    Recusa1(ctx, t, msg, sessao, MsgCartaoNaoConfigurado);
}

}  // namespace

void ConsultaCartaoEmv(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                       SessaoPdv& sessao) {
  if (ctx.cartoes == nullptr || msg.size() < kTamCabecalhoPdv) {
    RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
    return;
  }
  ContextoCartoes& c = Cartoes(ctx);
  bool emv = LeOpcoes(Dados(msg), sessao);
  auto campos = CamposDadosPdv(msg);
  int n = ValorDecimalTexto(CampoPdv(campos, 1));
  if (n < 1 || n > kMaiorRedeNomeada) {
    if (!emv && CampoPdv(campos, 1) == kCampoEmvAntigo && ConverteEmvAntigo(msg)) {
      emv = true;
      sessao.flagsResposta |= kRespostaEmv;
      campos = CamposDadosPdv(msg);
    }
    n = kSemRede;
  } else if (ModuloRespondeConsulta(c, n)) {
    EncaminhaSeConectado(ctx, t, n, msg, sessao);
    return;
  } else if (!RedeColetaSenha(n) && !Conectado(c, n)) {
    Recusa1(ctx, t, msg, sessao, MsgCartaoNaoConfigurado);
    return;
  }

  const int tipo = ValorDecimalTexto(CampoPdv(campos, 3));
  std::string cartao;
  const bool trilha = campos.size() >= 4 && ExtraiNumeroCartao(cartao, campos[3]);
  const std::string data = CampoPdv(campos, 5);
  if (!data.empty() && data.size() != 4) {
    Recusa1(ctx, t, msg, sessao, MsgDataInvalida);
  } else if (tipo >= 10 && tipo <= 14) {
    EncaminhaConsultaPagamentos(ctx, t, msg, sessao);
  } else if (tipo == 0 && n == kRedeColetaSenha) {
    RespondeConsultaEmvRede(ctx, t, cartao, msg, sessao, n, trilha);
  } else if (tipo == 0) {
    RespondeConsultaEmvCredito(ctx, t, cartao, msg, sessao, n, emv, trilha);
  } else if (tipo == 4) {
    RespondeConsultaEmvDebito(ctx, t, cartao, msg, sessao, n, trilha);
  } else if (tipo == 7 || tipo == 8) {
    RespondeConsultaEmvTipoBin(ctx, t, cartao, msg, sessao, n, tipo, trilha);
  } else {
    RespondeConsultaEmvTipoDebito(ctx, t, cartao, msg, sessao, n, emv, trilha);
  }
  explicit_bzero(cartao.data(), cartao.size());
}

void RespondeConsultaEmvCredito(ContextoRecepcao& ctx, const TravaPedidos& t,
                                std::string_view cartao, std::vector<uint8_t>& msg,
                                SessaoPdv& sessao, int rede, bool emv, bool trilha) {
  ContextoCartoes& c = Cartoes(ctx);
  const auto recusa = [&](IdMensagem id) { Recusa1(ctx, t, msg, sessao, id); };
  int m = rede;
  if (m == kSemRede) m = DeterminaRedeCredito(c.bins, cartao, Empresa(msg), Terminal(msg));
  m = Roteamento(c, m, cartao, msg);
  for (const int semLink : kRedesSemLink)
    if (m == semLink && !Ativo(c, semLink)) m = kRedeAlternativa;
  if (BinBloqueado(c.bins, cartao, m)) m = kSemRede;
  if (m == kSemRede) return recusa(MsgCartaoNaoConfigurado);
  if (ForaDoDiagnostico(m)) GravaDiagnostico(ctx, 1, rede, m, cartao);
  const bool visa4 = EmpresaUsaVisa4(c.bins, Empresa(msg), cartao);
  if (const Recusa r = TrocaVisa(c, emv, m, visa4)) return recusa(*r);
  if (m == kRedeVisanet && visa4) m = kRedeVisa125;
  if (!ValidaNumeroCartao(c.bins, cartao, m)) return recusa(MsgCartaoInvalido);
  if (trilha && !RedeAceitaTrilha1(c.bins, m)) return recusa(MsgErroLeituraCartao);
  // A number the per-network tables do not hold (the routing library may answer any):
  // nothing past this point may index them.
  if (ForaDaTabela(m)) {
    if (ForaDoDiagnostico(m)) GravaDiagnostico(ctx, 3, rede, m, cartao);
    return recusa(MsgCartaoNaoConfigurado);
  }
  if (c.cfg.BloqueiaCartaoTrilha[static_cast<size_t>(m)] != 0 && TemIgual(cartao))
    return recusa(MsgUseTrnDigitada);
  if (ModuloRespondeConsulta(c, m)) return EncaminhaSeConectado(ctx, t, m, msg, sessao);

  ItemEmv43 item;
  ItemEmv(item, m, IndiceBandeiraTabela(c.bins, cartao), kRestoItemEmv);
  if (cartao.size() > kMinTrilha && RedeSemBandeira(c.modulos, m) == 0) {
    if (!LeTrilha(cartao, std::span<char>(item).subspan(kPosFinal, 4)))
      return recusa(MsgCartaoInvalido);
    item[kPosTrilha] = '1';
    if (m == kRedeClubcard) FinalClubcard(c, cartao, item);
  }
  if (const Recusa r = FlagSenhaCredito(c, m, cartao, item, kPosicoesSenha, kSenhaConsultaEmv))
    return recusa(*r);

  std::optional<ChaveConsulta> chave;
  if (item[kPosSenha] != '0') chave = ChaveTrabalho(c, m, msg);
  std::string tipos;
  const int k = TiposPagamentoCreditoEmv(m, Empresa(msg), cartao, tipos, item);
  tipos.resize(std::min<size_t>(static_cast<size_t>(std::max(k, 0)), tipos.size()));
  Envia(ctx, t, msg, sessao, item, tipos, chave ? &*chave : nullptr);
}

void RespondeConsultaEmvTipoDebito(ContextoRecepcao& ctx, const TravaPedidos& t,
                                   std::string_view cartao, std::vector<uint8_t>& msg,
                                   SessaoPdv& sessao, int rede, bool emv, bool trilha) {
  ContextoCartoes& c = Cartoes(ctx);
  const auto recusa = [&](IdMensagem id) { Recusa1(ctx, t, msg, sessao, id); };
  int m = rede;
  if (Conectado(c, kRedeDolmavera) && cartao.substr(0, 3) == "310") m = kRedeDolmavera;
  if (m == kSemRede) m = DeterminaRedeDebito(c.bins, cartao, Empresa(msg), Terminal(msg));
  if (m == kSemRede || ForaDaTabela(m)) return recusa(MsgCartaoNaoConfigurado);
  if (const Recusa r = TrocaVisa(c, emv, m, false)) return recusa(*r);
  if (!ValidaNumeroCartao(c.bins, cartao, m)) return recusa(MsgCartaoInvalido);
  if (trilha && !RedeAceitaTrilha1(c.bins, m)) return recusa(MsgErroLeituraCartao);
  const uint8_t primeiro = msg[kPosTerminal];
  if (c.cfg.BloqueiaVoucher && primeiro >= 0x30 && primeiro <= 0x3F &&
      BinNaLista(cartao, c.bins.listas[kListaVoucherProibido]))
    return recusa(MsgCartaoNaoAceitoPagto);
  if (ModuloRespondeConsulta(c, m)) return EncaminhaSeConectado(ctx, t, m, msg, sessao);

  ItemEmv43 item;
  ItemEmv(item, m, IndiceBandeiraDebito(c.bins, cartao, m), kRestoItemEmv);
  std::array<char, 4> final4{};
  if (m != kRedeDolmavera && !LeTrilha(cartao, final4)) return recusa(MsgCartaoInvalido);
  item[kPosSenha] = FlagSimulador(c).value_or('1');
  if (const Recusa r = RegraVisa4Debito(m, cartao, final4, item, kPosicoesSenha))
    return recusa(*r);
  auto chave = ChaveTrabalho(c, m, msg);
  std::string tipos;
  if (m != kRedeDolmavera) TiposPagamentoDebitoEmv(m, Empresa(msg), tipos, item);
  Envia(ctx, t, msg, sessao, item, tipos, &chave);
}

void RespondeConsultaEmvTipoBin(ContextoRecepcao& ctx, const TravaPedidos& t,
                                std::string_view cartao, std::vector<uint8_t>& msg,
                                SessaoPdv& sessao, int rede, int tipoConsulta, bool trilha) {
  ContextoCartoes& c = Cartoes(ctx);
  if (trilha) return Recusa1(ctx, t, msg, sessao, MsgCartaoInvalido);
  int m = rede;
  if (m == kSemRede) m = DeterminaRedeTipoBin(c.bins, cartao, Empresa(msg), Terminal(msg), tipoConsulta);
  if (m == kSemRede || !ModuloRespondeConsulta(c, m))
    return Recusa1(ctx, t, msg, sessao, MsgCartaoNaoConfigurado);
  // Whether or not it is marked connected: a queue without reader refuses the write.
  Encaminha(ctx, t, m, msg, sessao);
}
