// The host's messages (0810, 0210, 0410, 0430, 0600): each payload that RxHost receives is
// parsed, matched to the transaction it answers, and that transaction's log record is
// read back, updated by the message's fields and rewritten; then the message type's
// handler answers the terminal manager, confirms a declined sale to the host, releases or
// refuses the requests held during a sign-on, marks a cancelled sale, or answers a host
// inquiry with an 0610.
//
// Runs on RxHost under the module mutex. Everything the host sends is untrusted: a
// message that cannot be parsed, that has a type not handled here, that matches no
// pending entry, whose record cannot be read or belongs to another network or
// establishment is dropped; only the first two leave a console line.
//
// Reply to the terminal manager (0210 and 0410): the 30-byte header built from the
// read-back record (the request is gone), then the items 'D' (when there is a display
// text), the receipt items, 'U', 'H' and 'Z'. The receipt items, 'U' and 'Z' come from
// MontaItensComplementares; the reply never exceeds kTamMaxRespostaHost bytes (receipt
// items that do not fit are left out, from the last one back).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/receipts/comprovantes.h"
#include "txlog/registro_log.h"

// The module's reply buffer.
inline constexpr size_t kTamMaxRespostaHost = 1500;
// The 'H' result block of a host answer.
inline constexpr size_t kTamBlocoResultadoHost = 85;

// Audit texts (type 0) of failed rewrites; processing goes on and the reply is still sent.
inline constexpr char kTextoErroGravaLog5[] = "Erro no GravaLog [5]";  // 0810 "001"
inline constexpr char kTextoErroGravaLog6[] = "Erro no GravaLog [6]";  // 0810 "002"
inline constexpr char kTextoErroGravaLog7[] = "Erro no GravaLog [7]";  // 0210
inline constexpr char kTextoErroGravaLog8[] = "Erro no GravaLog [8]";  // 0410
inline constexpr char kTextoErroRegravaCancel[] = "Erro regrava cancel";  // cancelled sale
inline constexpr char kTextoAutorizIndisp[] = "Autoriz. indisp.";
inline constexpr char kTextoTrnPendente[] = "Existe transacao HIPERCARD pendente.";

// Kind of network-management message of field 70 of an 0810.
enum class TipoSignOn : uint8_t { kNenhum = 0, kSignOn = 1 /* "001" */, kSegundo = 2 /* "002" */ };

// The working values of the message in hand, fresh for every message, with the record of
// the transaction it answers as read back from the log. The pending entry's NomePortador
// and BlocoCancelamento go to the context's `nomePortador` and `blocoCancelamento`.
struct TrabalhoMsgHost {
  RegistroLog lido;                // the answered transaction's record (0600: the inquired one)
  std::string mti;                 // type of the message in hand
  std::string mmdd;                // MMDD of the answered transaction (its log file's day)
  std::string empresa;             // company of the answered transaction (pending entry)
  std::string terminal;            // terminal code text (8) for the receipts
  std::string estabelecimento;     // field 42, or the 'M' text of field 62 (15)
  std::string textoDisplay;        // the 'D' text; empty: no 'D' item
  bool temResposta = false;        // field 39 was received
  std::string resposta;            // field 39 as received
  std::string horaHost;            // field 12 as received ("" when absent)
  std::string dataHost;            // field 13 as received ("" when absent)
  std::string campo62;             // field 62 as received (host receipt or 'M' text)
  TipoSignOn tipoSignOn = TipoSignOn::kNenhum;
  bool temCampo90 = false;
  std::string mmddCancelada;       // field 90 characters 10-13 (the cancelled sale's MMDD)
  std::string horaCancelada;       // field 90 characters 14-19 (its hhmmss)
  std::string documentoCancelado;  // record offset 147 right-aligned in 9 '0'
  std::string respostaConsulta;    // answer code of an 0610

  bool Aprovado() const { return temResposta && resposta == "00"; }
};

// `TabRespostasHost`: the 16-character display text of a host response code, or empty
// when the code is not in the table (the code itself is then displayed).
std::string_view TextoRespostaHost(std::string_view codigo);

// Which answer a reply is built for.
enum class TipoRespostaHost : uint8_t { k0210, k0410 };

// The reply items besides 'D' and 'H': the receipt items in the order they were written
// ('I' lines and the '/' separator, each a whole item: length byte, letter, value), and
// the whole 'U' and 'Z' items (empty when they do not apply).
struct ItensComplementaresHost {
  std::vector<uint8_t> impressao;
  std::vector<uint8_t> servicoU;
  std::vector<uint8_t> servicoZ;
};

// The receipts and the remaining items of an answer to the terminal: called once per
// 0210 (record in state 1) and 0410 (record in state 1), after every field of the
// message has been applied to `t` (and its record `t.lido`), and before the reply is
// built and the record rewritten. `ctx.nomePortador` and `ctx.blocoCancelamento` hold
// the pending entry's values; the host receipt text, when one came, is `t.campo62`.
//
// For a 0210: the host receipt of field 62 ('F', response "00") when it fits the
// company's receipt width, else the reduced receipt (with HabilitaTicketReduzido) and
// the separator, then the full receipt; for a 0410: the full receipt (after the host
// receipt, when one came). Receipts write lines only for response "00". 'U' when the
// company sends it; 'Z' for response "00".
//
// The settings are those of the record's company in the table of open companies (not
// the current company, which a message built since may have changed); a company
// without an entry or without its ConfEmpresa gets no receipt lines.
void MontaItensComplementares(ContextoModulo& ctx, const TrabalhoMsgHost& t,
                              TipoRespostaHost tipo, ItensComplementaresHost& itens);

// `MontaServicoH`: the 85 bytes of the 'H' block of a host answer from the read-back
// record and the working values. Fields the answer lacked are written as '0' (dates,
// times, numbers) or, for the response code, as two blanks, never as "00".
std::array<uint8_t, kTamBlocoResultadoHost> MontaBlocoResultadoHost(const RegistroLog& r,
                                                                    const TrabalhoMsgHost& t);

// Builds the reply of a 0210 or 0410 into `ctx.resposta` and returns its length. Header
// from the read-back record: version `versao`, class `classe`, the record's function
// code, terminal, header digits (offset 9) and sequence byte (offset 146), card-field
// offset -1 (no card field), company, data length. Items: 'D' (when t.textoDisplay is
// not empty), the receipt items that fit, 'U', 'H', 'Z'.
size_t MontaRespostaHost(ContextoModulo& ctx, const TrabalhoMsgHost& t, uint8_t classe,
                         uint16_t versao, const ItensComplementaresHost& itens);

// `TrataMsgHost`: one payload received by RxHost (see the top of this file). The working
// values of the message live for this call only; a retained request released by an 0810
// "00" runs again through the transaction flow.
void TrataMsgHost(ContextoModulo& ctx, std::span<const uint8_t> payload);
