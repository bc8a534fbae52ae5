#include "terminal_manager/lists/lista_transacoes.h"

#include "terminal_manager/intake/respostas_locais.h"

void RespondeListaTransacoes(ContextoRecepcao& ctx, const TravaPedidos& t,
                             std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}
