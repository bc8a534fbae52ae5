/*
 * Routes the request held in the context in two stages: a check of its form, whose failures end
 * here, then a switch on the class byte. In that switch a return means a handler or a refusal has
 * taken the request, while a break falls through to the closing MsgPdvErrado, which shows the
 * header and replies nothing. Class 1 passes through DespachaClasse1, which tests the company
 * code, then the pending entry, then the function code.
 */
#include "hipercard_module/terminal/despacho.h"

#include <algorithm>

#include "basico/console.h"
#include "basico/os2/caminho.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/terminal/campos_pedido.h"
#include "hipercard_module/terminal/desfechos.h"
#include "hipercard_module/terminal/fluxo.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "hipercard_module/terminal/servicos_terminal.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"

namespace {

constexpr uint8_t kClasseEfetuaPendente = 0x86;
constexpr uint8_t kClasseCancelaPendente = 0x87;
constexpr uint8_t kFuncRecarregaConfiguracao = 9;
constexpr uint8_t kFuncSignOn = 1;

void MsgPdvErrado(const ContextoModulo& ctx) {
  // A 200-byte request shows 30 bytes and a 12-byte one shows 12, so the dump stays within what
  // was received and stops before the data.
  const auto n = static_cast<uint16_t>(std::min<size_t>(ctx.tamPedido, kTamCabecalhoPdv));
  MostraErroConsistencia("MSG PDV ERRADO", n, ctx.pedido.data());
}

void DespachaClasse1(ContextoModulo& ctx, const CabecalhoPdvLeitura& cab) {
  const uint8_t funcao = cab.codigoFuncao();
  const std::string_view empresa = cab.textoEmpresa();
  // The reload is exempt because it takes its company from the request data, checked in its own
  // case below.
  if (funcao != kFuncRecarregaConfiguracao && !CodigoEmpresaValido(empresa)) {
    MontaRespostaNaoExisteConf(ctx);
    return;
  }
  // A sign-on in progress blocks nothing; anything else of this terminal does.
  const auto pendente = ctx.pendentes.FuncaoPendenteTerminal(cab.textoTerminal(), empresa);
  if (pendente.has_value() && *pendente != kFuncSignOn) {
    RespondePdv(ctx, kClasseRecusa, kTextoTrnAndamento, "V7");
    return;
  }
  switch (funcao) {
    case kFuncAberturaTerminal:
    case kFuncAberturaModulo:
      AbreTerminal(ctx);
      return;
    case kFuncFechamentoTerminal:
    case kFuncFechamentoModulo:
      FechaTerminal(ctx);
      return;
    case kFuncRecarregaConfiguracao: {
      const auto alvo = CampoDados(DadosPedido(ctx), 1);
      // A missing or invalid field ends the request here with no reload and no reply.
      if (alvo && CodigoEmpresaValido(*alvo, true)) RecarregaConfiguracao(ctx, *alvo);
      return;
    }
    default:
      TrataTransacao(ctx);
      return;
  }
}

}  // namespace

void DespachaPedido(ContextoModulo& ctx) {
  switch (VerificaFormaPedido(ctx.Pedido())) {
    case FormaPedido::Curta:
      MsgPdvErrado(ctx);
      return;
    case FormaPedido::DadosAlemDoRecebido: {
      // The class byte can be read here: requests shorter than a header already left through
      // Curta.
      const uint8_t classe = ctx.pedido[kPosClasse];
      if (classe == kClasseTransacao || classe == kClasseConsulta) {
        const TextoErroPdv e = TraduzCodigoErro(6);
        RespondePdv(ctx, kClasseRecusa, e.texto, e.codigo);
      } else {
        MsgPdvErrado(ctx);
      }
      return;
    }
    case FormaPedido::Valida:
      break;
  }

  CabecalhoPdvLeitura cab;
  CabecalhoPdvLeitura::Abre(ctx.Pedido(), cab);
  const std::string_view empresa = cab.textoEmpresa();
  switch (cab.classe()) {
    case kClasseConfirmacao:
    case kClasseNaoConfirmacao:
      // This break leaves the switch, not the function, so a bad company code ends in the dump at
      // the bottom.
      if (!CodigoEmpresaValido(empresa) && empresa != kEmpresaTodas) break;
      if (cab.classe() == kClasseConfirmacao)
        TrataConfirmacaoTrn(ctx);
      else
        TrataNaoConfirmacaoTrn(ctx);
      return;
    case kClasseEfetuaPendente:
    case kClasseCancelaPendente:
      if (!CodigoEmpresaValido(empresa)) break;
      if (cab.classe() == kClasseEfetuaPendente)
        TrataEfetuaPendente(ctx);
      else
        TrataCancelaPendente(ctx);
      return;
    case kClasseTransacao:
      DespachaClasse1(ctx, cab);
      return;
    case kClasseConsulta:
      if (!CodigoEmpresaValido(empresa)) {
        RespondePdv(ctx, kClasseRecusa, kTextoTrnNaoExiste, "FF");
        return;
      }
      TrataConsultaTrn(ctx);
      return;
    default:
      break;
  }
  MsgPdvErrado(ctx);
}
