#include "hipercard_module/companies/estabelecimentos.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "basico/audit.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/mensagens_host.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/terminal/carga_bins.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "hipercard_module/versao_modulo.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

constexpr size_t kPosSequenciaPdv = 15;
constexpr char kTextoTerminalAberto[] = "Terminal Aberto";
constexpr uint8_t kServicoConfiguracao = 'C';
constexpr char kHoraVirada[] = "060000";
constexpr char kTextoErroGravacaoLog2[] = "Erro na gravacao da Log [2] - Erro: %d";

// ---- Requests -------------------------------------------------------------------------------

// Keeps the request buffer of the caller across a walk that reuses it.
class GuardaPedido {
 public:
  explicit GuardaPedido(ContextoModulo& ctx)
      : ctx_(ctx), copia_(ctx.pedido.begin(), ctx.pedido.begin() + ctx.tamPedido) {}
  ~GuardaPedido() {
    DefinePedido(ctx_, copia_);
    std::fill(copia_.begin(), copia_.end(), 0);
  }
  GuardaPedido(const GuardaPedido&) = delete;
  GuardaPedido& operator=(const GuardaPedido&) = delete;

 private:
  ContextoModulo& ctx_;
  std::vector<uint8_t> copia_;
};

// Takes every retained request of the company out of the slots, in slot order. Requests
// that end up retained again while these are handled wait for the next walk.
std::vector<std::vector<uint8_t>> RetiraRetidos(ContextoModulo& ctx, std::string_view empresa) {
  std::vector<std::vector<uint8_t>> pedidos;
  size_t i = 0;
  while (i < ctx.retidos.Quantidade()) {
    PedidoRetido& slot = ctx.retidos.Slot(i);
    if (slot.empresa != empresa) {
      ++i;
      continue;
    }
    if (!slot.copia.empty()) pedidos.push_back(slot.copia);
    ctx.retidos.Remove(i);
  }
  return pedidos;
}

void Zera(std::vector<uint8_t>& v) { std::fill(v.begin(), v.end(), 0); }

// Puts the company's entry in `estado`, then hands each of its retained requests to
// `trata` as the request in hand, its copy wiped after; the request in hand before comes
// back at the end.
template <class Trata>
void PercorreRetidos(ContextoModulo& ctx, std::string_view empresa, int estado, Trata trata) {
  int indice = -1;
  if (ctx.empresas.ProcuraEstabelecimento(empresa, indice) != kEstabNaoCarregado)
    ctx.empresas.DefineEstado(indice, estado);
  std::vector<std::vector<uint8_t>> pedidos = RetiraRetidos(ctx, empresa);
  if (pedidos.empty()) return;
  GuardaPedido guarda(ctx);
  for (std::vector<uint8_t>& pedido : pedidos) {
    DefinePedido(ctx, pedido);
    Zera(pedido);
    trata();
  }
}


}  // namespace

// ---- Loading and signing on ------------------------------------------------------------------

int CarregaEmpresa(ContextoModulo& ctx, int& indice, bool responde) {
  indice = -1;
  auto falha = [&] {
    if (responde) MontaRespostaNaoExisteConf(ctx);
    return 0;
  };
  if (ctx.tamPedido < kTamCabecalhoPdv) return falha();
  const std::string empresa(reinterpret_cast<const char*>(&ctx.pedido[kPosEmpresa]),
                            kTamCodigoEmpresa);
  if (!CodigoEmpresaValido(empresa)) return falha();

  // 1-8: the entry, state 5.
  const int novo = ctx.empresas.AbreEntrada(empresa, wire::LeU16(ctx.pedido, kPosVersao),
                                            ctx.multiEmpresa, ctx.pendentes);
  if (novo < 0) return falha();

  // 9
  EnviaSignOn(ctx, novo);
  ctx.empresas.DefineEstado(novo, kEstabSignOnEnviado);

  // 10
  indice = novo;
  if (responde) EnviaRespostaTerminalAberto(ctx, novo);
  EnviaListaBins(ctx, empresa);
  return 1;
}

void EnviaSignOn(ContextoModulo& ctx, int indice) {
  EmpresaAberta* e = ctx.empresas.Entrada(indice);
  if (e == nullptr) return;
  // Whatever happens below, the wait for this sign-on ends at the company's time-out.
  const uint16_t timeout = e->conf ? wire::LeU16(*e->conf, kConfTimeout) : 0;
  e->limiteSignOn = AgoraZelto() + timeout;
  if (ctx.tamPedido < kTamCabecalhoPdv) return;

  // 1-2: the sign-on's record.
  RegistroLog& r = ctx.registro;
  r.Limpa();
  ctx.nomePortador.clear();
  ctx.blocoCancelamento.fill(0);
  r.DefineByte(kCampoSequenciaPdv, ctx.pedido[kPosSequenciaPdv]);
  r.DefineByte(kCampoCodigoFuncao, kFuncaoSignOn);
  r.DefineByte(kCampoRede, kRedeHipercard);
  std::copy_n(ctx.pedido.begin() + kPosReservado, 3, r.Campo(kCampoSufixoTerminal).begin());

  // 3
  if (!ctx.empresas.TornaCorrenteIndice(ctx.empresaCorrente, indice)) return;
  const std::string empresa = e->empresa;
  const std::string estab = e->parametros->codigoEstabelecimento;
  r.DefineTexto(kCampoEstabelecimento, estab);

  // 4
  MensagemHost msg;
  if (MontaMsgSignOn(ctx, msg) != kMontaMsgOk) return;

  // 5
  r.DefineByte(kCampoEstado, kEstadoEnviadoHost);
  const std::string terminal(reinterpret_cast<const char*>(&ctx.pedido[kPosTerminal]),
                             kTamCodigoTerminal);
  r.DefineTexto(kCampoTerminal, terminal);
  r.DefineTexto(kCampoEmpresa, empresa);
  r.DefineTexto(kCampoEstabelecimento, estab);

  // 6
  IncluiEstabelecimentoEmpresa(ctx.log, empresa, estab);

  // 7
  if (GravaLogPedidoHost(ctx, empresa, r, msg, false, kTextoErroGravacaoLog2) != 0) return;

  // 8: an entry of this terminal and company waits no longer; a request the host may
  // have approved is undone there before its record says so. The sign-on's record stays
  // in the context's buffer whatever the undo does on the way.
  size_t anterior = 0;
  if (ctx.pendentes.ProcuraPendente(kProcuraTerminalEmpresa, terminal, empresa, anterior) == 1)
    ctx.pendentes.EncerraPendente(
        ctx.log, anterior,
        [&ctx](const std::string& nsu, const std::string& empresaPendente, const std::string& mmdd) {
          const RegistroLog assinatura = ctx.registro;
          if (ctx.desfazimento != nullptr) ctx.desfazimento(ctx, nsu, empresaPendente, mmdd, 0, 0);
          ctx.registro = assinatura;
        });

  // 9
  DadosPendente dados;
  dados.terminal = terminal;
  dados.nsu = r.Texto(kCampoNsu);
  dados.timeoutSegundos = timeout;
  dados.empresa = empresa;
  dados.codigoFuncao = kFuncaoSignOn;
  dados.mmdd = r.Texto(kCampoDataTransacao);
  dados.estabelecimento = estab;
  if (ctx.pendentes.IncluiPendente(dados, ctx.nomePortador, ctx.blocoCancelamento) == 0) return;

  // 10
  ctx.empresas.DefineEstado(indice, kEstabSignOnEnviado);
  // A frame that could not be written is reported by the link; the sign-on's entry then
  // expires and answers the requests it holds.
  (void)ctx.linkHost->EnviaHost(kQuadroComResposta, "00" + dados.nsu, msg.bytes);
}

void EnviaRespostaTerminalAberto(ContextoModulo& ctx, int indice) {
  EmpresaAberta* e = ctx.empresas.Entrada(indice);
  std::tm hoje{};
  if (e == nullptr || !e->conf || !HoraLocalAgora(hoje) || ctx.tamPedido < kTamCabecalhoPdv) {
    MontaRespostaNaoExisteConf(ctx);
    return;
  }
  const auto bloco = MontaServicoC(*e->conf, hoje);
  std::vector<uint8_t>& r = ctx.resposta;
  r.assign(ctx.pedido.begin(), ctx.pedido.begin() + kTamCabecalhoPdv);
  r[kPosClasse] = kClasseAceito;
  const std::string_view texto = kTextoTerminalAberto;
  AcrescentaServico(r, kServicoTexto, wire::ComoBytes(texto));
  AcrescentaServico(r, kServicoConfiguracao, bloco);
  wire::GravaU16(r, kPosTamDados, static_cast<uint16_t>(r.size() - kTamCabecalhoPdv));
  EnviaResposta(ctx);
}

void TrataViradaDiaria(ContextoModulo& ctx) {
  std::tm t{};
  if (!HoraLocalAgora(t)) return;
  char agora[16];
  std::snprintf(agora, sizeof agora, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
  const int comparacao = std::string_view(agora).compare(kHoraVirada);
  switch (ctx.faseVirada) {
    case 0:
      ctx.faseVirada = comparacao > 0 ? 2 : 1;
      break;
    case 1: {
      if (comparacao <= 0) break;
      AnunciaVersao();
      std::vector<std::string> assinadas;
      for (size_t i = 0; i < ctx.empresas.Quantidade(); ++i) {
        const EmpresaAberta& e = *ctx.empresas.Entrada(static_cast<int>(i));
          if (e.estado == kEstabAssinado) assinadas.push_back(e.empresa);
      }
      for (const std::string& empresa : assinadas) RespondePedidosRetidos(ctx, empresa);
      ctx.faseVirada = 2;
      break;
    }
    default:
      if (comparacao < 0) ctx.faseVirada = 1;
      break;
  }
}

bool RecarregaEmpresa(ContextoModulo& ctx, int indice) {
  if (!ctx.empresas.RecarregaEntrada(indice, ctx.multiEmpresa)) return false;
  // 4: a signed-on establishment signs on again with its next request.
  const EmpresaAberta* e = ctx.empresas.Entrada(indice);
  if (e->estado == kEstabAssinado) RespondePedidosRetidos(ctx, std::string(e->empresa));
  return true;
}

void VerificaSignOnVencido(ContextoModulo& ctx) {
  const time_t agora = AgoraZelto();
  std::vector<std::string> vencidas;
  for (size_t i = 0; i < ctx.empresas.Quantidade(); ++i) {
    const EmpresaAberta& e = *ctx.empresas.Entrada(static_cast<int>(i));
    if (e.estado != kEstabSignOnEnviado || e.limiteSignOn >= agora) continue;
    if (ctx.pendentes.TemPendenteEmpresa(e.empresa, kFuncaoSignOn)) continue;
    vencidas.push_back(e.empresa);
  }
  for (const std::string& empresa : vencidas) RespondePedidosRetidos(ctx, empresa);
}

// ---- Retained requests --------------------------------------------------------------------

void RespondePedidoRetido(ContextoModulo& ctx, size_t slot) {
  if (slot >= ctx.retidos.Quantidade()) return;
  std::vector<uint8_t> pedido = std::move(ctx.retidos.Slot(slot).copia);
  ctx.retidos.Remove(slot);
  if (pedido.empty()) return;
  GuardaPedido guarda(ctx);
  DefinePedido(ctx, pedido);
  Zera(pedido);
  RespondePdv(ctx, kClasseIndisponivel, kTextoServicoIndisp, "S0");
}

void RespondePedidosRetidos(ContextoModulo& ctx, std::string_view empresa) {
  PercorreRetidos(ctx, empresa, kEstabCarregado,
                  [&] { RespondePdv(ctx, kClasseIndisponivel, kTextoServicoIndisp, "S0"); });
}

void ReprocessaPedidosRetidos(ContextoModulo& ctx, std::string_view empresa,
                              const ReprocessaPedido& reprocessa) {
  PercorreRetidos(ctx, empresa, kEstabAssinado, [&] { reprocessa(ctx); });
}

int CarregaEmpresaSemPedido(ContextoModulo& ctx, std::string_view empresa,
                            std::string_view terminal, int& indice) {
  indice = -1;
  if (!CodigoEmpresaValido(empresa)) return 0;
  GuardaPedido guarda(ctx);
  // A header of the company for the load and its sign-on: class 1, the terminal of the
  // logged record, the caller's other header bytes.
  std::vector<uint8_t> pedido(ctx.pedido.begin(), ctx.pedido.begin() + kTamCabecalhoPdv);
  if (ctx.tamPedido < kTamCabecalhoPdv) {
    std::fill(pedido.begin(), pedido.end(), 0);
    wire::GravaU16(pedido, kPosVersao, kVersao0200);
  }
  pedido[kPosClasse] = 1;
  wire::GravaCodigo(std::span(pedido).subspan(kPosTerminal, kTamCodigoTerminal), terminal);
  wire::GravaCodigo(std::span(pedido).subspan(kPosEmpresa, kTamCodigoEmpresa), empresa);
  wire::GravaU16(pedido, kPosTamDados, 0);
  DefinePedido(ctx, pedido);
  return CarregaEmpresa(ctx, indice, false);
}
