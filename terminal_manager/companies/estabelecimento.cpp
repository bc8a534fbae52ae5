#include "terminal_manager/companies/estabelecimento.h"

#include "terminal_manager/intake/respostas_locais.h"

void ConsultaDadosEstabelecimento(ContextoRecepcao& ctx, const TravaPedidos& t,
                                  std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}

ContinuacaoRecepcao TransformaConsultaEstabelecimento(ContextoRecepcao&, const TravaPedidos&,
                                                      std::vector<uint8_t>&, SessaoPdv&) {
  return ContinuacaoRecepcao::Segue;
}

void AcrescentaServicoA(std::vector<uint8_t>&, SessaoPdv&) {}
