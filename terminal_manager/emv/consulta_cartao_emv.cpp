#include "terminal_manager/emv/consulta_cartao_emv.h"

#include "terminal_manager/intake/respostas_locais.h"

void TrataConsultaCartaoEmv(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                            SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}
