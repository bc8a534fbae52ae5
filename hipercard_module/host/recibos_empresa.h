// The receipts' settings of a company as the table of open companies holds them, and the
// receipt of an earlier cancellation that the host message builder puts into a
// "CANCELAMENTO OK " reply.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "hipercard_module/receipts/comprovantes.h"

class ContextoModulo;
class RegistroLog;

// The receipts' settings of `empresa` (8 characters): its ConfEmpresa, parameters and
// EnviaServicoU from the table of open companies, [Ticket] MascaraCartao and today's
// local date. Not loaded when the company has no entry or no ConfEmpresa.
ConfiguracaoRecibo ConfiguracaoReciboEmpresa(ContextoModulo& ctx, std::string_view empresa);

// The receipt items ('I' lines and '/') of the earlier cancellation `cancelamento` for
// its "CANCELAMENTO OK " reply (dados_pedido_host.h), with the sale's tax and processing
// code taken from `ctx.blocoCancelamento` (filled from the sale before it runs); none
// when the company has no entry or no ConfEmpresa.
std::vector<uint8_t> ReciboCancelamentoFeitoEmpresa(ContextoModulo& ctx,
                                                    const RegistroLog& cancelamento);
