/*
 * Builds and tears down the module's shared state, loads its request buffer and refreshes its date
 * text.
 */
#include "hipercard_module/contexto_modulo.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/host/quadros_host.h"

PlataformaModulo PlataformaPadrao() { return PlataformaModulo{DosCreateMutexSem, IniciaThread}; }

ContextoModulo::ContextoModulo()
    : plataforma(PlataformaPadrao()), linkHost(std::make_unique<QuadrosHost>()) {
  link.numeroModulo = kNumeroModulo;
}

ContextoModulo::~ContextoModulo() {
  // The queues close with the link (its destructor).
  if (temMutex) DosCloseMutexSem(mutex);
  pedido.fill(0);
  std::fill(resposta.begin(), resposta.end(), 0);
}

void DefinePedido(ContextoModulo& ctx, std::span<const uint8_t> pedido) {
  // The source must not lie inside this buffer, which is zeroed before the copy.
  ctx.pedido.fill(0);
  const size_t n = std::min(pedido.size(), ctx.pedido.size());
  std::copy_n(pedido.begin(), n, ctx.pedido.begin());
  ctx.tamPedido = static_cast<uint16_t>(n);
}

void AtualizaDataTexto(ContextoModulo& ctx) {
  std::tm t{};
  // When the local time cannot be had, the previous text stays.
  if (!HoraLocalAgora(t)) return;
  char texto[32];
  // tm_year counts from 1900, so 2024 gives 124 and prints 24; adding 100 keeps years before 1900
  // from printing negative.
  std::snprintf(texto, sizeof texto, "%02d/%02d/%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                ((t.tm_year % 100) + 100) % 100);
  ctx.dataTexto = texto;
}
