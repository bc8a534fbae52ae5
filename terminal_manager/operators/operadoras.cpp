#include "terminal_manager/operators/operadoras.h"

#include "terminal_manager/intake/respostas_locais.h"

void RespondeOperadoras(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                        SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}
