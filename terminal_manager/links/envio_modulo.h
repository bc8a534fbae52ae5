// Sending to module queues: every request that leaves the terminal manager for a module
// goes through `envia_msg_zelto` (or `EnviaMsgZelto_0x0400` for the 0x400 layout). It
// prepares the request (routing fields, "OPR:", "ParmsLanvek:" and "TimeStamp:"
// trailers), applies the alternative routing, writes the module's "\queues\pdvwr.<n>"
// with up to 5 attempts 500 ms apart, warns when a write is slow, and when every attempt
// failed marks the module disconnected and starts `SolicitaCarga`, which opens the queue
// again and asks the module to load the open companies' tables (`PedidoCarga`).
//
// Every send runs under the request mutex: the functions take a TravaPedidos as proof,
// whoever the caller is (intake, dispatch, administrative poller, reconnection).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/links/links_modulo.h"
#include "terminal_manager/intake/recepcao.h"

constexpr int kTentativasEscritaQueue = 5;
constexpr unsigned kPausaEscritaQueueMs = 500;
constexpr int64_t kIntervaloAvisoLentidaoMs = 60;
constexpr int kModuloSemTrailer = 40;  // its requests get no trailer fields
constexpr size_t kTamPedidoCarga = 45;
constexpr std::string_view kDadosPedidoCarga = "SolicitaCarga;";  // and its NUL

// Writes `pedido` (a MensagemPdv; it may grow by the trailers) to the module's request
// queue. `sessao` may be null. With `semReconexao` a failure does not start the
// reconnection. 1 when written, 0 otherwise (module outside 1-249 or not connected,
// hand-over refused, every write failed).
[[nodiscard]]
int envia_msg_zelto(ContextoModulos& ctx, const TravaPedidos& t, int modulo,
                    std::vector<uint8_t>& pedido, SessaoPdv* sessao, bool semReconexao);

// The same for messages of version 0x400 and above: no preparation, no alternative
// routing, no slowness warning, no flag reset.
[[nodiscard]]
int EnviaMsgZelto_0x0400(ContextoModulos& ctx, const TravaPedidos& t, int modulo,
                         std::vector<uint8_t>& pedido, SessaoPdv* sessao, bool semReconexao);

// Prepares a request for its module; returns the module named in the first routing
// field, or -1. `remove` takes the two routing fields out. Appends the trailer fields to
// version-0x300 requests for any module but 40.
int PreparaMensagemModulo(ContextoModulos& ctx, int modulo, std::vector<uint8_t>& pedido,
                          SessaoPdv* sessao, bool remove);

// The two routing fields of a version-0x300 request's data: the module field and the
// "Adm:" field. Every output is optional.
struct CamposAdm {
  std::string data;    // YYYYMMDD after conversion (else as written), at most 8
  std::string hora;    // at most 6
  std::string textos[4];  // text1, text2, text3 (operator), text4, each at most 20
};
// Returns the decimal value of the first field when above 0, else -1. `dados` is the
// request's data (bounded); a converted date is written back into it.
int LeCamposAdm(ContextoModulos& ctx, uint8_t codigoFuncao, std::span<uint8_t> dados,
                CamposAdm* campos);
// The same for the callers that do not reach the module links (the Adm export of the
// intake and of the dispatch): `audit` writes the trace "P1" when `rastro` is on.
int LeCamposAdm(AuditLanvek& audit, bool rastro, uint8_t codigoFuncao, std::span<uint8_t> dados,
                CamposAdm* campos);
// The fields as the session keeps them (`DadosAdm`, cleared first): date, time, text1,
// text3 (the operator), text4, text2.
void GuardaCamposAdm(const CamposAdm& campos, DadosAdm& adm);

// The module for a request of the primary network while alternative routing is on.
int RotaAlternativa(ContextoModulos& ctx, const TravaPedidos& t, std::span<const uint8_t> pedido);

// Builds the `PedidoCarga` of a company (terminal code "Lanvek01" when `terminal` is
// empty or all NUL).
std::vector<uint8_t> MontaPedidoCarga(std::span<const uint8_t, 8> empresa,
                                      std::span<const uint8_t> terminal);
// Sends it with the no-reconnect flag, under the request mutex (taken here).
[[nodiscard]]
int EnviaPedidoCarga(ContextoModulos& ctx, int modulo, std::span<const uint8_t, 8> empresa,
                     std::span<const uint8_t> terminal);
// `EnviaPedidoCarga` for every open company, 100 ms apart, stopping at the first failure.
void SolicitaCargaEmpresasAtivas(ContextoModulos& ctx, int modulo);

// Starts the reconnection thread of a module (`SolicitaCarga`). 0, or the thread error.
int IniciaSolicitaCarga(ContextoModulos& ctx, int modulo);

// The reply of a re-entry module's request, written to its "\queues\zltwr.<n>": `quadro`
// is the 16-bit length word and the message. While that queue is open the session is
// freed afterwards (written or not) and the result is 1 when written, 0 when every write
// failed; without an open queue 0 and the session stays.
[[nodiscard]]
int EnviaMsgZeltoReentrada(ContextoModulos& ctx, const TravaPedidos& t,
                           std::span<const uint8_t> quadro, SessaoPdv& sessao);

// Milliseconds since `inicio` (RelogioMonotonicoMs); 0 for a start of 0 or no time.
int64_t TempoDecorrido(int64_t inicio);

// ---- What the other pieces plug in --------------------------------------------------------

// The re-entry modules as a transport: a session of a re-entry module gets its reply on
// "\queues\zltwr.<n>" (EnviaMsgZeltoReentrada).
class TransporteReentrada : public TransportePdv {
 public:
  explicit TransporteReentrada(ContextoModulos& ctx) : ctx_(ctx) {}
  void EnviaRespostaPdv(const TravaPedidos& t, SessaoPdv& sessao,
                        std::span<const uint8_t> quadro) override;
  void FechaSocket(IdConexao) override {}  // a module's queue is no connection

 private:
  ContextoModulos& ctx_;
};
