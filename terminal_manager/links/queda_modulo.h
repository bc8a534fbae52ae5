// A module's link found dead, and what the terminals waiting for it then hear.
//
// Every class-1 request written into a module's queue for a session is noted with the
// module, until the module's reply for that terminal comes back. The link is dead as soon
// as the module's request queue has no reader any more: its lock is released (the module
// ended, however it ended), which the watcher `VigiaModulos` sees within a tenth of a
// second, or a write into it failed (envio_modulo.h). Then, at once and under the request
// mutex (`DesligaModulo`): the module is marked disconnected, so the dispatch refuses its
// new requests ("Rede Invalida", S1) without trying to write; its write ends are closed;
// every session still waiting for it gets that same refusal; and the reconnection
// (`SolicitaCarga`) starts, which opens the module's queue again as soon as a new module
// process has made it and asks it for the open companies' tables.
//
// A session is refused only on the connection its request came from: a terminal that
// has since come back on another connection is not sent a reply to an old request.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "terminal_manager/intake/sessoes.h"

class ContextoModulos;

// One request written to a module and not answered yet.
struct PedidoEmEspera {
  int modulo = 0;
  std::array<uint8_t, kTamCabecalhoPdv> cabecalho{};  // as written to the module
  CodigoPdv empresa{};
  CodigoPdv terminal{};
  int32_t moduloReentrada = 0;
  IdConexao conexao = kSemConexao;
};

// The requests waiting for their modules. Request mutex.
class EsperaModulos {
 public:
  // Bounded like the session table: the oldest note goes first.
  static constexpr size_t kMaxEsperas = kMaxSessoesPdv;

  // `pedido` (at least a header) was written to `modulo` for `sessao`. A note of the
  // same session (an earlier request it gave up on) is replaced.
  void Anota(const TravaPedidos& t, int modulo, std::span<const uint8_t> pedido,
             const SessaoPdv& sessao);
  // The module answered this terminal of this company.
  void Retira(const TravaPedidos& t, int modulo, std::span<const uint8_t, 8> empresa,
              std::span<const uint8_t, 8> terminal);
  // Takes out every note of `modulo`, in the order they were made.
  std::vector<PedidoEmEspera> RetiraModulo(const TravaPedidos& t, int modulo);
  size_t Quantidade(const TravaPedidos&) const { return esperas_.size(); }

 private:
  std::vector<PedidoEmEspera> esperas_;
};

// The module's request queue still has its reader.
bool FilaModuloViva(int modulo);

// The link of `modulo` is dead (see above). Does nothing when the module is already
// marked disconnected. Request mutex held.
void DesligaModulo(ContextoModulos& ctx, const TravaPedidos& t, int modulo);

// Starts the watcher of the connected modules' queues (one thread for all modules, ended
// by ContextoModulos::Para). False when it cannot start (the links still find a dead
// module at its next failed write).
bool IniciaVigiaModulos(ContextoModulos& ctx);
