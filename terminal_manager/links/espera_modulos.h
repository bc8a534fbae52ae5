// The requests written to the modules and not answered yet, kept so that the terminals
// waiting for a module whose link is found dead hear at once (queda_modulo.h).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "terminal_manager/intake/sessoes.h"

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

// The note was made for this session (company, terminal and re-entry module).
bool MesmaSessao(const PedidoEmEspera& e, const SessaoPdv& s);
