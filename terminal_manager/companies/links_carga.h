// What the company load step asks of the modules: which links were ever started, the load
// requests written to their queues, and the pauses of the wait for their answers. The
// modules are processes of their own: in the service `GanchosCargaLanvek` (lanvek.h)
// answers from the module links and sleeps; tests stand in for the modules and the clock.
#pragma once
#include <cstdint>
#include <span>

namespace lanvek {

class GanchosCargaEmpresa {
 public:
  virtual ~GanchosCargaEmpresa() = default;
  virtual bool ModuloAtivo(int modulo) = 0;  // `ModuloAtivo`, 0-249 asked
  // `EnviaPedidoCarga` (takes the request mutex); `terminal` empty: "Lanvek01".
  virtual void EnviaPedidoCarga(int modulo, std::span<const uint8_t, 8> empresa,
                                std::span<const uint8_t> terminal) = 0;
  virtual void Pausa(unsigned ms) = 0;  // one pause of the load wait
};

}  // namespace lanvek
