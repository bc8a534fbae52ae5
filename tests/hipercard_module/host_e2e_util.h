// Fixture of the end-to-end tests of the module with the host stand-in: the settings a
// company needs to be loaded and signed on (the general HIPERCARD.INI with its
// establishment, comunic.cnf with the host address, the company file <company>.cnf) and a
// reader of the stand-in's journal.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"

namespace host_e2e {

// ---- Settings ---------------------------------------------------------------------------

struct ConfiguracaoE2e {
  std::string empresa = "EMPRESA1";
  std::string estabelecimento = "123456789012345";
  std::string enderecoHost = "00000042";
  uint16_t timeoutSegundos = 3;      // the company's time-out for host answers
  std::string palavraOpcoes = "0000A000";  // option word (field 61), 8 hex characters
  int mascaraCartao = 1;             // [Ticket] MascaraCartao of the general HIPERCARD.INI
};

// `ConfEmpresa`, 688 bytes: format word 0x200 (at least 272 loads), the time-out at
// 16-17, the option word at 18-25, no receipt header lines (260-261).
inline std::string ConfEmpresa(const ConfiguracaoE2e& c) {
  std::string b(688, '\0');
  b[0] = 0x00;
  b[1] = 0x02;
  b[16] = static_cast<char>(c.timeoutSegundos & 0xFF);
  b[17] = static_cast<char>(c.timeoutSegundos >> 8);
  for (size_t i = 0; i < 8 && i < c.palavraOpcoes.size(); ++i) b[18 + i] = c.palavraOpcoes[i];
  return b;
}

// comunic.cnf: header 312; record A (type 1, network 46, link 7) whose text at 32 is the
// host address; record B (type 0, id 7, word 4 zero) that makes A's address the one used.
inline std::string Comunic(const ConfiguracaoE2e& c) {
  auto u16 = [](std::string& s, size_t pos, uint16_t v) {
    s[pos] = static_cast<char>(v & 0xFF);
    s[pos + 1] = static_cast<char>(v >> 8);
  };
  std::string arq(2, '\0');
  u16(arq, 0, 312);
  std::string a(130, '\0'), b(130, '\0');
  u16(a, 0, 1);
  u16(a, 2, 46);
  u16(a, 4, 7);
  for (size_t i = 0; i < c.enderecoHost.size() && i < 16; ++i) a[32 + i] = c.enderecoHost[i];
  u16(b, 0, 0);
  u16(b, 2, 7);
  u16(b, 4, 0);
  return arq + a + b;
}

// Single-company settings: the general HIPERCARD.INI gives the establishment.
inline void EscreveConfiguracao(const RaizTemporaria& raiz, const ConfiguracaoE2e& c) {
  raiz.Escreve("config/HIPERCARD.INI", "[Geral]\r\nCodigoEstabelecimento=" + c.estabelecimento +
                                           "\r\n[Ticket]\r\nMascaraCartao=" +
                                           std::to_string(c.mascaraCartao) + "\r\n");
  raiz.Escreve("config/comunic.cnf", Comunic(c));
  raiz.Escreve("config/" + c.empresa + ".cnf", ConfEmpresa(c));
}

// Today's MMDD in local time, as the module names its day files and records.
inline std::string MmddHoje() {
  const std::time_t agora = std::time(nullptr);
  std::tm t{};
  localtime_r(&agora, &t);
  char mmdd[8];
  std::snprintf(mmdd, sizeof mmdd, "%02d%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100);
  return mmdd;
}

// ---- The stand-in's journal -------------------------------------------------------------

using LinhaDiario = std::map<std::string, std::string>;

inline LinhaDiario PartesLinhaDiario(const std::string& s) {
  LinhaDiario l;
  size_t i = 0;
  while (i <= s.size()) {
    size_t fim = s.find('\t', i);
    if (fim == std::string::npos) fim = s.size();
    const std::string parte = s.substr(i, fim - i);
    const size_t igual = parte.find('=');
    if (igual != std::string::npos) l[parte.substr(0, igual)] = parte.substr(igual + 1);
    i = fim + 1;
  }
  return l;
}

class DiarioHost {
 public:
  explicit DiarioHost(std::string caminho) : caminho_(std::move(caminho)) {}
  const std::string& Caminho() const { return caminho_; }

  std::vector<LinhaDiario> Linhas() const {
    std::ifstream f(caminho_);
    std::vector<LinhaDiario> linhas;
    std::string s;
    while (std::getline(f, s)) linhas.push_back(PartesLinhaDiario(s));
    return linhas;
  }
  // Lines of event `ev` whose words include every pair of `filtro`.
  std::vector<LinhaDiario> Eventos(const std::string& ev,
                                   const std::map<std::string, std::string>& filtro = {}) const {
    std::vector<LinhaDiario> r;
    for (LinhaDiario& l : Linhas()) {
      if (l["ev"] != ev) continue;
      bool ok = true;
      for (const auto& [k, v] : filtro) ok = ok && l.count(k) && l[k] == v;
      if (ok) r.push_back(l);
    }
    return r;
  }
  // Waits up to `ms` for at least `n` such lines.
  bool Espera(const std::string& ev, const std::map<std::string, std::string>& filtro,
              size_t n, long ms) const {
    return EsperaCondicao([&] { return Eventos(ev, filtro).size() >= n; }, ms);
  }

 private:
  std::string caminho_;
};

}  // namespace host_e2e
