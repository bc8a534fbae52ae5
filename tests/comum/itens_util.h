// The items of a terminal reply as (tag, data) pairs, and what tests ask of them.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct ItensResposta {
  std::vector<std::pair<char, std::string>> itens;

  bool Tem(char tag) const {
    for (const auto& [t, v] : itens)
      if (t == tag) return true;
    return false;
  }
  // The data of the first item `tag`, or "".
  std::string Item(char tag) const {
    for (const auto& [t, v] : itens)
      if (t == tag) return v;
    return {};
  }
  // The receipt lines ('I' items), in order.
  std::vector<std::string> Linhas() const {
    std::vector<std::string> l;
    for (const auto& [t, v] : itens)
      if (t == 'I') l.push_back(v);
    return l;
  }
  bool TemLinhaCom(const std::string& texto) const {
    for (const std::string& l : Linhas())
      if (l.find(texto) != std::string::npos) return true;
    return false;
  }
};
