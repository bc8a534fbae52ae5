// Write failures of the files a full disk stops: the day log of the transactions, the host
// frames and the audit. Every writer of those files reports each write here; the operator
// hears of it once when a kind starts failing and once when it works again, on the console
// (a whole line) and on the monitor, with the failures of the period counted in between.
//
// A kind works again only when a write succeeds and its directory has room again
// (kFolgaGravacao bytes free): a few bytes freed on a full disk let one write through and
// the next fail, and that is still the same failing period. The module uses the same test
// as its cheap probe before a request: while a kind fails and its directory has no room,
// the request is refused at once rather than half written.
//
// A monitor line that cannot be published (the monitor's directory is usually on the full
// disk) is kept and published, in order, at a later report once it can be (at most one
// try a second).
//
// Thread-safe; called under the writers' own mutexes, it takes only its own and calls
// nothing that writes the three kinds.
#pragma once
#include <cstdint>
#include <string>

enum class TipoGravacao { kLogDia = 0, kQuadrosHost = 1, kAudit = 2 };

// Free bytes a failing kind's directory must show again to count as working.
inline constexpr uint64_t kFolgaGravacao = 256 * 1024;

// "log do dia", "quadros do host", "audit".
const char* NomeTipoGravacao(TipoGravacao tipo);

// The console and monitor texts (without the newline the console line gets).
//   "Falha na gravacao de <kind>: <error text> (erro <n>)"
//   "Gravacao de <kind> normalizada apos <n> falha(s)"
std::string TextoFalhaGravacao(TipoGravacao tipo, int erro);
std::string TextoGravacaoNormalizada(TipoGravacao tipo, uint64_t falhas);

// The result of one write of a file of `tipo`: 0 written, else the system error code.
// `diretorio` (Linux path) is where the file lies: kept at a failure for the room test.
void RelataGravacao(TipoGravacao tipo, int erro, const std::string& diretorio = {});

// True while `tipo` is in a failing period.
bool GravacaoFalhando(TipoGravacao tipo);

// The cheap probe: true unless `tipo` is failing with an error of room (no space, quota,
// file too large) and its directory still shows less than kFolgaGravacao free.
bool GravacaoPossivel(TipoGravacao tipo);

// No room on the device: ENOSPC, EDQUOT or EFBIG. Such a write is not retried: waiting
// a few hundred milliseconds never brings space back.
bool ErroSemEspaco(int erro);

// Forgets every period and kept monitor line (tests).
void ReiniciaEstadoGravacao();
