/*
 * Keeps at most one waiting request per company and terminal, found by a linear search. Retem
 * overwrites the pair's slot or appends a new one, while Remove closes the gap, so a slot index
 * found by Procura is good only until the next removal.
 */
#include "hipercard_module/pending/pedidos_retidos.h"

#include <algorithm>
#include <new>

int TabPedidosRetidos::Procura(std::string_view empresa, std::string_view terminal,
                               size_t& slot) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].empresa == empresa && slots_[i].terminal == terminal) {
      slot = i;
      return 1;
    }
  }
  return 0;
}

void TabPedidosRetidos::Remove(size_t slot) {
  if (slot >= slots_.size()) return;
  std::vector<uint8_t>& copia = slots_[slot].copia;
  std::fill(copia.begin(), copia.end(), 0);  // a request may carry card data
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(slot));
}

int TabPedidosRetidos::Retem(std::span<const uint8_t> pedido, std::string_view empresa,
                             std::string_view terminal) {
  size_t slot = 0;
  const bool existe = Procura(empresa, terminal, slot) == 1;
  if (!existe && slots_.size() >= kMaxUsados) return kCheio;
  // The copy is made before any slot is touched, so running out of memory leaves the pair's
  // earlier request intact.
  std::vector<uint8_t> copia;
  try {
    copia.assign(pedido.begin(), pedido.end());
  } catch (const std::bad_alloc&) {
    return kSemMemoria;
  }
  if (existe) {
    std::fill(slots_[slot].copia.begin(), slots_[slot].copia.end(), 0);
    slots_[slot].copia = std::move(copia);
    return kRetido;
  }
  slots_.push_back(PedidoRetido{std::string(empresa), std::string(terminal), std::move(copia)});
  return kRetido;
}
