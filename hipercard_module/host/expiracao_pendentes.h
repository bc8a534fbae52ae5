// The expiry of pending entries (pendentes.h), every second from the supervisor's tick.
//
// Expiry of an entry: EnviaDesfazimento (desfechos.h) sends the 0420 when the record's
// function code is 48 to 63; then its logged record becomes state 5 and the terminal is
// answered with the 134-byte class-131 reply "Servico indisp." / "S0" built from the
// record; a sign-on's expiry instead answers the requests retained for its company (the
// establishment returns to state 5). An entry expires at the first tick strictly after
// its expiry second.
//
// Everything here runs under the module mutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hipercard_module/pending/pedidos_no_host.h"

class ContextoModulo;
class RegistroLog;

// Audit text of an expiry whose record cannot be read.
inline constexpr char kTextoErroLeituraLog3[] = "Erro na leitura da LOG * 3 *";

// The expiries (see above), then the establishments' sign-on deadlines
// (VerificaSignOnVencido, estabelecimentos.h).
void VerificaTimeoutPendentes(ContextoModulo& ctx);

// Expiry of the entry at `indice` with the record's new state (5 from the tick), its
// 0420 included. The entry is always removed.
void TrataTimeoutPendente(ContextoModulo& ctx, size_t indice, uint8_t estado);

// MontaRespostaServicoIndisp: the 134-byte class-131 reply of a timed-out transaction,
// built from its log record alone into the context's reply buffer (message version from
// the company's establishment entry, 0x200 when it is not loaded). Returns the length.
size_t MontaRespostaServicoIndisp(ContextoModulo& ctx, const RegistroLog& registro);

// The start-up's end of the requests a previous run sent to the host and never saw
// answered (records in state 1 listed in pedidos_no_host.h): each gets the 0420 of an
// expired request (function codes 48 to 63; one that cannot be built or written is named
// on the monitor), then its record becomes state 6 with response "00". The 0420 goes
// first, so that a module killed in between sends it again at its next start. Then the
// list of sent requests is emptied. Runs once the host link, the host address and the
// STAN counter are set up, before any request is read.
void DesfazPedidosInterrompidos(ContextoModulo& ctx, const std::vector<ChavePedidoHost>& chaves);
