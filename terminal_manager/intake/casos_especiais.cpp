#include "terminal_manager/intake/casos_especiais.h"

#include "terminal_manager/intake/respostas_locais.h"

void RespondeAssinaturaModulos(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}

int ReencaminhaPeriferico(ContextoRecepcao&, const TravaPedidos&, int modulo,
                          std::vector<uint8_t>&) {
  return modulo;
}
