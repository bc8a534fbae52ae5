// What every libFuzzer target shares: the trap on a broken invariant, the check of the
// last-pass card mask on whatever the target produced, and a scratch file for parsers
// that read files.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basico/mascara_cartao.h"

namespace fuzz {

inline void Confere(bool condicao) {
  if (!condicao) __builtin_trap();
}

// `saida` as an audit record, console line or dump would show it: after the last pass no
// card number is left in clear, only digits became '*', and a second pass changes nothing.
// `fimJanelas` is the writer's own limit for cards glued to other digits (an audit
// record's comes from its type).
inline void ConfereMascara(std::span<const uint8_t> saida, size_t fimJanelas = kJanelasEmTudo) {
  std::vector<uint8_t> m(saida.begin(), saida.end());
  MascaraCartoesEmClaro(m, fimJanelas);
  Confere(!TemCartaoEmClaro(m, fimJanelas));
  for (size_t i = 0; i < m.size(); ++i)
    Confere(m[i] == saida[i] || (m[i] == '*' && saida[i] >= '0' && saida[i] <= '9'));
  std::vector<uint8_t> de_novo = m;
  MascaraCartoesEmClaro(de_novo, fimJanelas);
  Confere(de_novo == m);
}
inline void ConfereMascara(std::string_view s) {
  ConfereMascara(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// A private directory for the process (removed at exit) and files in it that each input
// overwrites.
class Rascunho {
 public:
  // In memory where the machine has it: a file rewritten over its old contents on a
  // disk file system is flushed at close, which would make the disk the fuzzer's pace.
  Rascunho() {
    std::string modelo = access("/dev/shm", W_OK) == 0 ? "/dev/shm/zelto-fuzz-XXXXXX"
                                                         : "/tmp/zelto-fuzz-XXXXXX";
    const char* d = mkdtemp(modelo.data());
    Confere(d != nullptr);
    dir_ = d;
    // The targets keep their scratch for the whole run and libFuzzer ends with exit():
    // the directory goes then.
    static std::vector<std::string> todos;
    if (todos.empty()) std::atexit([] {
      for (const std::string& dir : todos) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    });
    todos.push_back(dir_);
  }
  const std::string& dir() const { return dir_; }
  // Writes `dados` as `nome` in the directory (replacing it) and returns its path.
  std::string Escreve(const std::string& nome, std::span<const uint8_t> dados) const {
    const std::string caminho = dir_ + "/" + nome;
    const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Confere(fd >= 0);
    size_t feito = 0;
    while (feito < dados.size()) {
      const ssize_t w = write(fd, dados.data() + feito, dados.size() - feito);
      Confere(w > 0);
      feito += static_cast<size_t>(w);
    }
    close(fd);
    return caminho;
  }

 private:
  std::string dir_;
};

}  // namespace fuzz
