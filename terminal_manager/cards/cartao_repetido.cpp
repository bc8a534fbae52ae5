/*
 * Limits how many approved purchases a card may make, in two steps tied together by the session.
 * VerificaCartaoRepetido decides whether the request is under control, leaves the card text and a
 * pending flag in the session and compares the table's count with the limit. ContaCartaoRepetido
 * later consumes that flag when the reply arrives and adds to the table if the purchase was
 * approved. A background thread ages the table through PassoLimpezaCartoes, so the table is
 * touched under the company mutex in all three places.
 */
#include "terminal_manager/cards/cartao_repetido.h"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/cards/bandeira_cartao.h"
#include "terminal_manager/cards/cartao.h"
#include "terminal_manager/cards/contexto_cartoes.h"
#include "wire/classes_funcao.h"

namespace {

constexpr uint8_t kFuncCancelamentoCartao36 = 0x36, kFuncCancelamentoCartao37 = 0x37;
// One byte is kept back so that the text in the session still ends in a zero, which strnlen looks
// for when the reply is counted.
constexpr size_t kMaxTextoRepetido = kTamTextoCartaoRepetido - 1;
constexpr size_t kPilhaLimpezaCartoes = 18432;

// The control key of a credit card's brand.
int ChaveCredito(const ConfigLanvek& cfg, int bandeira) {
  switch (bandeira) {
    case kBandeiraVisa:
      return cfg.Visa;
    case kBandeiraAmex:
    case kBandeiraSollo:
      return cfg.AmexSollo;
    case kBandeiraMastercard:
    case kBandeiraDiners:
    case kBandeiraSideCard:
    case kBandeiraPrivateLabel:
    case kBandeiraRedeshop:
      return cfg.MastercardDiners;
    default:
      return 0;
  }
}

// The control key of the network a debit card was decided for.
int ChaveDebito(const ConfigLanvek& cfg, int rede) {
  switch (rede) {
    case 1: return cfg.DebitoTecban;
    case 4: return cfg.DebitoVisanet;
    case 5: return cfg.DebitoRedecard;
    default: return 0;
  }
}

bool Cancelamento(uint8_t funcao) {
  return funcao == kFuncCancelamentoCartao36 || funcao == kFuncCancelamentoCartao37 ||
         funcao == kFuncCancelamentoCreditoIdentif;
}

// The card text of the request's card field: a leading non-digit skipped, up to '=' or
// the end, at most 19 characters.
std::string TextoCartao(std::span<const uint8_t> msg) {
  std::span<const uint8_t> campo;
  if (!CampoCartaoMensagem(msg, campo)) return {};
  if (!campo.empty() && !std::isdigit(campo[0])) campo = campo.subspan(1);
  std::string cartao;
  for (uint8_t b : campo) {
    if (b == '=' || cartao.size() == kMaxTextoRepetido) break;
    cartao.push_back(static_cast<char>(b));
  }
  return cartao;
}

// explicit_bzero is used because a plain memset of data not read again may be optimised away.
void LimpaPendente(SessaoPdv& sessao) {
  sessao.cartaoPendente = 0;
  explicit_bzero(sessao.textoCartao.data(), sessao.textoCartao.size());
}

}  // namespace

bool VerificaCartaoRepetido(ContextoRecepcao& ctx, const TravaPedidos&, std::span<const uint8_t> msg,
                            SessaoPdv& sessao, int) {
  // Clearing first means that each early return below leaves nothing pending, so a later reply
  // cannot count the card of an earlier request.
  LimpaPendente(sessao);
  if (ctx.cartoes == nullptr || msg.size() < kTamCabecalhoPdv) return false;
  ContextoCartoes& c = *ctx.cartoes;
  const ConfigLanvek& cfg = c.cfg;
  const uint8_t funcao = msg[kPosCodigoFuncao];
  const uint8_t grupo = GrupoFuncao(funcao);
  if (msg[kPosClasse] != kClasseTransacao || Cancelamento(funcao)) return false;
  const bool credito = grupo == kGrupoCredito30 && cfg.ControleCartaoCredito;
  const bool debito = grupo == kGrupoDebito && cfg.ControleCartaoDebito;
  if (!credito && !debito) return false;

  std::string cartao = TextoCartao(msg);
  const bool controlado =
      credito ? ChaveCredito(cfg, IndiceBandeira(c.bins, cartao)) != 0
              : ChaveDebito(cfg, DeterminaRedeDebito(c.bins, cartao, EmpresaMensagem(msg),
                                                     TerminalMensagem(msg))) != 0;
  bool recusa = false;
  if (controlado && !cartao.empty()) {
    sessao.cartaoPendente = 1;
    std::copy(cartao.begin(), cartao.end(), sessao.textoCartao.begin());
    GuardaMutex empresas(ctx.mtxEmpresas());
    // With a limit of 3, a card already counted three times is refused on its fourth purchase.
    recusa = c.repetidos.Contagem(cartao) >= cfg.NumeroLimiteComprasPorPeriodo;
  }
  // The session keeps its own copy for the reply, so this local one can be wiped now.
  explicit_bzero(cartao.data(), cartao.size());
  return recusa;
}

void ContaCartaoRepetido(ContextoRecepcao& ctx, const TravaPedidos&, std::span<const uint8_t> resposta,
                         SessaoPdv& sessao) {
  if (sessao.cartaoPendente == 0) return;
  const std::string_view cartao(reinterpret_cast<const char*>(sessao.textoCartao.data()),
                                strnlen(reinterpret_cast<const char*>(sessao.textoCartao.data()),
                                        kMaxTextoRepetido));
  // A reply too short to hold a class, or with a class other than 0, counts nothing but still ends
  // the pending state below.
  if (ctx.cartoes != nullptr && resposta.size() > kPosClasse && resposta[kPosClasse] == 0) {
    GuardaMutex empresas(ctx.mtxEmpresas());
    // A full table counts nothing new: such cards pass until entries are purged.
    (void)ctx.cartoes->repetidos.Conta(cartao, AgoraZelto());
  }
  // `cartao` is a view into the session's text, so the wipe has to come after Conta.
  LimpaPendente(sessao);
}

void PassoLimpezaCartoes(ContextoRecepcao& ctx, time_t agora, time_t& ultimo) {
  if (ctx.cartoes == nullptr) return;
  GuardaMutex empresas(ctx.mtxEmpresas());
  if (agora > ultimo)
    ctx.cartoes->repetidos.Expira(agora, ctx.cartoes->cfg.TempoDeBloqueio);
  else
    ctx.cartoes->repetidos.Esvazia();
  // Updated in both branches: after the clock is set back, the next round measures from the new
  // time and goes back to normal ageing.
  ultimo = agora;
}

// The loop has no exit, so the context passed in must outlive the thread. It sleeps before the
// first round, which keeps `ultimo` from equalling the current time and emptying the table at
// once.
void LimpaCartoesRepetidos(void* recepcao) {
  auto& ctx = *static_cast<ContextoRecepcao*>(recepcao);
  time_t ultimo = AgoraZelto();
  for (;;) {
    DosSleep(kIntervaloLimpezaCartoesMs);
    PassoLimpezaCartoes(ctx, AgoraZelto(), ultimo);
  }
}

bool IniciaLimpezaCartaoRepetido(ContextoRecepcao& ctx) {
  return IniciaThread(LimpaCartoesRepetidos, &ctx, kPilhaLimpezaCartoes) == 0;
}
