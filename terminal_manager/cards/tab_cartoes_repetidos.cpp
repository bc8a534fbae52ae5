/*
 * Counts purchases per card in one sorted vector, where the same binary search finds a card or the
 * place to insert it. Conta and Contagem cut the card to the held length before searching, and
 * Compara gives the order both rely on. Expira and Esvazia drop entries through Corta, which wipes
 * them first.
 */
#include "terminal_manager/cards/tab_cartoes_repetidos.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {

// A card text as the table holds it: at most 19 characters.
std::string_view Texto(std::string_view cartao) {
  // Longer cards are cut here, so two that agree in their first 19 characters share one entry.
  return cartao.substr(0, std::min(cartao.size(), kTamTextoCartaoRepetido - 1));
}

// Compares the held text with a card, without letter case.
int Compara(const CartaoRepetido& e, std::string_view cartao) {
  const size_t n = std::strlen(e.cartao.data());
  const size_t comum = std::min(n, cartao.size());
  const int r = comum == 0 ? 0 : strncasecmp(e.cartao.data(), cartao.data(), comum);
  if (r != 0) return r;
  // On an equal common part the shorter text sorts first: "1234" before "12345".
  return n < cartao.size() ? -1 : (n > cartao.size() ? 1 : 0);
}

}  // namespace

TabCartoesRepetidos::TabCartoesRepetidos() { entradas_.reserve(kMaxCartoesRepetidos); }

TabCartoesRepetidos::~TabCartoesRepetidos() { Esvazia(); }

int32_t TabCartoesRepetidos::Contagem(std::string_view cartao) const {
  const std::string_view c = Texto(cartao);
  const auto it = std::lower_bound(entradas_.begin(), entradas_.end(), c,
                                   [](const CartaoRepetido& e, std::string_view k) { return Compara(e, k) < 0; });
  return it != entradas_.end() && Compara(*it, c) == 0 ? it->contagem : 0;
}

bool TabCartoesRepetidos::Conta(std::string_view cartao, time_t agora) {
  const std::string_view c = Texto(cartao);
  const auto it = std::lower_bound(entradas_.begin(), entradas_.end(), c,
                                   [](const CartaoRepetido& e, std::string_view k) { return Compara(e, k) < 0; });
  if (it != entradas_.end() && Compara(*it, c) == 0) {
    ++it->contagem;
    return true;
  }
  // Checked after the search, so a full table still counts a card it holds.
  if (entradas_.size() >= kMaxCartoesRepetidos) return false;
  CartaoRepetido novo;
  std::copy(c.begin(), c.end(), novo.cartao.begin());
  novo.contagem = 1;
  novo.inicio = static_cast<int64_t>(agora);
  entradas_.insert(it, novo);  // within the reserved room: no block is left behind
  explicit_bzero(novo.cartao.data(), novo.cartao.size());
  return true;
}

void TabCartoesRepetidos::Expira(time_t agora, int bloqueio) {
  size_t fica = 0;
  for (size_t i = 0; i < entradas_.size(); ++i) {
    // Age runs from the first purchase, which Conta does not renew: with `inicio` 1000 and
    // `bloqueio` 300 the entry stays at 1299 and goes at 1300.
    if (static_cast<int64_t>(agora) - entradas_[i].inicio >= bloqueio) continue;
    // Moving kept entries down in order leaves the vector sorted; the old copies past `fica` are
    // left for Corta to wipe.
    if (fica != i) entradas_[fica] = entradas_[i];
    ++fica;
  }
  Corta(fica);
}

void TabCartoesRepetidos::Esvazia() { Corta(0); }

void TabCartoesRepetidos::Corta(size_t n) {
  for (size_t i = n; i < entradas_.size(); ++i)
    explicit_bzero(entradas_[i].cartao.data(), entradas_[i].cartao.size());
  entradas_.resize(std::min(n, entradas_.size()));
}
