#include "terminal_manager/cards/consulta_cartao.h"

#include "terminal_manager/intake/respostas_locais.h"

void TrataConsultaCartao(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                         SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}
