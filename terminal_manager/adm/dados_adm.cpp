#include "terminal_manager/adm/dados_adm.h"

#include "terminal_manager/intake/respostas_locais.h"

void TrataDadosAdm(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                   SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}

void ExportaDadosAdmResposta(std::span<const uint8_t>, SessaoPdv&) {}

void ExportaDadosAdmConfirmacao(ContextoRecepcao&, const TravaPedidos&, SessaoPdv&,
                                std::span<const uint8_t>) {}
