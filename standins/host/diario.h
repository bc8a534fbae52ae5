// The host's journal: one line per event, tab-separated `chave=valor` words, the first
// two always `instante=<YYYY-MM-DD hh:mm:ss.mmm>` (local time) and `ev=<event>`. Each
// line goes to the file in one append, so a reader never sees half a line.
//
// Events: inicio, rx (a frame taken from the module), tx (a frame written), descartado
// (a delayed answer dropped at the end), erro (the host's own failures), fim.
//
// Card numbers never reach the journal whole: MascaraCartao keeps the first 6 and the
// last 4 digits. Expiry dates, track data after the card number, the security code and
// PIN data are never written.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simhost {

// "412345******1234"; numbers shorter than 13 digits are masked whole.
std::string MascaraCartao(std::string_view numero);

// Makes a value safe for one journal word: tab, line breaks and other control or
// non-ASCII bytes become '?'.
std::string LimpaValor(std::string_view v);

class Diario {
 public:
  using Campos = std::vector<std::pair<std::string, std::string>>;

  ~Diario();
  // Opens (creates, mode 0600) the file for appending. False when it cannot be opened.
  bool Abre(const std::string& caminho, std::string& erro);
  void Escreve(std::string_view evento, const Campos& campos);

 private:
  int fd_ = -1;
};

}  // namespace simhost
