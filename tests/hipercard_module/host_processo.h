// The host stand-in (standins/host) as a process next to the module's frame files, for
// the tests of the host messages and frame files: started on the test's product root
// with a journal and a bound on its life, stopped by its pid, its journal read as lines
// of words.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/comum/ambiente_util.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/host_e2e_util.h"

namespace teste_host {

using Linha = host_e2e::LinhaDiario;
using Ambiente = VariavelAmbiente;

inline constexpr int kLimiteMs = 10000;  // bound of every wait: sanitizer builds are slow

inline bool Espera(const std::function<bool()>& condicao, int ms = kLimiteMs) {
  return EsperaCondicao(condicao, ms);
}

// A journal word, or "<ausente>".
inline std::string V(const Linha& l, const std::string& chave) {
  const auto i = l.find(chave);
  return i == l.end() ? "<ausente>" : i->second;
}

class HostProcesso {
 public:
  explicit HostProcesso(const RaizTemporaria& raiz)
      : raiz_(raiz), diario_(raiz.base() + "/diario.txt"), processo_(kLimiteMs) {}

  std::string Executavel() const { return std::string(ZELTO_BIN_DIR) + "/standins/host/host"; }
  std::string CaminhoDiario() const { return diario_.Caminho(); }
  std::string Saida() const { return raiz_.base() + "/host.out"; }
  ProcessoTeste& processo() { return processo_; }
  const host_e2e::DiarioHost& diario() const { return diario_; }

  // Starts the host with a journal, a short polling interval and a bound on its life, plus
  // `extra`; waits for its start line unless told not to. False (with a test failure)
  // when it did not start.
  bool Inicia(const std::vector<std::string>& extra, int tempoMaxMs = 30000,
              bool esperaInicio = true) {
    std::vector<std::string> args = {Executavel(), "--diario", CaminhoDiario(), "--tempo-max",
                                     std::to_string(tempoMaxMs), "--intervalo", "10"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string erro;
    if (!processo_.Inicia(args, Saida(), erro)) {
      ADD_FAILURE() << "host nao iniciou: " << erro;
      return false;
    }
    if (!esperaInicio) return true;
    bool terminou = false;
    const bool iniciou = Espera([&] {
      if (!Eventos("inicio").empty()) return true;
      terminou = !processo_.Vivo();
      return terminou;
    });
    if (iniciou && !terminou) return true;
    ADD_FAILURE() << "o host nao iniciou; saida:\n" << raiz_.Le("../host.out");
    return false;
  }

  // SIGTERM, then SIGKILL when it has not ended within the bound; only our own pid.
  void Para() { processo_.Para(); }

  // Journal lines of one event, in order.
  std::vector<Linha> Eventos(const std::string& ev) const { return diario_.Eventos(ev); }

  // Waits until the journal holds at least `n` lines of `ev`.
  std::vector<Linha> EsperaEventos(const std::string& ev, size_t n) const {
    std::vector<Linha> linhas;
    Espera([&] { return (linhas = Eventos(ev)).size() >= n; });
    return linhas;
  }

 private:
  const RaizTemporaria& raiz_;
  host_e2e::DiarioHost diario_;
  ProcessoTeste processo_;
};

}  // namespace teste_host
