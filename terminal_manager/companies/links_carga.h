// What the company load step asks of the modules: which links were ever started, the load
// requests written to their queues, and the pauses of the wait for their answers. The
// modules are processes of their own: in the service `GanchosCargaLanvek` (lanvek.h)
// answers from the module links and sleeps; tests stand in for the modules and the clock.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

  // Table load answers taken so far; read with the open-company mutex held (the answers
  // set their state under it), before the wait lets go of it.
  virtual uint64_t RespostasCarga() { return 0; }
  // One pause of the wait that ends early once an answer beyond `respostas` arrived, so
  // a company is served as soon as a module answers; the milliseconds that passed, which
  // count against the wait's limit. By default the plain pause.
  virtual unsigned AguardaResposta(unsigned ms, uint64_t respostas) {
    (void)respostas;
    Pausa(ms);
    return ms;
  }
};

// The wake-up between the modules' table load answers and the company load waits.
class AvisoCargaEmpresa {
 public:
  // An answer set a company's (or terminal's) state: wake every wait.
  void Avisa();
  uint64_t Respostas();
  // Waits at most `ms` while no answer beyond `respostas` came; the milliseconds that
  // passed (rounded up, so the waits' sum never falls short of the time spent).
  unsigned Aguarda(unsigned ms, uint64_t respostas);

 private:
  std::mutex mtx_;
  std::condition_variable cv_;
  uint64_t respostas_ = 0;
};

}  // namespace lanvek
