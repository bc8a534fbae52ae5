// Repeated-card control: the same card refused within the blocking window, and the count
// of approved replies that arms it. Not built yet: no card is ever refused as repeated,
// nothing is counted.
#pragma once
#include <cstdint>
#include <span>

#include "terminal_manager/intake/recepcao.h"

// `VerificaCartaoRepetido`: true refuses the request, about to go to `modulo`, as a
// repeated card. Called by the dispatch under the request mutex.
bool VerificaCartaoRepetido(ContextoRecepcao& ctx, const TravaPedidos& t,
                            std::span<const uint8_t> msg, SessaoPdv& sessao, int modulo);

// `ContaCartaoRepetido`: a reply delivered to `sessao`, after its audit record and
// before it is sent. Called by the module reply handling under the request mutex.
void ContaCartaoRepetido(std::span<const uint8_t> resposta, SessaoPdv& sessao);
