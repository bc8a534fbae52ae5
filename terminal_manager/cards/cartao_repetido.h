// Repeated-card control: a card that made the configured number of approved purchases
// within the blocking time is refused ("Cartao repetido") before its request reaches the
// module. Switched on per credit brand ([ControleCartao] "Visa", "AmexSollo",
// "MastercardDiners") and per debit network ("DebitoTecban" 1, "DebitoVisanet" 4,
// "DebitoRedecard" 5). Cancellations (0x36, 0x37, 0x3A) are neither refused nor counted:
// a sale just counted must stay cancellable, and an approved cancellation is no purchase.
//
// The check runs on the request path and the count on the module reply path, both under
// the request mutex, which therefore also guards the session's pending flag and card
// text between them; both take the open-company mutex around the table (request mutex
// first). The session's card text is wiped once counted or cleared.
#pragma once
#include <cstdint>
#include <ctime>
#include <span>

#include "terminal_manager/intake/recepcao.h"

struct ContextoCartoes;

// How often the purge runs.
constexpr unsigned kIntervaloLimpezaCartoesMs = 60000;

// `VerificaCartaoRepetido`: true refuses the request, about to go to `modulo`, as a
// repeated card. Called by the dispatch under the request mutex.
bool VerificaCartaoRepetido(ContextoRecepcao& ctx, const TravaPedidos& t,
                            std::span<const uint8_t> msg, SessaoPdv& sessao, int modulo);

// `ContaCartaoRepetido`: a reply delivered to `sessao`, after its audit record and
// before it is sent. An approved reply (class 0) of a controlled request counts one
// purchase of its card. Called by the module reply handling under the request mutex.
void ContaCartaoRepetido(ContextoRecepcao& ctx, const TravaPedidos& t,
                         std::span<const uint8_t> resposta, SessaoPdv& sessao);

// One round of the purge at `agora`, under the open-company mutex: when the clock moved
// forward since `ultimo`, the cards at least the blocking time old leave the table;
// otherwise (same second, or set back) the table is emptied. `ultimo` becomes `agora`.
void PassoLimpezaCartoes(ContextoRecepcao& ctx, time_t agora, time_t& ultimo);

// `LimpaCartoesRepetidos`: thread body (argument: the ContextoRecepcao), forever a round
// every 60 seconds.
void LimpaCartoesRepetidos(void* recepcao);
// Starts it; false when the thread cannot be made.
bool IniciaLimpezaCartaoRepetido(ContextoRecepcao& ctx);
