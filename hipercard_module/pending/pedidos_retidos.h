// Retained requests: terminal requests held while their establishment signs on, one
// slot per company and terminal (a second request of the same pair replaces the first).
// 200 slots of which at most 199 are used, kept packed at the front in arrival order;
// each slot owns its copy of the request. Used under the module mutex only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PedidoRetido {
  std::string empresa;           // 8 characters
  std::string terminal;          // 8 characters
  std::vector<uint8_t> copia;    // the whole request
};

class TabPedidosRetidos {
 public:
  static constexpr size_t kSlots = 200;
  static constexpr size_t kMaxUsados = 199;

  // Results of Retem.
  static constexpr int kRetido = 0;
  static constexpr int kCheio = 1;      // 199 other pairs are waiting
  static constexpr int kSemMemoria = 2; // the copy could not be allocated

  TabPedidosRetidos() { slots_.reserve(kSlots); }

  // ProcuraPedidoRetido: 1 with the slot of this company and terminal, else 0.
  int Procura(std::string_view empresa, std::string_view terminal, size_t& slot) const;
  // RemovePedidoRetido: the later slots move one place down.
  void Remove(size_t slot);
  // Holds a copy of `pedido` in the slot of its company and terminal, replacing what that
  // slot held, or in the next free slot.
  [[nodiscard]]
  int Retem(std::span<const uint8_t> pedido, std::string_view empresa,
            std::string_view terminal);

  size_t Quantidade() const { return slots_.size(); }
  PedidoRetido& Slot(size_t i) { return slots_.at(i); }
  const PedidoRetido& Slot(size_t i) const { return slots_.at(i); }

 private:
  std::vector<PedidoRetido> slots_;
};
