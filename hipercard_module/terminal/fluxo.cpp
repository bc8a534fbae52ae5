#include "hipercard_module/terminal/fluxo.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "basico/audit.h"
#include "basico/estado_gravacao.h"
#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/mensagens_host.h"
#include "hipercard_module/terminal/campos_pedido.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "hipercard_module/terminal/servicos_terminal.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "wire/cabecalho_pdv.h"

namespace {

constexpr uint8_t kFuncTransacaoEspecial = 21;
constexpr size_t kPosSequenciaPdv = 15;
constexpr size_t kTamCodigoEstab = 15;

void ServicoIndisponivel(ContextoModulo& ctx) {
  RespondePdv(ctx, kClasseIndisponivel, kTextoServicoIndisp, "S0");
}

// Step 4: the request waits in its company's and terminal's slot. A request already
// waiting there is answered first: the terminal must hear about every request it sent.
void RetemPedido(ContextoModulo& ctx, std::string_view empresa, std::string_view terminal) {
  size_t anterior = 0;
  if (ctx.retidos.Procura(empresa, terminal, anterior) == 1) RespondePedidoRetido(ctx, anterior);
  if (ctx.retidos.Retem(ctx.Pedido(), empresa, terminal) != TabPedidosRetidos::kRetido)
    ServicoIndisponivel(ctx);
}

// The request about to reach the host, in the file the next start-up reads. From time to
// time the file is rewritten with the requests still pending (this one among them).
void RegistraPedidoNoHost(ContextoModulo& ctx, const ChavePedidoHost& chave) {
  PedidosNoHost& arquivo = ctx.pedidosNoHost;
  bool ok = false;
  if (arquivo.DeveReescrever()) {
    std::vector<ChavePedidoHost> pendentes;
    for (size_t i = 0; i < ctx.pendentes.Quantidade(); ++i) {
      const RegistroPendente& e = ctx.pendentes.Entrada(i);
      if (e.codigoFuncao != kFuncaoSignOn) pendentes.push_back({e.empresa, e.mmdd, e.nsu});
    }
    ok = arquivo.Reescreve(pendentes);
  } else {
    ok = arquivo.Registra(chave);
  }
  if (!ok) {
    // After a crash this request would be undone in the log only: the operator must know.
    char texto[kTamMensagemMonitor];
    std::snprintf(texto, sizeof texto, kTextoPedidoSemRegistro, chave.nsu.c_str(),
                  chave.empresa.c_str(), chave.mmdd.c_str());
    EnviaMsgMonitor(texto);
  }
}

}  // namespace

void TrataTransacao(ContextoModulo& ctx) {
  // A request run again from elsewhere gets the dispatch's checks here too.
  if (VerificaFormaPedido(ctx.Pedido()) != FormaPedido::Valida) return;
  CabecalhoPdvLeitura cab;
  CabecalhoPdvLeitura::Abre(ctx.Pedido(), cab);
  const uint8_t funcao = cab.codigoFuncao();
  const std::string empresa(cab.textoEmpresa());
  if (!CodigoEmpresaValido(empresa)) {
    MontaRespostaNaoExisteConf(ctx);
    return;
  }
  const std::string terminal(cab.textoTerminal());

  // 1-2: the record of this transaction.
  ctx.registro.Limpa();
  ctx.nomePortador.clear();
  ctx.blocoCancelamento.fill(0);
  RegistroLog& r = ctx.registro;
  r.DefineByte(kCampoSequenciaPdv, ctx.pedido[kPosSequenciaPdv]);
  r.DefineByte(kCampoCodigoFuncao, funcao);
  r.DefineByte(kCampoRede, kRedeHipercard);
  r.DefineByte(kCampoEstado, kEstadoEnviadoHost);
  std::copy_n(ctx.pedido.begin() + kPosReservado, 3, r.Campo(kCampoSufixoTerminal).begin());
  r.DefineTexto(kCampoEmpresa, empresa);
  std::copy_n(terminal.begin(), kTamCodigoTerminal, r.Campo(kCampoTerminal).begin());
  r.Campo(kCampoTerminal)[kTamCodigoTerminal] = 0;

  // 3: the establishment decides whether the request goes on, waits or is refused.
  TabEmpresasAbertas& estab = ctx.empresas;
  int indice = -1;
  switch (estab.ProcuraEstabelecimento(empresa, indice)) {
    case kEstabNaoCarregado:
      if (CarregaEmpresa(ctx, indice, false) == 0) {
        MontaRespostaNaoExisteConf(ctx);
        return;
      }
      RetemPedido(ctx, empresa, terminal);  // its sign-on has just gone out
      return;
    case kEstabCarregado:
      EnviaSignOn(ctx, indice);
      estab.DefineEstado(indice, kEstabSignOnEnviado);
      RetemPedido(ctx, empresa, terminal);
      return;
    case kEstabSignOnEnviado:
      RetemPedido(ctx, empresa, terminal);
      return;
    case kEstabBloqueado:
      RespondePdv(ctx, kClasseRecusa, estab.TextoBloqueio(indice), "V7");
      return;
    case kEstabAssinado:
      break;
    default:  // a state the table should never hold: nothing can be sent for it
      ServicoIndisponivel(ctx);
      return;
  }

  // 5: the company's blocks become the current ones.
  DadosEstabelecimento dados;
  if (!estab.TornaCorrente(ctx.empresaCorrente, indice, cab.versao(), dados)) {
    MontaRespostaNaoExisteConf(ctx);
    return;
  }
  std::string codigoEstab = dados.codigo.substr(0, kTamCodigoEstab);
  codigoEstab.resize(kTamCodigoEstab, ' ');
  r.DefineTexto(kCampoEstabelecimento, codigoEstab);

  // 6
  if (funcao == kFuncTransacaoEspecial) {
    TrataTransacaoEspecial(ctx);
    return;
  }

  // 7: the host message.
  MensagemHost msg;
  const int rc = montamsg(ctx, funcao, FontesMsgHost{}, msg);
  if (rc == kMontaMsgRespostaPronta) {
    // The builder's reply goes out as its header says, never past what was built.
    if (ctx.resposta.size() >= kTamCabecalhoPdv) {
      const size_t tam = kTamCabecalhoPdv + wire::LeU16(ctx.resposta, kPosTamDados);
      if (tam <= ctx.resposta.size()) {
        ctx.resposta.resize(tam);
        EnviaResposta(ctx);
        return;
      }
    }
    const TextoErroPdv e = TraduzCodigoErro(-1);
    RespondePdv(ctx, kClasseRecusa, e.texto, e.codigo);
    return;
  }
  if (rc != kMontaMsgOk) {
    const TextoErroPdv e = TraduzCodigoErro(rc);
    RespondePdv(ctx, kClasseRecusa, e.texto, e.codigo);
    return;
  }

  // A disk found full refuses at once, until a cheap look finds room again: a request
  // that cannot be logged and sent whole would only keep its terminal waiting.
  if (!GravacaoPossivel(TipoGravacao::kLogDia) || !GravacaoPossivel(TipoGravacao::kQuadrosHost)) {
    ServicoIndisponivel(ctx);
    return;
  }

  // 8: the log assigns the NSU and stamps it, the date and the time everywhere.
  if (GravaLogPedidoHost(ctx, empresa, r, msg, true, kTextoErroGravacaoLog1) != 0) {
    ServicoIndisponivel(ctx);
    return;
  }

  // 9: the pending entry; when the table is full the record stays in state 1 and the
  // next start-up marks it.
  DadosPendente pendente;
  pendente.terminal = terminal;
  pendente.nsu = r.Texto(kCampoNsu);
  pendente.timeoutSegundos = dados.timeoutSegundos;
  pendente.empresa = empresa;
  pendente.codigoFuncao = funcao;
  pendente.mmdd = r.Texto(kCampoDataTransacao);
  pendente.estabelecimento = codigoEstab;
  if (ctx.pendentes.IncluiPendente(pendente, ctx.nomePortador, ctx.blocoCancelamento) == 0) {
    ServicoIndisponivel(ctx);
    return;
  }

  // 10: to the host; the terminal hears from the answer or the time-out. Noted first, so
  // that a module killed from here on undoes the request towards the host at its next
  // start.
  RegistraPedidoNoHost(ctx, {empresa, pendente.mmdd, pendente.nsu});
  if (ctx.linkHost->EnviaHost(kQuadroComResposta, "00" + pendente.nsu, msg.bytes) != 0) {
    // The frame never got its final name (reported by the link): the host never saw the
    // request, so there is nothing to undo there. The request ends here, refused at once,
    // instead of keeping its terminal waiting for the time-out.
    for (size_t i = ctx.pendentes.Quantidade(); i > 0; --i) {
      const RegistroPendente& e = ctx.pendentes.Entrada(i - 1);
      if (e.nsu == pendente.nsu && e.empresa == empresa && e.mmdd == pendente.mmdd) {
        ctx.pendentes.RemovePendente(i - 1);
        break;
      }
    }
    r.DefineByte(kCampoEstado, kEstadoDesfeito);
    r.DefineTexto(kCampoCodigoResposta, "00");
    if (RegravaRegistroLog(ctx.log, empresa, r, pendente.nsu, pendente.mmdd) != 0)
      GravaAuditTexto(0, "Erro no GravaLog [3]");
    ServicoIndisponivel(ctx);
    return;
  }
  if (ctx.trace) std::printf("apos o envia_host\n");
}
