// Card query replies (class 1, function code 0x15 below version 0x300): which network
// serves a card and what the terminal may do with it, answered here from the BIN
// decision, the card checks and the payment types of the network; forwarded unchanged to
// the module when that module answers card queries itself. Also the answers the EMV card
// query builds for a given network.
//
// Replies (class 0) carry item '1' (25 characters; 43 for the EMV answers), item '2' (the
// payment-type flags) and item '3' (20 characters of key data) as each reply says.
// Refusals are class 1 with 'D' (the message table's text) and 'H' "S1"; the session
// stays usable. Everything runs under the request mutex (the caller's TravaPedidos).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

struct ContextoCartoes;

constexpr int kRedeColetaSenha = 34;
constexpr const char* kArqInfocard = "/zelto/config/infocard.ini";

// `TrataConsultaCartao`: the intake's entry, with the terminal's session.
void TrataConsultaCartao(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                         SessaoPdv& sessao);

// The three replies, for the card text of the request in `msg`.
void RespondeConsultaCredito(ContextoRecepcao& ctx, const TravaPedidos& t, std::string_view cartao,
                             std::vector<uint8_t>& msg, SessaoPdv& sessao);
void RespondeConsultaDebito(ContextoRecepcao& ctx, const TravaPedidos& t, std::string_view cartao,
                            std::vector<uint8_t>& msg, SessaoPdv& sessao);
void RespondeConsultaTipo4(ContextoRecepcao& ctx, const TravaPedidos& t, std::string_view cartao,
                           std::vector<uint8_t>& msg, SessaoPdv& sessao);

// The EMV card query's answers for `rede` (`trilha`: the card came from track 1 or
// "CMT:"). The debit answer decides the network itself when given 251.
void RespondeConsultaEmvRede(ContextoRecepcao& ctx, const TravaPedidos& t, std::string_view cartao,
                             std::vector<uint8_t>& msg, SessaoPdv& sessao, int rede, bool trilha);
void RespondeConsultaEmvDebito(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::string_view cartao, std::vector<uint8_t>& msg,
                               SessaoPdv& sessao, int rede, bool trilha);

// `ModuloRespondeConsulta`: the network's module answers card queries itself (its
// capability bit 1, the version switches of networks 1, 4, 5, 6, 21, 51, 68, or the fixed
// list).
bool ModuloRespondeConsulta(const ContextoCartoes& c, int rede);
// `RedeColetaSenha`: true for 34.
bool RedeColetaSenha(int rede);
