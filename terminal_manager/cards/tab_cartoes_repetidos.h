// `TabCartoesRepetidos`: the cards of approved purchases within the blocking time, with
// how many purchases each made and when the first was counted. At most 20,000 cards,
// kept sorted by card text compared without letter case. Card texts never outlive their
// entry: a removed or emptied entry is wiped, and the room is reserved once so that no
// copy is left behind by a growing block.
//
// Not locked itself: the service keeps it under the open-company mutex.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

constexpr size_t kMaxCartoesRepetidos = 20000;
constexpr size_t kTamTextoCartaoRepetido = 20;  // up to 19 characters and a NUL

struct CartaoRepetido {
  std::array<char, kTamTextoCartaoRepetido> cartao{};  // NUL-terminated
  int32_t contagem = 0;  // approved purchases counted
  int64_t inicio = 0;    // seconds since 1970 of the first one
};

class TabCartoesRepetidos {
 public:
  TabCartoesRepetidos();
  ~TabCartoesRepetidos();
  TabCartoesRepetidos(const TabCartoesRepetidos&) = delete;
  TabCartoesRepetidos& operator=(const TabCartoesRepetidos&) = delete;

  // The card's count; 0 when it is not in the table.
  int32_t Contagem(std::string_view cartao) const;
  // One more purchase of the card: its count grows, or it enters with count 1 and time
  // `agora`. False when the table is full and the card was not in it.
  bool Conta(std::string_view cartao, time_t agora);
  // Removes every entry whose age at `agora` is at least `bloqueio` seconds.
  void Expira(time_t agora, int bloqueio);
  // Removes every entry.
  void Esvazia();
  size_t Quantidade() const { return entradas_.size(); }
  const CartaoRepetido& Entrada(size_t i) const { return entradas_[i]; }

 private:
  // Wipes the entries from `n` on and drops them.
  void Corta(size_t n);
  std::vector<CartaoRepetido> entradas_;
};
