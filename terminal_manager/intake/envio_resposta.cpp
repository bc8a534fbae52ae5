/*
 * Turns a finished reply into a frame: the audit record and its callback see the plain bytes, then
 * the envelope, the length word and the send follow.
 */
#include "terminal_manager/intake/envio_resposta.h"

#include <string.h>

#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/intake/envelope_pdv.h"
#include "terminal_manager/intake/recepcao.h"
#include "wire/bytes_le.h"

void EnviaQuadroResposta(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                         SessaoPdv& sessao, const RegistroResposta& registro) {
  if (ctx.parametros.trace && ctx.parametros.modoSimulador) ctx.audit.MostraDumpHex(msg, 1);
  ctx.audit.GravaAudit(registro.tipo, msg, sessao.conexao, sessao.numeroConexao, registro.modulo,
                       registro.milissegundos);
  if (registro.aposAudit) registro.aposAudit(msg);

  const bool reentrada = sessao.moduloReentrada > 0;
  if (!reentrada) AplicaEnvelopePdv(msg, sessao.modoResposta);
  // Tested after the envelope because its prefix counts towards the length: 65534 bytes still go
  // out, 65535 do not, so the 16-bit cast loses nothing.
  if (msg.size() > kMaxRespostaPdv) return;
  std::vector<uint8_t> quadro(2 + msg.size());
  wire::GravaU16(quadro, 0, static_cast<uint16_t>(msg.size()));
  std::copy(msg.begin(), msg.end(), quadro.begin() + 2);
  // A re-entry session is answered through its own transport; the other pointer is loaded
  // atomically.
  TransportePdv* destino = reentrada ? ctx.reentrada : ctx.transporte.load(std::memory_order_acquire);
  if (destino != nullptr) destino->EnviaRespostaPdv(t, sessao, quadro);
  // A terminal-open reply carries the company's password.
  explicit_bzero(quadro.data(), quadro.size());
}
