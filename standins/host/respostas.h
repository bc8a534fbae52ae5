// The network's answers as the host gives them: 0810 to the sign-on, 0210 to a sale,
// 0410 to a cancellation, 0430 to an undo advice. An answer echoes the request's
// elements that tie it to the transaction (NSU 11, establishment 42, terminal 41,
// processing code 3, amount 4, date and time 7, field-32 code, currency 49, original
// data 90, network management code 70) and adds the host's own: local time 12 and date
// 13, settlement date 15 and authorisation code 38 on an approved sale, the response
// code 39 and a host reference 127.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "standins/host/iso_host.h"
#include "standins/host/roteiro.h"

namespace simhost {

// MTI of the answer to a request that expects one ("0800" -> "0810", ...); empty when
// the request expects none or is not one the host knows.
std::string MtiResposta(std::string_view mti);

// True for requests whose sender expects no answer (0202, 0610).
bool SemResposta(std::string_view mti);

// The host's own sequences: authorisation codes and references, one per answer.
struct SequenciasHost {
  uint32_t autorizacao = 0;  // last authorisation code given
  uint32_t referencia = 0;   // last host reference given
};

struct RespostaMontada {
  std::string mti;         // of the answer (before any damage)
  std::string texto;       // the payload as it goes out
  std::string codigo;      // element 39
  std::string autorizacao; // element 38, when given
  std::string referencia;  // element 127
};

// Builds the answer to `pedido` for an approving or declining decision, with `agora` as
// the host's local time. False when the request's MTI has no answer.
bool MontaResposta(const MensagemIso& pedido, const Decisao& d, const std::tm& agora,
                   SequenciasHost& seq, RespostaMontada& r);

// Damages a built answer text the way `defeito` says (Curto is a frame-level defect and
// is not handled here). The result never parses.
std::string DanificaTexto(std::string texto, Defeito defeito);

}  // namespace simhost
