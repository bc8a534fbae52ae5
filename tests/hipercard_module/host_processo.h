// The host stand-in (standins/host) as a process next to the module's frame files, for
// the tests of the host messages and frame files: started on the test's product root
// with a journal and a bound on its life, stopped by its pid, its journal read as lines
// of words.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/comum/raiz_util.h"

extern char** environ;

namespace teste_host {

using Linha = std::map<std::string, std::string>;

inline constexpr int kLimiteMs = 10000;  // bound of every wait: sanitizer builds are slow

inline bool Espera(const std::function<bool()>& condicao, int ms = kLimiteMs) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < fim) {
    if (condicao()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condicao();
}

// Sets (or, with null, removes) an environment variable for one scope.
class Ambiente {
 public:
  Ambiente(const char* nome, const char* valor) : nome_(nome) {
    if (const char* v = std::getenv(nome)) {
      tinha_ = true;
      anterior_ = v;
    }
    if (valor)
      setenv(nome, valor, 1);
    else
      unsetenv(nome);
  }
  ~Ambiente() {
    if (tinha_)
      setenv(nome_, anterior_.c_str(), 1);
    else
      unsetenv(nome_);
  }
  Ambiente(const Ambiente&) = delete;
  Ambiente& operator=(const Ambiente&) = delete;

 private:
  const char* nome_;
  bool tinha_ = false;
  std::string anterior_;
};

// A journal word, or "<ausente>".
inline std::string V(const Linha& l, const std::string& chave) {
  const auto i = l.find(chave);
  return i == l.end() ? "<ausente>" : i->second;
}

class HostProcesso {
 public:
  explicit HostProcesso(const RaizTemporaria& raiz) : raiz_(raiz) {}
  ~HostProcesso() { Para(); }
  HostProcesso(const HostProcesso&) = delete;
  HostProcesso& operator=(const HostProcesso&) = delete;

  std::string CaminhoDiario() const { return raiz_.base() + "/diario.txt"; }

  // Starts the host with a journal, a short polling interval and a bound on its life, plus
  // `extra`; waits for its start line. False (with a test failure) when it did not start.
  bool Inicia(const std::vector<std::string>& extra, int tempoMaxMs = 30000) {
    std::vector<std::string> args = {std::string(ZELTO_BIN_DIR) + "/standins/host/host",
                                     "--diario", CaminhoDiario(), "--tempo-max",
                                     std::to_string(tempoMaxMs), "--intervalo", "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    if (!std::filesystem::exists(args[0])) {
      ADD_FAILURE() << "host nao encontrado: " << args[0];
      return false;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    const std::string saida = raiz_.base() + "/host.out";
    posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&acoes, 2, saida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int rc = posix_spawn(&pid_, args[0].c_str(), &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (rc != 0) {
      pid_ = -1;
      ADD_FAILURE() << "posix_spawn: " << rc;
      return false;
    }
    bool terminou = false;
    const bool iniciou = Espera([&] {
      if (!Eventos("inicio").empty()) return true;
      int estado = 0;
      terminou = waitpid(pid_, &estado, WNOHANG) == pid_;
      return terminou;
    });
    if (terminou) pid_ = -1;
    if (!iniciou || terminou) {
      ADD_FAILURE() << "o host nao iniciou";
      return false;
    }
    return true;
  }

  // SIGTERM, then SIGKILL when it has not ended within the bound; only our own pid.
  void Para() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int estado = 0;
    if (!Espera([&] { return waitpid(pid_, &estado, WNOHANG) == pid_; })) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  // Journal lines of one event, in order.
  std::vector<Linha> Eventos(const std::string& ev) const {
    std::vector<Linha> linhas;
    std::ifstream f(CaminhoDiario());
    std::string linha;
    while (std::getline(f, linha)) {
      Linha l = Palavras(linha);
      if (V(l, "ev") == ev) linhas.push_back(std::move(l));
    }
    return linhas;
  }

  // Waits until the journal holds at least `n` lines of `ev`.
  std::vector<Linha> EsperaEventos(const std::string& ev, size_t n) const {
    std::vector<Linha> linhas;
    Espera([&] { return (linhas = Eventos(ev)).size() >= n; });
    return linhas;
  }

 private:
  static Linha Palavras(const std::string& linha) {
    Linha l;
    size_t i = 0;
    while (i <= linha.size()) {
      size_t f = linha.find('\t', i);
      if (f == std::string::npos) f = linha.size();
      const std::string palavra = linha.substr(i, f - i);
      const size_t igual = palavra.find('=');
      if (igual != std::string::npos) l[palavra.substr(0, igual)] = palavra.substr(igual + 1);
      i = f + 1;
    }
    return l;
  }

  const RaizTemporaria& raiz_;
  pid_t pid_ = -1;
};

}  // namespace teste_host
