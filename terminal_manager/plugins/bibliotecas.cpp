#include "terminal_manager/plugins/bibliotecas.h"

#include "terminal_manager/intake/respostas_locais.h"

bool VerificaTransacao(ContextoRecepcao&, std::vector<uint8_t>&, std::string&) { return true; }

void ObtemSenhaProprietaria(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                            SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}
