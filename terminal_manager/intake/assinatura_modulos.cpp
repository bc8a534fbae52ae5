/*
 * Hands each module-signature request unchanged to the common reply for an invalid sub-function.
 */
#include "terminal_manager/intake/assinatura_modulos.h"

#include "terminal_manager/intake/respostas_locais.h"

void RespondeAssinaturaModulos(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  RespondeSubFuncaoInvalida(ctx, t, msg, sessao);
}
