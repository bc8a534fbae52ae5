/*
 * Chooses the module that serves a terminal's request and sends it there, or answers the terminal
 * itself when the request cannot be routed. `Despacha` asks `ObtemNumeroModulo` for a number,
 * which comes from confirmation or transaction routing by message class and, unless the routing
 * opts out, passes `VerificacoesFinais`. The number is a module or a mark for none, all or the pin
 * pad monitor, and each mark leaves `Despacha` early. Routing and sending may change `msg` in
 * place, so its size is tested again and its header copied before the send. `Despacha0400` skips
 * the routing, since its caller gives the module.
 */
#include "terminal_manager/links/despacho.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "basico/ini.h"
#include "basico/mascara_cartao.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "terminal_manager/adm/dados_adm.h"
#include "terminal_manager/cards/decisao_cartao.h"
#include "terminal_manager/cards/cartao_repetido.h"
#include "terminal_manager/companies/carga_empresa.h"
#include "terminal_manager/intake/casos_especiais.h"
#include "terminal_manager/pinpad/monitor_pinpad.h"
#include "terminal_manager/links/envio_modulo.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "wire/codigo_rede.h"

// The BIN tables and the dispatch speak of the same capability bit and "no module".
static_assert(kFlagModuloConfirmacaoNaoLocal == kFlagModuloSemConfirmacaoLocal);
static_assert(kSemRede == kSemModulo);

namespace {

// The data of a current-header message as far as it is held.
std::span<const uint8_t> DadosDe(std::span<const uint8_t> msg) {
  // The declared length is cut to the bytes held: a header announcing 500 data bytes with 20
  // received gives 20. The result is a view into `msg` and dies when `msg` is erased or resized.
  if (msg.size() < kTamCabecalhoPdv) return {};
  const size_t tam = std::min<size_t>(wire::LeU16(msg, kPosTamDados), msg.size() - kPosDados);
  return msg.subspan(kPosDados, tam);
}

// Field `n` (from 0) of the data: the bytes up to its NUL or the end of the data, and
// where it starts. False when the data holds fewer fields.
bool Campo(std::span<const uint8_t> dados, int n, std::span<const uint8_t>& campo,
           size_t* inicio = nullptr) {
  // Empty fields count: in "5", NUL, NUL, "7" field 1 is empty and field 2 is "7". A NUL at the
  // very end opens no further field, and on false `campo` and `inicio` are left untouched.
  size_t pos = 0;
  for (int i = 0; pos < dados.size(); ++i) {
    size_t fim = pos;
    while (fim < dados.size() && dados[fim] != 0) ++fim;
    if (i == n) {
      campo = dados.subspan(pos, fim - pos);
      if (inicio) *inicio = pos;
      return true;
    }
    pos = fim + 1;
  }
  return false;
}

// Decimal value of field `n`; 0 when absent.
int32_t ValorCampo(std::span<const uint8_t> dados, int n) {
  // Callers cannot tell an absent field from one whose value is 0.
  std::span<const uint8_t> campo;
  return Campo(dados, n, campo) ? ValorDecimalTexto(campo) : 0;
}

// For numbers a terminal supplies: whatever is not a valid module number becomes `kSemModulo`, so
// it cannot pass for one of the special marks.
constexpr int Limita(int n) { return NumeroModuloValido(n) ? n : kSemModulo; }

// "The field" of a request: the first data field, the third for version 0x300 exactly
// (after the two routing fields).
int IndiceCampo(uint16_t versao) { return versao == kVersao0300 ? 2 : 0; }

// Service code of function group 0xF0 -> network whose module serves it (codes 6 and 25
// depend on settings; 23, 26 and 31 name the module in the next field).
constexpr std::pair<int, int> kServicos[] = {
    {0, 18},  {1, 19},  {2, 28},  {3, 29},  {4, 30},  {5, 56},  {8, 37},  {9, 5},   {12, 42},
    {13, 4},  {14, 44}, {15, 49}, {16, 15}, {17, 52}, {21, 1},  {24, 4},  {27, 62}, {28, 21},
    {29, 66}, {33, 83}, {34, 86}, {35, 25}, {36, 88}, {41, 99}, {108, 108}};

// Cheque-consultation networks, in the order they are tried.
constexpr int kRedesCheque72[] = {9, 13, 24, 16, 60, 74, 75, 107, 84, 53, 90, 85, 10, 102, 135};
// Order matters, as the first network that is its own module wins. Unlike the list above, this one
// lacks 13, adds 117 and tries 16 before 24.
constexpr int kRedesCheque70[] = {9, 16, 24, 60, 74, 75, 107, 84, 53, 90, 85, 10, 102, 117, 135};

constexpr int kModuloServicoFF = 40;
constexpr int kModuloServicoF3 = 110;
constexpr int kModuloFixo05 = 1;
constexpr int kModuloGrupo50 = 11;
constexpr int kModuloDebito2F = 4;
constexpr int kModuloPerifericoA = 55, kModuloPerifericoB = 170;

}  // namespace

// ---- The modules over the module links -------------------------------------------------

bool ModulosPorLinks::ModuloAtivo(int modulo) { return links_.ModuloAtivo(modulo); }
bool ModulosPorLinks::ModuloConectado(int modulo) { return links_.ModuloConectado(modulo); }
int ModulosPorLinks::TabRedeModulo(int rede) { return links_.ModuloDaRede(rede); }
// The number is checked first, so the links are not asked about a mark or an out-of-range value.
bool ModulosPorLinks::TestaFlagModulo(int modulo, uint32_t bits) {
  return NumeroModuloValido(modulo) && links_.TestaFlagModulo(modulo, bits);
}
int ModulosPorLinks::EnviaMsgZelto(ContextoRecepcao&, const TravaPedidos& t, int modulo,
                                   std::vector<uint8_t>& msg, SessaoPdv* sessao,
                                   bool semReconexao) {
  return envia_msg_zelto(links_, t, modulo, msg, sessao, semReconexao);
}
int ModulosPorLinks::EnviaMsgZelto0400(ContextoRecepcao&, const TravaPedidos& t, int modulo,
                                       std::vector<uint8_t>& msg, SessaoPdv& sessao,
                                       bool semReconexao) {
  return EnviaMsgZelto_0x0400(links_, t, modulo, msg, &sessao, semReconexao);
}


// ---- Table look-ups, bounded ----------------------------------------------------------------

bool DespachoLanvek::Ativo(int modulo) {
  // A mark or a number outside 0 to `kNumRedes` - 1 counts as inactive and never reaches the
  // module table.
  return modulo >= 0 && modulo < kNumRedes && modulos_.ModuloAtivo(modulo);
}

bool DespachoLanvek::Conectado(int modulo) {
  return modulo >= 0 && modulo < kNumRedes && modulos_.ModuloConectado(modulo);
}

int DespachoLanvek::RedeModulo(int rede) {
  // Network numbers may come straight from message bytes or settings, so the range is checked
  // before the look-up.
  if (rede < 0 || rede >= kNumRedes) return kSemModulo;
  return modulos_.TabRedeModulo(rede);
}

// ---- The dispatch step ------------------------------------------------------------------

void DespachoLanvek::Despacha(ContextoRecepcao& ctx, const TravaPedidos& t,
                              std::vector<uint8_t>& msg, SessaoPdv& sessao,
                              const ConfEmpresa* conf) {
  if (msg.size() < kTamCabecalhoPdv) return;
  int n = 0;
  // An invalid card field or an empty terminal code skips the routing and goes to the error reply
  // below. Here 0 means not decided yet.
  if (CampoCartaoInvalido(msg) || msg[kPosTerminal] == 0) n = kSemModulo;
  if (n == 0) {
    n = ObtemNumeroModulo(ctx, t, sessao, msg);
    // For these two modules a service request may be given another number, and `msg` may be
    // rewritten on the way.
    if ((n == kModuloPerifericoA || n == kModuloPerifericoB) &&
        msg[kPosCodigoFuncao] == kFuncServicos)
      n = ReencaminhaPeriferico(ctx, t, modulos_, n, msg);
    if (msg.size() < kTamCabecalhoPdv) return;  // a re-routing broke its contract
  }

  // The three marks are handled before the number is treated as a link; past this point `n` has to
  // be a valid, connected module.
  if (n == kSemModulo) {
    RespostaErroS1(ctx, t, msg, sessao, kClasseRespostaErro, TextoErroSemModulo(*ctx.mensagens, msg));
    return;
  }
  if (n == kTodosModulos) {
    Difunde(ctx, t, msg, sessao, conf);
    return;
  }
  if (n == kModuloAdm901) {
    // This request goes to the monitor's store and not over a link. A refusal is answered with the
    // transaction class, unlike the other errors here.
    if (GuardaMsgPinPad(ctx, msg) != 0)
      RespostaErroS1(ctx, t, msg, sessao, kClasseTransacao,
                     ctx.Texto(MsgErroModuloMonitorPinpadInativo));
    return;
  }

  const uint8_t classe = msg[kPosClasse];
  if (cfg_.HabilitaEnvioDPinMonitPinPad.get() && classe == kClasseTransacao && n == 5)
    (void)GuardaMsgPinPad(ctx, msg);  // a copy for the monitor; a refusal is no matter
  // Only a transaction is told that its network is unreachable; other classes, confirmations
  // included, end without a reply.
  if (!NumeroModuloValido(n) || !Conectado(n)) {
    if (classe == kClasseTransacao)
      RespostaErroS1(ctx, t, msg, sessao, kClasseRespostaErro, ctx.Texto(MsgRedeInvalida));
    return;
  }
  // Comes after the connection test, so a request already refused for its network does not reach
  // the repeat check.
  if (VerificaCartaoRepetido(ctx, t, msg, sessao, n)) {
    RespostaErroS1(ctx, t, msg, sessao, kClasseRespostaErro, ctx.Texto(MsgCartaoRepetido));
    return;
  }
  const uint8_t grupo = GrupoFuncao(msg[kPosCodigoFuncao]);
  if (classe == kClasseTransacao &&
      (grupo == kGrupoCredito || grupo == kGrupoDebito || grupo == kGrupoCredito30)) {
    // Must run before the header is copied, so that the copy matches what is sent.
    AjustaCampoCartao(bins_, msg, n);
  }

  // The send works on `msg` itself and may leave it shorter than a header, so the replies after it
  // rely on this copy.
  std::array<uint8_t, kTamCabecalhoPdv> cabecalho;
  std::copy_n(msg.begin(), kTamCabecalhoPdv, cabecalho.begin());
  if (ConfirmacaoLocal(modulos_, cfg_, n, msg)) {
    // The terminal gets its local confirmation only once the send has returned 1, never before.
    if (modulos_.EnviaMsgZelto(ctx, t, n, msg, &sessao, false) == 1) {
      EnviaConfirmacaoLocal(ctx, t, cabecalho, sessao);
      // Answered here: a reply of the module to it would reach no one waiting.
      sessao.aguardando = PedidoAguardandoModulo{};
    }
    return;
  }
  if (modulos_.EnviaMsgZelto(ctx, t, n, msg, &sessao, false) != 1) {
    // The error reply needs a whole header to answer to, so a message cut short by the send gets
    // its own back, without data.
    if (msg.size() < kTamCabecalhoPdv) msg.assign(cabecalho.begin(), cabecalho.end());
    RespostaErroS1(ctx, t, msg, sessao, kClasseRespostaErro, ctx.Texto(MsgRedeInvalida));
  }
}

void DespachoLanvek::Difunde(ContextoRecepcao& ctx, const TravaPedidos& t,
                             std::vector<uint8_t>& msg, SessaoPdv& sessao,
                             const ConfEmpresa* conf) {
  // Kept apart because the code in `base` may be replaced below, while the answer at the end
  // depends on what the terminal asked.
  const uint8_t funcao = msg[kPosCodigoFuncao];
  try {
    std::vector<uint8_t> base;
    // An oversized message is shortened at a field boundary, so modules never see part of a field.
    if (msg.size() > kMaxMensagemDifusao)
      CortaMensagemDifusao(msg, base);
    else
      base = msg;
    // Modules get the module form of opening and closing; `msg` keeps the terminal's code for the
    // answer.
    if (funcao == kFuncAberturaTerminal) base[kPosCodigoFuncao] = kFuncAberturaModulo;
    if (funcao == kFuncFechamentoTerminal) base[kPosCodigoFuncao] = kFuncFechamentoModulo;
    // The send may rewrite its copy (trailers): each module gets a fresh one, with room.
    std::vector<uint8_t> copia;
    // Reserved once, so refilling the copy for each module needs no new allocation while a send
    // adds no more than this room.
    copia.reserve(base.size() + kMaxMensagemDifusao);
    // Copies go out without a session and their results are ignored: the terminal is answered
    // once, after the loop.
    for (int m = 1; m <= kModuloMaximo; ++m) {
      if (!Conectado(m)) continue;
      copia.assign(base.begin(), base.end());
      // A module that cannot take its copy has its link found dead by the send itself;
      // the others still get theirs, and the terminal's answer does not wait for it.
      (void)modulos_.EnviaMsgZelto(ctx, t, m, copia, nullptr, false);
    }
  } catch (const std::bad_alloc&) {
    // Returning here keeps an opening or closing answer from following the error.
    RespostaErroS1(ctx, t, msg, sessao, kClasseRespostaErro, ctx.Texto(MsgSemMemoria));
    return;
  }

  // Other broadcast functions get no answer from here.
  if (funcao == kFuncAberturaTerminal)
    lanvek::RespondeAberturaTerminal(ctx, t, msg, sessao, conf, versao_);
  else if (funcao == kFuncFechamentoTerminal)
    lanvek::RespondeFechamentoTerminal(ctx, t, msg, sessao);
}

void DespachoLanvek::Despacha0400(ContextoRecepcao& ctx, const TravaPedidos& t,
                                  std::vector<uint8_t>& msg, SessaoPdv& sessao, uint16_t modulo) {
  // The header's module number is the terminal's word: only 1-249 can name a link.
  if (!NumeroModuloValido(modulo) || !Conectado(modulo)) return;
  // An undo that cannot be written gets no reply: the terminal sends it again.
  (void)modulos_.EnviaMsgZelto0400(ctx, t, modulo, msg, sessao, false);
}

// ---- ObtemNumeroModulo ----------------------------------------------------------------------

int DespachoLanvek::ObtemNumeroModulo(ContextoRecepcao& ctx, const TravaPedidos& t,
                                      SessaoPdv& sessao, std::vector<uint8_t>& msg) {
  if (msg.size() < kTamCabecalhoPdv) return kSemModulo;
  const uint8_t classe = msg[kPosClasse];
  if (ClasseFamiliaConfirmacao(classe))
    return VerificacoesFinais(ModuloConfirmacao(ctx, t, sessao, msg), msg);
  if (classe == kClasseTransacao || classe == kClasseConsulta) {
    // Set by `ModuloTransacao` when its result must be used as it stands, as with the pin pad
    // monitor's mark.
    bool semVerificacao = false;
    const int n = ModuloTransacao(msg, semVerificacao);
    return semVerificacao ? n : VerificacoesFinais(n, msg);
  }
  return kSemModulo;
}

int DespachoLanvek::ModuloConfirmacao(ContextoRecepcao& ctx, const TravaPedidos& t,
                                      SessaoPdv& sessao, std::vector<uint8_t>& msg) {
  // Tries the routing field first and then the network code inside the confirmation data. Version
  // and function are read now because `msg` may be cut below.
  const uint16_t versao = wire::LeU16(msg, kPosVersao);
  const uint8_t funcao = msg[kPosCodigoFuncao];
  {
    const std::span<const uint8_t> dados = DadosDe(msg);
    std::span<const uint8_t> primeiro;
    // A first field of more than five characters is not taken for a module number; it is left in
    // place and read as confirmation data.
    if (versao >= kVersao0300 && !dados.empty() && Campo(dados, 0, primeiro) &&
        primeiro.size() <= 5) {
      // Called while the routing fields are still in the message.
      ExportaDadosAdmConfirmacao(ctx, t, sessao, msg);
      const int n = ValorDecimalTexto(primeiro);
      // Numbers 800 to 899 share one module, and their message keeps its routing fields.
      if (n >= 800 && n <= 899) return kModuloPagamentos;
      // Removing the fields invalidates `dados` and `primeiro`, which is why `n` is computed first
      // and the data is viewed afresh after this block.
      if (funcao != kFuncServicoF3) RetiraCamposRoteamento(msg);
      // A value of 0 names no module, so routing goes on below with whatever data is left.
      if (n > 0) return n;
    }
  }
  if (funcao == kFuncServicoF2 && Ativo(kModuloPagamentos)) return kModuloPagamentos;
  if (funcao == kFuncServicoF3) return Ativo(kModuloServicoF3) ? kModuloServicoF3 : kSemModulo;

  // The network code of the confirmation data: date (4), NSU (6), network (2).
  const std::span<const uint8_t> dados = DadosDe(msg);
  int n = 0;
  // The code sits in bytes 10 and 11, so 12 bytes must be held. With fewer, or with an unreadable
  // code, there is no module.
  if (dados.size() < 12 || LeCodigoRede(dados.subspan(10, 2), n) != 1) return kSemModulo;
  // Code 0 goes to module 50 when that is active; a code beyond the network table has no module.
  if (n == 0 || n >= kNumRedes) return (n == 0 && Ativo(50)) ? 50 : kSemModulo;
  if (cfg_.ConverteRedeConfirmacao && n == 9) n = 79;
  // Apart from this fallback, the network code itself is returned as the module number, and
  // `VerificacoesFinais` rejects it if inactive.
  if (n == 46 && !Ativo(46)) n = RedeModulo(106);
  return n;
}

int DespachoLanvek::ModuloTransacao(std::span<const uint8_t> msg, bool& semVerificacao) {
  const uint16_t versao = wire::LeU16(msg, kPosVersao);
  const uint8_t funcao = msg[kPosCodigoFuncao];
  const std::span<const uint8_t> dados = DadosDe(msg);
  if (cfg_.Trace) {
    std::printf("Codigo_trn= %u, Versao Msg= 0x%04x\n", funcao, versao);
    std::fflush(stdout);
  }

  // From version 0x300 on, the first field may name the module outright: 12 gives module 12 and
  // 850 gives `kModuloPagamentos`. A value that names none falls through to routing by function.
  if (versao >= kVersao0300) {
    int n = ValorCampo(dados, 0);
    if (n >= 800 && n <= 899) n = kModuloPagamentos;
    if (NumeroModuloValido(n)) return n;
    if (n == kModuloAdm901) {
      semVerificacao = true;
      return n;
    }
  }

  const int indice = IndiceCampo(versao);
  switch (GrupoFuncao(funcao)) {
    case kGrupoLocal:
      if (funcao == kFuncModuloUm) return kModuloFixo05;
      if (funcao == kFuncModuloDoCampo) {
        // Reads field 0 even in version 0x300, unlike the limited variant below. 9999 asks for a
        // broadcast; other numbers go back unbounded and are checked by the callers.
        const int n = ValorCampo(dados, 0);
        return n == 9999 ? kTodosModulos : n;
      }
      if (funcao == kFuncModuloDoCampoLimitado) return Limita(ValorCampo(dados, indice));
      return kTodosModulos;

    case kGrupoCredito:
    case kGrupoCredito30:
    case kGrupoDebito: {
      const bool debito = GrupoFuncao(funcao) == kGrupoDebito;
      if (debito && funcao == kFuncDebitoModulo4) return kModuloDebito2F;
      if (!debito && funcao == kFuncCancelamentoCreditoIdentif) {
        // The cancellation names its network in bytes 10-11 of the field.
        std::span<const uint8_t> campo;
        size_t inicio = 0;
        int n = kSemModulo;
        if (Campo(dados, indice, campo, &inicio)) {
          int rede = 0;
          // The offset counts from the field's start but is bounded by the end of the data: a
          // field starting at 6 needs 18 bytes held and has its code in bytes 16 and 17.
          if (inicio + 12 <= dados.size() && LeCodigoRede(dados.subspan(inicio + 10, 2), rede) == 1)
            n = Limita(rede);
        }
        std::printf("Dados CANCELAMENTO_CREDITO_IDENTIF: %s/%d\n", CopiaMascarada(TextoAteNul(campo)).c_str(), n);
        std::fflush(stdout);
        return n;
      }
      const int16_t pos = wire::LeI16(msg, kPosCampoCartao);
      // The card position is a signed offset into the data. Outside it there is no card to decide
      // by, so `DecideModuloCartao` is called only with a position inside.
      if (pos < 0 || static_cast<size_t>(pos) >= dados.size()) {
        semVerificacao = true;
        return kSemModulo;
      }
      return DecideModuloCartao(bins_, msg, debito);
    }

    case kGrupoModuloDados40:
      // `VerificacoesFinais` repeats this CMT test because a module named by the routing field
      // returns before reaching here.
      return TemCampoCmt(msg) ? kSemModulo : Limita(ValorCampo(dados, indice));

    case kGrupoModuloDados50:
      // Function 0x50 names its module in the second field after any routing fields; the rest of
      // the group has a fixed module.
      return funcao == 0x50 ? Limita(ValorCampo(dados, indice + 1)) : kModuloGrupo50;

    case kGrupoModuloDados60:
      if (funcao == 0x63) {
        std::span<const uint8_t> campo;
        // The network is the raw first byte, not decimal text: byte 0x2E means network 46. An
        // absent or empty field means network 0.
        const int rede = Campo(dados, indice, campo) && !campo.empty() ? campo[0] : 0;
        return Limita(RedeModulo(rede));
      }
      return Limita(ValorCampo(dados, indice));

    case kGrupoConsultas:
      return DeterminaModuloConsulta(msg);

    case kGrupoServicos:
      return ModuloServico(msg);

    default:
      return kSemModulo;
  }
}

int DespachoLanvek::ModuloServico(std::span<const uint8_t> msg) {
  const uint16_t versao = wire::LeU16(msg, kPosVersao);
  const uint8_t funcao = msg[kPosCodigoFuncao];
  const std::span<const uint8_t> dados = DadosDe(msg);
  switch (funcao) {
    case kFuncServicoFF:
      return kModuloServicoFF;
    case kFuncServicoF1: {
      // Starts from network 46's module, lets a non-zero first field override it in version 0x300,
      // and falls back to network 106's module when there is none.
      int n = RedeModulo(46);
      if (versao == kVersao0300) {
        const int primeiro = ValorCampo(dados, 0);
        if (primeiro != 0) n = primeiro;
      }
      return n == kSemModulo ? RedeModulo(106) : n;
    }
    case kFuncServicoF2:
      return Ativo(kModuloPagamentos) ? RedeModulo(kModuloPagamentos) : kSemModulo;
    case kFuncServicoF3:
      return kModuloServicoF3;
    case kFuncRoteamentoGift:
      return RoteamentoGift(msg);
    default:
      break;
  }

  const int indice = IndiceCampo(versao);
  // The service code leads to a network, then to the module serving it: code 5 gives network 56,
  // whose module may have another number.
  const int servico = ValorCampo(dados, indice);
  switch (servico) {
    case 6:
      return RedeModulo(cfg_.RoteamentoSoftway == 1 ? 29 : 34);
    case 25:
      return RedeModulo(cfg_.RoteamentoDolmavera == 1 ? 28 : 55);
    case 23:
    case 26:
    case 31:
      // The next field is already a module number, so it does not go through the network table;
      // the callers check it.
      return ValorCampo(dados, indice + 1);
    default:
      for (const auto& [codigo, rede] : kServicos)
        if (codigo == servico) return RedeModulo(rede);
      return kSemModulo;
  }
}

int DespachoLanvek::VerificacoesFinais(int n, std::span<const uint8_t> msg) {
  // Numbers from `kNumRedes` up pass untouched for `Despacha` to judge. `kModuloPerifericoA`
  // passes even when inactive, so its service requests still reach `ReencaminhaPeriferico`.
  if (n < kNumRedes && !Ativo(n) && n != kModuloPerifericoA) n = kSemModulo;
  if (n != kSemModulo && GrupoFuncao(msg[kPosCodigoFuncao]) == kGrupoModuloDados40 &&
      TemCampoCmt(msg))
    n = kSemModulo;
  return n;
}

// ---- Queries (group 0x70) --------------------------------------------------------------------

int DespachoLanvek::RedeChequeConfigurada(std::span<const uint8_t> msg, const char* chave) {
  if (!cfg_.ConsultaChequeHabilitada) return -1;
  const std::string empresa = TextoAteNul(msg.subspan(kPosEmpresa, kTamCodigoEmpresa));
  // The company's own section comes first, and "Geral" is read only when that yields -1.
  int rede = empresa.empty() ? -1 : LeIniInt(empresa.c_str(), chave, -1, kArqConsultaCheque);
  if (rede == -1) rede = LeIniInt("Geral", chave, -1, kArqConsultaCheque);
  // Only a network that is its own module is accepted. A company entry failing this does not fall
  // back to "Geral"; the caller goes on to its other choices.
  if (rede >= 0 && rede < kNumRedes && RedeModulo(rede) == rede) return rede;
  return -1;
}

int DespachoLanvek::DeterminaModuloConsulta(std::span<const uint8_t> msg) {
  if (msg.size() < kTamCabecalhoPdv) return kSemModulo;
  const uint16_t versao = wire::LeU16(msg, kPosVersao);
  const uint8_t funcao = msg[kPosCodigoFuncao];
  const std::span<const uint8_t> dados = DadosDe(msg);
  const int indice = IndiceCampo(versao);
  // True when the network is served by the module of its own number, so that number can be
  // returned as the module.
  auto propria = [this](int rede) { return RedeModulo(rede) == rede; };

  switch (funcao) {
    case 0x72: {
      const int rede = RedeChequeConfigurada(msg, "Transacao72");
      if (rede >= 0) return rede;
      for (int r : kRedesCheque72)
        if (propria(r)) return r;
      return kSemModulo;
    }
    case 0x73:
    case 0x74:
      return propria(16) ? 16 : RedeModulo(12);
    case 0x75:
      return RedeModulo(11);
    case 0x76: {
      const std::string terminal = TextoAteNul(msg.subspan(kPosTerminal, kTamCodigoTerminal));
      // A value of 1 under the terminal's code in "Bloqueios" denies it this query; a missing
      // entry reads as 0 and lets it through.
      if (!terminal.empty() && LeIniInt("Bloqueios", terminal.c_str(), 0, kArqAcsp) == 1)
        return kSemModulo;
      return RedeModulo(14);
    }
    case 0x77: {
      const int primeiro = ValorCampo(dados, 0);
      if (versao == kVersao0300 && NumeroModuloValido(primeiro)) return primeiro;
      return RedeModulo(14);
    }
    case 0x78:
    case 0x7A:
    case 0x7B:
      return Limita(ValorCampo(dados, indice));
    default: {
      const int rede = RedeChequeConfigurada(msg, "Transacao70");
      if (rede >= 0) return rede;
      const int campo = ValorCampo(dados, indice);
      if (NumeroModuloValido(campo)) return campo;
      for (int r : kRedesCheque70)
        if (propria(r)) return r;
      // Last resort when neither settings, field nor list gives a module; `VerificacoesFinais`
      // still drops it if module 1 is inactive.
      return 1;
    }
  }
}

// ---- Gift routing (0xF7) --------------------------------------------------------------------

int DespachoLanvek::RoteamentoGift(std::span<const uint8_t> msg) {
  if (msg.size() < kTamCabecalhoPdv) return kSemModulo;
  const std::span<const uint8_t> dados = DadosDe(msg);
  std::span<const uint8_t> terceiro, quarto;
  // Fields are counted from the start of the data whatever the version, and without a third one
  // there is no route.
  if (!Campo(dados, 2, terceiro)) return kSemModulo;
  std::string chave = "*";
  // Only a third field of 10 with a non-empty fourth selects a specific key: 10 then "123" looks
  // up "123", while 7 then "123" looks up "*".
  if (ValorDecimalTexto(terceiro) == 10 && Campo(dados, 3, quarto) && !quarto.empty())
    chave = TextoAteNul(quarto);
  return LeRoteamentoGift(TextoAteNul(msg.subspan(kPosEmpresa, kTamCodigoEmpresa)), chave);
}

int LeRoteamentoGift(std::string_view empresa, std::string_view chave) {
  const std::string k(chave);
  auto le = [&k](const std::string& arquivo) {
    // 0 stands for no entry, so a key without a route of its own takes the file's "*" entry.
    int r = LeIniInt("Roteamento", k.c_str(), 0, arquivo.c_str());
    if (r == 0 && k != "*") r = LeIniInt("Roteamento", "*", 0, arquivo.c_str());
    return r;
  };
  int r = 0;
  // The company code comes from the terminal: only a plain code may name a directory.
  if (CodigoEmpresaValido(empresa)) {
    const std::string arquivo = "/zelto/config/empresas/" + std::string(empresa) + "/confrotgift.ini";
    if (ExisteArquivo(arquivo)) r = le(arquivo);
  }
  // The general file is read only when the company's gave nothing positive, so even the company's
  // "*" entry beats an exact key there.
  if (r <= 0) r = le(kArqConfRotGift);
  return r > 0 ? r : kSemModulo;
}

// ---- Rules on the request's bytes ---------------------------------------------------------

bool TemCampoCmt(std::span<const uint8_t> msg) {
  const std::span<const uint8_t> dados = DadosDe(msg);
  size_t pos = 0;
  // At least four bytes must remain for the comparison. `pos` never passes the end, so the
  // unsigned subtraction cannot wrap.
  while (dados.size() - pos > 3) {
    if (std::memcmp(dados.data() + pos, "CMT:", 4) == 0) return true;
    while (pos < dados.size() && dados[pos] != 0) ++pos;
    // Moves to the next field's start: "CMT:" counts only there, so a field such as "XCMT:" does
    // not match.
    if (pos >= dados.size()) break;
    ++pos;
  }
  return false;
}

void RetiraCamposRoteamento(std::vector<uint8_t>& msg) {
  if (msg.size() < kTamCabecalhoPdv) return;
  const std::span<const uint8_t> dados = DadosDe(msg);
  size_t removidos = 0;
  int campos = 0;
  // Counts the bytes of two whole fields, NULs included: for "12", NUL, "3", NUL, "ABC" that is 5.
  while (campos < 2 && removidos < dados.size()) {
    while (removidos < dados.size() && dados[removidos] != 0) ++removidos;
    if (removidos >= dados.size()) break;  // a field without its NUL
    ++removidos;
    ++campos;
  }
  // Without two complete fields nothing usable would remain, so the message becomes a bare header
  // with no data and card position 0.
  if (campos < 2) {
    msg.resize(kTamCabecalhoPdv);
    wire::GravaU16(msg, kPosTamDados, 0);
    wire::GravaI16(msg, kPosCampoCartao, 0);
    return;
  }
  // Length and card position are taken before the erase, which leaves `dados` dangling.
  const uint16_t tam = static_cast<uint16_t>(dados.size() - removidos);
  const int16_t pos = wire::LeI16(msg, kPosCampoCartao);
  msg.erase(msg.begin() + kPosDados,
            msg.begin() + static_cast<std::ptrdiff_t>(kPosDados + removidos));
  wire::GravaU16(msg, kPosTamDados, tam);
  // The card position counts from the start of the data, so it moves back with it: 9 becomes 4
  // when 5 bytes are removed.
  if (pos >= 0 && static_cast<size_t>(pos) >= removidos)
    wire::GravaI16(msg, kPosCampoCartao, static_cast<int16_t>(static_cast<size_t>(pos) - removidos));
}

size_t CortaMensagemDifusao(std::span<const uint8_t> msg, std::vector<uint8_t>& copia) {
  copia.clear();
  // A message shorter than a header gives an empty copy and 0.
  if (msg.size() < kTamCabecalhoPdv) return 0;
  copia.assign(msg.begin(), msg.begin() + kTamCabecalhoPdv);
  const std::span<const uint8_t> dados = DadosDe(msg);
  size_t pos = 0;
  while (pos < dados.size()) {
    size_t fim = pos;
    while (fim < dados.size() && dados[fim] != 0) ++fim;
    if (fim >= dados.size()) break;  // the last field has no NUL: not a whole field
    const size_t tamCampo = fim - pos + 1;
    // The total, header and NULs included, stays below the limit. Copying stops at the first field
    // that does not fit, even if a later one would, so the copy holds the leading fields in order.
    if (copia.size() + tamCampo >= kMaxMensagemDifusao) break;
    copia.insert(copia.end(), dados.begin() + static_cast<std::ptrdiff_t>(pos),
                 dados.begin() + static_cast<std::ptrdiff_t>(fim + 1));
    pos = fim + 1;
  }
  // The copied header still carries the old length, so it is rewritten to match the fields kept.
  wire::GravaU16(copia, kPosTamDados, static_cast<uint16_t>(copia.size() - kTamCabecalhoPdv));
  return copia.size();
}
