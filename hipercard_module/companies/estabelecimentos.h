// What the module does with its open companies (tabela_empresas.h): the company load,
// the sign-on (0800) with the release or refusal of the requests retained meanwhile, the
// terminal-open reply, the reload of a company's settings and the daily roll-over at
// 06:00.
//
// States: a new entry is 5; the sign-on makes it 3 and the requests of the company wait
// in the retained slots; the 0810 "00" makes it 1 and runs them again; a refused or
// unanswered sign-on, the roll-over and a reload bring it back to 5 and answer them
// "Servico indisp." / "S0"; a refusal code of the 0810 may block it (7).
//
// A sign-on never leaves an establishment in state 3 for good: every sign-on has a
// deadline (now + the company's time-out), and once it has passed without a pending
// sign-on entry of the company in the pending table (the 0800 could not be built, logged,
// entered or its answer was matched without settling the state) the retained requests are
// answered as at a time-out and the entry returns to state 5 (VerificaSignOnVencido,
// called by the supervisor's tick after the pending time-outs).
//
// Everything here runs under the module mutex. It calls the tables, the host message
// builder, the host link and the terminal replies; never the transaction flow: a retained
// request runs again through the caller's ReprocessaPedido.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "hipercard_module/companies/tabela_empresas.h"

class ContextoModulo;

// Loads the company of the request in the context's request buffer (bytes 20-27, which
// must pass CodigoEmpresaValido) and starts its sign-on (state 3). 1 with the index; 0
// when it failed. With `responde`, every failure answers (255, "Nao existe conf.", "S5")
// and a load answers the terminal-open reply. The company's BIN list goes to the
// terminal manager after every load.
[[nodiscard]] int CarregaEmpresa(ContextoModulo& ctx, int& indice, bool responde);

// Sends the 0800 of the entry for the request in the request buffer (its terminal,
// header bytes 12-14 and sequence byte) and starts the entry's sign-on deadline; the
// entry is then in state 3. Nothing is sent when the 0800 cannot be built, logged or
// entered in the pending table.
void EnviaSignOn(ContextoModulo& ctx, int indice);

// MontaRespostaTerminalAberto for the request in hand; "Nao existe conf." when the
// company's ConfEmpresa is missing.
void EnviaRespostaTerminalAberto(ContextoModulo& ctx, int indice);

// Once a day, at the first call after 06:00:00 local time (not on the day the module
// started after 06:00), every signed-on entry returns to state 5
// (RespondePedidosRetidos), after the version's monitor message and audit record.
// Called every second by the supervisor loop.
void TrataViradaDiaria(ContextoModulo& ctx);

// The reload of one company's settings (TabEmpresasAbertas::RecarregaEntrada); a
// signed-on establishment then returns to state 5 (RespondePedidosRetidos) so that its
// next request signs on with them. Other states stay. false when there is no such entry.
[[nodiscard]] bool RecarregaEmpresa(ContextoModulo& ctx, int indice);

// The sign-on deadline rule (see the top of this file), for every entry in state 3.
void VerificaSignOnVencido(ContextoModulo& ctx);

// ---- Retained requests --------------------------------------------------------------------
// Each keeps the request buffer as it found it.

// Answers the retained request of `slot` with (131, "Servico indisp.", "S0") built from
// that request, and frees the slot. Also used when a second request of the same terminal
// and company arrives: the first one is answered before the second takes its place.
void RespondePedidoRetido(ContextoModulo& ctx, size_t slot);

// RespondePedidosRetidos: the company's establishment (when loaded) goes to state 5 and
// every retained request of the company is answered "Servico indisp." / "S0", in slot
// order.
void RespondePedidosRetidos(ContextoModulo& ctx, std::string_view empresa);

// What runs a retained request again, with it in the context's request buffer (the
// module's is the transaction flow, TrataTransacao).
using ReprocessaPedido = std::function<void(ContextoModulo&)>;

// ReprocessaPedidosRetidos: the company's establishment (when loaded) goes to state 1 and
// every retained request of the company runs through `reprocessa`, in slot order.
void ReprocessaPedidosRetidos(ContextoModulo& ctx, std::string_view empresa,
                              const ReprocessaPedido& reprocessa);

// Loads `empresa` without a reply, as the paths that act on a logged record do (undo,
// outcomes): the load and its sign-on see a request of `terminal` for that company.
// 1 with the index; 0 when the company cannot be loaded or the code cannot name a file.
[[nodiscard]]
int CarregaEmpresaSemPedido(ContextoModulo& ctx, std::string_view empresa,
                            std::string_view terminal, int& indice);
