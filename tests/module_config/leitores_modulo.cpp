/*
 * Runs the Hipercard module's own configuration readers and copies their results into plain types,
 * so that tests can compare them without the module's headers.
 */
#include "hipercard_module/config/configuracao_inicial.h"
#include "hipercard_module/config/configuracao_modulo.h"
#include "tests/module_config/leitores_servicos.h"

VistaModulo LeVistaModulo(const std::string& empresa, bool multi) {
  ParametrosEmpresa p;
  LeParametrosEmpresa(ArquivoParametrosEmpresa(empresa, multi), p, empresa);
  // Completes the same p that LeParametrosEmpresa has just filled; both calls must come before the
  // copying below.
  LeTransacoesHabilitadas(empresa, multi, p);
  VistaModulo v;
  v.estabelecimento = p.codigoEstabelecimento;
  v.creditoVista = p.creditoVista;
  v.capturaTaxa = p.capturaTaxaDeServico;
  v.jurosEmissor = p.parceladoJurosEmissor;
  v.jurosEstab = p.parceladoJurosEstabelecimento;
  v.cancelamento = p.cancelamento;
  v.preAutorizacao = p.preAutorizacao;
  v.codigoSeguranca = p.capturaCodigoSeguranca;
  v.taxaServico.assign(p.taxaServicoTexto.begin(), p.taxaServicoTexto.end());
  v.numeroParcelas.assign(p.numeroParcelasTexto.begin(), p.numeroParcelasTexto.end());
  v.bins = LeBins();
  return v;
}

std::string EnderecoHostDoModulo() {
  // Preset because LeEndRenp's result is not looked at: if it leaves the string alone, the caller
  // sees "(nada)".
  std::string e = "(nada)";
  LeEndRenp(e);
  return e;
}
