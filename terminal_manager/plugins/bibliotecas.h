// The plug-in libraries of the terminal manager: the transaction pre-processing library
// that may refuse a message, and the proprietary-password query. Not built yet: every
// message may proceed; the query gets the reply of an unserved sub-function.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// `VerificaTransacao`: called by the intake under the open-company mutex. False refuses
// the message; `texto` may get the refusal text (empty: "Trn nao permitida"). The message
// may be changed only for the length of the call.
bool VerificaTransacao(ContextoRecepcao& ctx, std::vector<uint8_t>& msg, std::string& texto);

// Class 1, function code 0xF0 from version 0x300, third field 37: answers.
void ObtemSenhaProprietaria(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                            SessaoPdv& sessao);
