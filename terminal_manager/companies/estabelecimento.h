// The establishment data query and the establishment transaction (class 1, function
// code 0xF0 below version 0x300, first field 10 and 20). Not built yet: the query gets
// the reply of an unserved sub-function, the transaction goes on to the dispatch as it
// came.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// First field 10: answers.
void ConsultaDadosEstabelecimento(ContextoRecepcao& ctx, const TravaPedidos& t,
                                  std::vector<uint8_t>& msg, SessaoPdv& sessao);

// First field 20: answers (Encerra) or rewrites the request, which goes on (Segue).
ContinuacaoRecepcao TransformaConsultaEstabelecimento(ContextoRecepcao& ctx, const TravaPedidos& t,
                                                      std::vector<uint8_t>& msg, SessaoPdv& sessao);

// `AcrescentaServicoA`: the establishment item of the reply to an establishment
// transaction (the session's reply flag 0x01), before its company key goes back to
// "********". Today: nothing.
void AcrescentaServicoA(std::vector<uint8_t>& resposta, SessaoPdv& sessao);
