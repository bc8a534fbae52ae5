// The outcome of an approved transaction. The host's approval is not final: the record
// waits in state 2 for the terminal's word or an administrator's:
//   class 0x80  TrataConfirmacaoTrn     0202 confirmation, then 2 -> 4
//   class 0x81  TrataNaoConfirmacaoTrn  2 -> 6 and 0420 undo when the host answered "00",
//                                       2 -> 4 (nothing sent) for any other answer
//   class 0x86  TrataEfetuaPendente     2 -> 132, 0202 (settled by the administrator)
//   class 0x87  TrataCancelaPendente    2 -> 134, 0420 (cancelled by the administrator)
// A record in any other state is left alone and nothing is sent; settlement and
// cancellation may be repeated on a record already in their state (it is rewritten and
// the advice sent again). None of the four classes is answered on the queue.
//
// Request (header and data already checked by the dispatch):
//   header bytes 20-27  company; "********" (0x80 and 0x81 only) stands for the company
//                       of the record, which then replaces it in the request buffer
//   data bytes 0-3      MMDD of the transaction
//   data bytes 4-9      its NSU, cut at a NUL or the end of the data; 0x86 and 0x87 take
//                       it with or without leading zeros ("42" names "000042")
//
// The record's company is loaded when it is not (without a reply, its sign-on started)
// and made current before a message is built. The record read stays in a buffer of its
// own across that load: the load's sign-on builds its record in the context's record
// buffer, and only after it is the record copied there.
//
// Every advice goes before the record's new state is written: a module killed in between
// leaves the record approved and waiting (state 2), which the operator can still settle
// or cancel, never finished in the log with the host unaware.
//
// Failures end the handling without a word to the terminal manager; a rewrite of the
// outcome that fails leaves the audit text "Erro no GravaLog [1]" (0x80), "[2]" (0x81) or
// "[9]" (0x86, 0x87) after the advice has gone.
//
// An advice (0202 or 0420) whose frame cannot be written (a full disk) is owed
// (pending/avisos_devidos.h): the record keeps its state until the advice goes out, which
// EnviaAvisosDevidos does, oldest first, at the start and at every supervisor tick. Only
// an advice that cannot even be noted as owed is named to the operator by the monitor
// message kTextoAvisoNaoEnviado (MTI, NSU, terminal, company, MMDD); the record then
// stays approved and waiting, for the operator to settle or cancel.
//
// Everything here runs under the module mutex.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class ContextoModulo;
class RegistroLog;
struct MensagemHost;

// Monitor text of an advice that did not reach its frame file:
// MTI, NSU, terminal, company, MMDD.
inline constexpr char kTextoAvisoNaoEnviado[] = "%s nao enviado ao Host: NSU %s PDV %s Empresa %s Data %s";

inline constexpr char kTextoErroGravaLog1[] = "Erro no GravaLog [1]";  // 0x80
inline constexpr char kTextoErroGravaLog2[] = "Erro no GravaLog [2]";  // 0x81
inline constexpr char kTextoErroGravaLog9[] = "Erro no GravaLog [9]";  // 0x86, 0x87

void TrataConfirmacaoTrn(ContextoModulo& ctx);     // class 0x80
void TrataNaoConfirmacaoTrn(ContextoModulo& ctx);  // class 0x81
void TrataEfetuaPendente(ContextoModulo& ctx);     // class 0x86
void TrataCancelaPendente(ContextoModulo& ctx);    // class 0x87

// The NSU of an administrator's request: leading '0' characters dropped, at most six
// characters kept, right-aligned in six '0' ("42" -> "000042", "" -> "000000").
std::string NormalizaNsu(std::string_view nsu);

// AtualizaEstadoRegistro: reads the record of (company, normalised NSU, MMDD) into
// `registro`; when it is in state 2 or already in `novoEstado`, sets `novoEstado` and
// rewrites it. 1 when the record now holds the new state on disk; 0 when it could not be
// read, is in another state or of another company, or could not be rewritten (audit
// "Erro no GravaLog [9]"): no advice may follow a state that was not recorded.
[[nodiscard]]
int AtualizaEstadoRegistro(ContextoModulo& ctx, std::string_view empresa, std::string_view mmdd,
                           std::string_view nsu, RegistroLog& registro, uint8_t novoEstado);
// Its two halves, for an outcome whose advice must go between them: the read and checks,
// with the new state set in `registro` only (1, else 0)...
[[nodiscard]]
int LeRegistroParaEstado(ContextoModulo& ctx, std::string_view empresa, std::string_view mmdd,
                         std::string_view nsu, RegistroLog& registro, uint8_t novoEstado);
// ...and the rewrite of `registro` under its own NSU (audit "Erro no GravaLog [9]" and 0
// when it fails).
[[nodiscard]]
int GravaEstadoRegistro(ContextoModulo& ctx, std::string_view empresa, std::string_view mmdd,
                        RegistroLog& registro);

// Results of EnviaAvisoHost and EnviaDesfazimento.
inline constexpr int kAvisoEnviado = 0;   // out now (or, for an undo, none was needed)
inline constexpr int kAvisoDevido = 1;    // owed: goes out later, the record's change waits
inline constexpr int kAvisoPerdido = -1;  // neither: named to the operator (or audited)

// EnviaDesfazimento: reads the record of (company, first six NSU characters, MMDD) into a
// buffer of its own (audit "Desfazimento[1]" when it cannot), finds or loads the
// record's company (audit "Desfazimento[2]" when it cannot); for function codes 48 to 63
// only (a 0420 given up on the way is named by `AvisoNaoEnviado`), builds the 0420 from it
// with that company current and sends it (frame type 0, identifier "00" + the record's
// NSU) through EnviaAvisoHost with `estadoDe` and `estadoPara`. Also the undo of an
// expired pending entry, of an interrupted request at the start and of the class-2 query
// (there no state waits for the 0420: 0 and 0).
int EnviaDesfazimento(ContextoModulo& ctx, std::string_view nsu, std::string_view empresa,
                      std::string_view mmdd, uint8_t estadoDe = 0, uint8_t estadoPara = 0);

// The monitor message kTextoAvisoNaoEnviado for an advice (`mti`) of `registro` that will
// not reach the host.
void AvisoNaoEnviado(std::string_view mti, const RegistroLog& registro);

// envia_host for an advice the host must get (0202, 0420) of `registro`, found in the log
// under `empresa` and `mmdd`. When older advices are owed, this one is noted behind them;
// when its frame cannot be written, it is noted as owed with the record's change from
// `estadoDe` to `estadoPara` (0: none) waiting for it. kAvisoEnviado, kAvisoDevido, or
// kAvisoPerdido when it could not be noted either (named to the operator).
[[nodiscard]]
int EnviaAvisoHost(ContextoModulo& ctx, uint8_t tipo, std::string_view identificador,
                   const MensagemHost& msg, std::string_view mti, const RegistroLog& registro,
                   std::string_view empresa, std::string_view mmdd, uint8_t estadoDe,
                   uint8_t estadoPara);

// Sends the owed advices, oldest first, until one cannot be written (it stays first). Each
// is rebuilt from its record with its company current; once out, the record takes the
// state that waited for it. An advice whose record another outcome has taken meanwhile
// (settled or cancelled by the operator) is dropped; one that cannot be built any more is
// named to the operator and dropped.
void EnviaAvisosDevidos(ContextoModulo& ctx);
