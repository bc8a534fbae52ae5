// The expiry of pending entries (pendentes.h), every second from the supervisor's tick.
//
// Expiry of an entry: its logged record becomes state 5 and the terminal is answered
// with the 134-byte class-131 reply "Servico indisp." / "S0" built from the record; a
// sign-on's expiry instead answers the requests retained for its company (the
// establishment returns to state 5). Then EnviaDesfazimento (desfechos.h) sends the 0420
// when the record's function code is 48 to 63. An entry expires at the first tick
// strictly after its expiry second.
//
// Everything here runs under the module mutex.
#pragma once
#include <cstddef>
#include <cstdint>

class ContextoModulo;
class RegistroLog;

// Audit text of an expiry whose record cannot be read.
inline constexpr char kTextoErroLeituraLog3[] = "Erro na leitura da LOG * 3 *";

// The expiries (see above), then the establishments' sign-on deadlines
// (VerificaSignOnVencido, estabelecimentos.h).
void VerificaTimeoutPendentes(ContextoModulo& ctx);

// Expiry of the entry at `indice` with the record's new state (5 from the tick). The
// entry is always removed.
void TrataTimeoutPendente(ContextoModulo& ctx, size_t indice, uint8_t estado);

// MontaRespostaServicoIndisp: the 134-byte class-131 reply of a timed-out transaction,
// built from its log record alone into the context's reply buffer (message version from
// the company's establishment entry, 0x200 when it is not loaded). Returns the length.
size_t MontaRespostaServicoIndisp(ContextoModulo& ctx, const RegistroLog& registro);
