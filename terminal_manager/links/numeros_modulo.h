// Module numbers, the names of the module queues and the stack of the service's threads:
// what every part that talks to a module's queues shares, apart from the links
// themselves (the PIN-pad monitor link uses them without the module links).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "basico/os2/fila.h"

constexpr int kNumModulos = 250;          // tables indexed 0-249 (0 is never a module)
constexpr int kModuloMinimo = 1;
constexpr int kModuloMaximo = 249;
constexpr uint16_t kSemModulo = 251;      // no module (network not served, invalid)
constexpr uint16_t kTodosModulos = 252;   // every connected module
constexpr uint16_t kModuloAdm901 = 901;   // administrative .901 and the PIN-pad monitor

constexpr bool NumeroModuloValido(long m) { return m >= kModuloMinimo && m <= kModuloMaximo; }

constexpr const char* kPrefixoQueuePedido = "\\queues\\pdvwr.";       // module reads
constexpr const char* kPrefixoQueueResposta = "\\queues\\pdvrd.";     // we read
constexpr const char* kPrefixoQueueReentradaPedido = "\\queues\\zltrd.";    // we read
constexpr const char* kPrefixoQueueReentradaResposta = "\\queues\\zltwr.";  // module reads

// The prefix followed by the module number in base 36 ("\queues\pdvwr.1f" for 51).
inline std::string NomeQueueModulo(const char* prefixo, unsigned modulo) {
  return std::string(prefixo) + NumeroBase36(modulo);
}

// Stack the service asks for its threads.
constexpr size_t kPilhaThreadLanvek = 18432;
