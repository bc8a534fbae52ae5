// EMV table sources under a product root, for the tests and the benchmark: per network
// "Tab_%04u.emv" (or "redecard.emv", "visanet.emv", "amex.emv"), the slot types
// ("Geral.emv"), the version without a consolidated file ("geral.emv"), the multi-brand
// files and the group profile's chain (grupo.ini, perfil.ini). Records are plain
// characters, 284 / 611 / 26 long like the real ones, with the AID or provider
// identifier where the terminal manager reads them and a mark character that tells them
// apart.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fontes_emv {

// A 32-character AID from its leading hex digits (completed with '0').
inline std::string Aid(const std::string& inicio) {
  std::string a = inicio.substr(0, 32);
  a.resize(32, '0');
  return a;
}

// Application record: characters 10-41 the AID, the rest digits and `marca`.
inline std::string RegistroAid(const std::string& aidInicio, char marca = '7') {
  std::string r(284, marca);
  r.replace(0, 10, "2841000007");
  r.replace(10, 32, Aid(aidInicio));
  return r;
}

// Key (611 characters) or revocation record (26): characters 8-17 the provider identifier.
inline std::string RegistroChave(const std::string& provedor, char marca = '5') {
  std::string r(611, marca);
  r.replace(0, 8, "61120000");
  r.replace(8, 10, provedor.substr(0, 10));
  return r;
}
inline std::string RegistroRevogacao(const std::string& provedor, char marca = '3') {
  std::string r(26, marca);
  r.replace(0, 8, "02630000");
  r.replace(8, 10, provedor.substr(0, 10));
  return r;
}

class FontesEmv {
 public:
  explicit FontesEmv(std::string raiz) : raiz_(std::move(raiz)) {}

  // "<root>/config/empresas/<company>/" (+ "<terminal>/").
  std::string Diretorio(const std::string& empresa, const std::string& terminal = "") const {
    std::string d = raiz_ + "/config/empresas/" + empresa + "/";
    if (!terminal.empty()) d += terminal + "/";
    return d;
  }

  // A network's source: [Aid], [CaKey], [CaRev] numbered from 01. `nome` replaces
  // "Tab_%04u.emv" (the fallback names).
  void Tabela(const std::string& empresa, int rede, const std::vector<std::string>& aids,
              const std::vector<std::string>& chaves = {},
              const std::vector<std::string>& revogacoes = {}, const std::string& terminal = "",
              const std::string& nome = "") const {
    char padrao[32];
    std::snprintf(padrao, sizeof padrao, "Tab_%04u.emv", static_cast<unsigned>(rede));
    std::string t;
    const std::pair<const char*, const std::vector<std::string>*> secoes[] = {
        {"Aid", &aids}, {"CaKey", &chaves}, {"CaRev", &revogacoes}};
    for (const auto& [secao, registros] : secoes) {
      t += std::string("[") + secao + "]\r\n";
      for (size_t i = 0; i < registros->size(); ++i) {
        char chave[32];
        std::snprintf(chave, sizeof chave, "%02zu", i + 1);
        t += std::string(chave) + "=" + (*registros)[i] + "\r\n";
      }
    }
    Escreve(Diretorio(empresa, terminal) + (nome.empty() ? padrao : nome), t);
  }

  // "Geral.emv" [TipoSlot] network -> slot type.
  void Slots(const std::string& empresa, const std::map<int, std::string>& slots,
             const std::string& terminal = "") const {
    std::string t = "[TipoSlot]\r\n";
    for (const auto& [rede, slot] : slots) {
      char chave[16];
      std::snprintf(chave, sizeof chave, "%04d", rede);
      t += std::string(chave) + "=" + slot + "\r\n";
    }
    Escreve(Diretorio(empresa, terminal) + "Geral.emv", t);
  }

  // "geral.emv" [Geral] "VersaoTabela".
  void VersaoGeral(const std::string& empresa, const std::string& versao) const {
    Escreve(Diretorio(empresa) + "geral.emv", "[Geral]\r\nVersaoTabela=" + versao + "\r\n");
  }

  // A multi-brand file at `relativo` (below the root): [Aid] AID = value ("n" or
  // "n;kind"), and the "QuemProcessa..." sections (name -> n -> network).
  void Multibandeira(const std::string& relativo, const std::map<std::string, std::string>& aids,
                     const std::map<std::string, std::map<int, int>>& quem) const {
    std::string t = "[Aid]\r\n";
    for (const auto& [aid, valor] : aids) t += Aid(aid) + "=" + valor + "\r\n";
    for (const auto& [secao, mapa] : quem) {
      t += "[" + secao + "]\r\n";
      for (const auto& [n, rede] : mapa) t += std::to_string(n) + "=" + std::to_string(rede) + "\r\n";
    }
    Escreve(raiz_ + "/" + relativo, t);
  }

  // The company's group, the group's profile and the profile's file below "perfil".
  void Grupo(const std::string& empresa, const std::string& grupo, const std::string& perfil,
             const std::string& arquivo) const {
    Escreve(Diretorio(empresa) + "grupo.ini", "[config]\r\ngrupo=" + grupo + "\r\n");
    Escreve(raiz_ + "/perfil/perfil.ini", "[grupo]\r\n" + grupo + "=" + perfil + "\r\n[perfil]\r\n" +
                                              perfil + "=" + arquivo + "\r\n");
  }

  static void Escreve(const std::string& caminho, const std::string& texto) {
    std::filesystem::create_directories(std::filesystem::path(caminho).parent_path());
    std::ofstream(caminho, std::ios::binary | std::ios::trunc) << texto;
  }

 private:
  std::string raiz_;
};

}  // namespace fontes_emv
