/*
 * Collects the receipt settings of one company from the module context and the table of open
 * companies, and renders the receipt of an earlier cancellation with them. The company code comes
 * from the cancellation record itself, and the tax and processing code come from the cancellation
 * block in the context, so that block must be filled before the receipt is built.
 */
#include "hipercard_module/host/recibos_empresa.h"

#include <ctime>

#include "basico/os2/tempo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/bloco_cancelamento.h"
#include "txlog/registro_log.h"

ConfiguracaoRecibo ConfiguracaoReciboEmpresa(ContextoModulo& ctx, std::string_view empresa) {
  ConfiguracaoRecibo conf;
  conf.mascaraCartao = ctx.mascaraCartao;
  conf.numeroModulo = kNumeroModulo;
  std::tm hoje{};
  if (HoraLocalAgora(hoje)) {
    conf.ano = hoje.tm_year + 1900;
    conf.mes = hoje.tm_mon + 1;
    conf.dia = hoje.tm_mday;
  }
  int indice = -1;
  // From here an early return still carries the card mask, module number and date; only
  // empresaCarregada and the company's own settings keep their defaults.
  if (ctx.empresas.ProcuraEstabelecimento(empresa, indice) == kEstabNaoCarregado) return conf;
  const EmpresaAberta* entrada = ctx.empresas.Entrada(indice);
  if (entrada == nullptr || !entrada->conf) return conf;
  conf.empresaCarregada = true;
  conf.confEmpresa = *entrada->conf;
  conf.habilitaTicketReduzido =
      entrada->parametros ? entrada->parametros->habilitaTicketReduzido : 0;
  conf.enviaServicoU = entrada->enviaServicoU;
  return conf;
}

std::vector<uint8_t> ReciboCancelamentoFeitoEmpresa(ContextoModulo& ctx,
                                                   const RegistroLog& cancelamento) {
  const ConfiguracaoRecibo conf =
      ConfiguracaoReciboEmpresa(ctx, cancelamento.Texto(kCampoEmpresa));
  BufferImpressao buf;
  MontaTicketCancelamentoFeito(
      buf,
      DadosRecibo{&cancelamento, "", "",
                  TextoBlocoCancelamento(ctx.blocoCancelamento, kBlocoCancTaxa),
                  TextoBlocoCancelamento(ctx.blocoCancelamento, kBlocoCancCodigoProcessamento)},
      conf);
  const auto itens = buf.Itens();
  return std::vector<uint8_t>(itens.begin(), itens.end());
}
