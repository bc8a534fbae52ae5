// The card query of the EMV-capable terminals (class 1, function code 0x15, message
// version 0x300). It answers what the card query replies answer (which network serves
// the card, what the terminal may do with it) with the 43-character item '1', the
// extended payment types, and a network the terminal may name in its first routing
// field. Options "EMV:1" and "MAID:1" set the session's EMV reply flags (0x02, 0x20) so
// that a forwarded query's reply carries the company's EMV table items.
//
// The request's data fields: 1 the network (1-204; "Emv:" from old EMV terminals is
// converted in place, see below), 2 not read, 3 the query type, 4 the card field, 5 empty
// or 4 characters, then the options. Types: 0 credit, 4 debit, 7 and 8 by the fuel and
// "Bin Oito" lists, 10-14 to network 67's module, any other the debit-type answer.
//
// Refusals are class 1 with 'D' (the message table's text) and 'H' "S1"; the session
// stays usable and the conversion and reply flags stay as set. Everything runs under the
// request mutex (the caller's TravaPedidos), including the simulator's PIN cycle.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// `ConsultaCartaoEmv`: the intake's entry, with the terminal's session.
void ConsultaCartaoEmv(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                       SessaoPdv& sessao);

// The three local answers for the card text of the request in `msg`; `rede` is the
// network the terminal named (1-204) or 251 to decide it here. `emv`: the request carries
// "EMV:1"; `trilha`: the card came from track 1 or "CMT:".
void RespondeConsultaEmvCredito(ContextoRecepcao& ctx, const TravaPedidos& t,
                                std::string_view cartao, std::vector<uint8_t>& msg,
                                SessaoPdv& sessao, int rede, bool emv, bool trilha);
void RespondeConsultaEmvTipoDebito(ContextoRecepcao& ctx, const TravaPedidos& t,
                                   std::string_view cartao, std::vector<uint8_t>& msg,
                                   SessaoPdv& sessao, int rede, bool emv, bool trilha);
void RespondeConsultaEmvTipoBin(ContextoRecepcao& ctx, const TravaPedidos& t,
                                std::string_view cartao, std::vector<uint8_t>& msg,
                                SessaoPdv& sessao, int rede, int tipoConsulta, bool trilha);
