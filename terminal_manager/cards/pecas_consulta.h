// The pieces every card query answer is made of, shared by the card query replies and the
// EMV card query (emv/): the refusal, the forward, the track data, the simulator's PIN
// flag, the working key and the send. All run under the request mutex (the caller's
// TravaPedidos).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "terminal_manager/cards/tipos_pagamento.h"
#include "terminal_manager/companies/chave_trabalho.h"
#include "terminal_manager/config/mensagens.h"
#include "terminal_manager/intake/recepcao.h"

struct ContextoCartoes;

namespace consulta {

using ItemEmv43 = std::array<char, kTamItemConsultaEmv>;
using ChaveConsulta = std::array<char, kTamChaveTrabalho>;

ContextoCartoes& Cartoes(ContextoRecepcao& ctx);
std::string_view Empresa(std::span<const uint8_t> msg);   // the header's company code
std::string_view Terminal(std::span<const uint8_t> msg);  // the header's terminal code

// The refusal of a query: class 1, 'D' the message-table text, 'H' "S1".
void Recusa1(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
             SessaoPdv& sessao, IdMensagem id);
// The request as it stands to `modulo` (1-249); a send the queue refuses, or a number
// that names no module, gets "Rede Invalida".
void Encaminha(ContextoRecepcao& ctx, const TravaPedidos& t, int modulo,
               std::vector<uint8_t>& msg, SessaoPdv& sessao);
// Types 10 to 14: to the module of network 67 while it is connected, else
// "Cartao Invalido (pgto)".
void EncaminhaConsultaPagamentos(ContextoRecepcao& ctx, const TravaPedidos& t,
                                 std::vector<uint8_t>& msg, SessaoPdv& sessao);

// `ModuloAtivo`, `ModuloConectado` for any number: false outside 0-249.
bool Ativo(ContextoCartoes& c, int rede);
bool Conectado(ContextoCartoes& c, int rede);
// A network exempt from card validation (brandless: no track rules).
bool Isenta(const ContextoCartoes& c, int rede);

// Track data of a card text: '=' with at least 12 characters before it and 7 after; the
// 4 characters before '=' into `final4`. False (nothing written) otherwise.
bool LeTrilha(std::string_view cartao, std::span<char> final4);
// The next PIN flag of the simulator's one cycle ('0', '1', '2', ...) while the simulator
// runs without training; nothing otherwise.
std::optional<char> FlagSimulador(ContextoCartoes& c);

// The places of a reply's item '1' that the PIN-flag rules write: the track flag, the 4
// characters before '=' (the next four places) and the PIN flag.
struct PosicoesSenha {
  size_t trilha;
  size_t final4;
  size_t senha;
};
inline constexpr size_t kSemBandeiraVisa4 = static_cast<size_t>(-1);
// How the credit answers of the two card queries differ in the PIN-flag rules.
struct VarianteSenhaCredito {
  bool rede22ComMaisDe7;      // network 22 also wants more than 7 characters after '='
  bool rede58PeloTamanho;     // network 58 asks for the PIN when the text carries a track
  bool simuladorSoComTrilha;  // the simulator's flag only for a card read with its track
  size_t bandeiraVisa4;       // where the Visanet "4" rule writes brand "00001", or none
};
inline constexpr VarianteSenhaCredito kSenhaConsultaCartao{false, true, false, kSemBandeiraVisa4};
// The EMV item '1' holds the brand index at 4 (five characters).
inline constexpr VarianteSenhaCredito kSenhaConsultaEmv{true, false, true, 4};

// The PIN flag of a credit answer: by network (22 with service code 506, 43 with its
// track places zeroed, 58, 28; '0' for any other); then, for a Visanet card beginning with
// '4' read with its track, the service code (not a normal one: MsgCartaoInvalido) tells;
// then the simulator's flag.
std::optional<IdMensagem> FlagSenhaCredito(ContextoCartoes& c, int rede, std::string_view cartao,
                                           std::span<char> item, const PosicoesSenha& pos,
                                           const VarianteSenhaCredito& v);
// The Visanet "4" rule of a debit answer (a card beginning with '4', not "4237"): the
// service code must be a normal one (else MsgCartaoInvalido) and gives the PIN flag (101
// and 501 ask for it too); the track flag and `final4` go into the item.
std::optional<IdMensagem> RegraVisa4Debito(int rede, std::string_view cartao,
                                           std::span<const char, 4> final4, std::span<char> item,
                                           const PosicoesSenha& pos);

// `MontaChaveTrabalho` for the request's company and terminal.
ChaveConsulta ChaveTrabalho(const ContextoCartoes& c, int rede, std::span<const uint8_t> msg);

// Item '1' of the EMV answers: the network "%04u", the brand index "%05u", then `resto`
// (34 characters).
void ItemEmv(ItemEmv43& item, int rede, int bandeira, std::string_view resto);
// Sends items '1', '2' (when not empty) and '3' (when given) as the local answer (class
// 0), then wipes the key.
void Envia(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
           SessaoPdv& sessao, std::span<const char> item1, std::string_view tipos,
           ChaveConsulta* chave);

}  // namespace consulta
