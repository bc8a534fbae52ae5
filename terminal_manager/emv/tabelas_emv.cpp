#include "terminal_manager/emv/tabelas_emv.h"

#include "terminal_manager/intake/respostas_locais.h"

void RespondeTabelaEmv(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                       SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}

void IncluiTabelasEmvAbertura(std::vector<uint8_t>&, SessaoPdv&, bool) {}
