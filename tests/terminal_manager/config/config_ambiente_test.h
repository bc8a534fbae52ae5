// Fixture of the settings tests: a fresh product root, the working directory in its bin
// (the service's relative names "../config/x" land in the root), the audit records of
// the settings readers captured in memory, and the monitor messages read back.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "comunic/comunic.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/config/mensagens.h"
#include "tests/comum/raiz_util.h"

struct RegistroCapturado {
  BYTE tipo;
  std::vector<std::string> campos;
};

inline std::vector<RegistroCapturado>& RegistrosCapturados() {
  static std::vector<RegistroCapturado> r;
  return r;
}

inline void CapturaAudit(BYTE tipo, const CampoAudit* campos, size_t n) {
  RegistroCapturado reg{tipo, {}};
  for (size_t i = 0; i < n; ++i)
    reg.campos.emplace_back(static_cast<const char*>(campos[i].dados), campos[i].tamanho);
  RegistrosCapturados().push_back(reg);
}

class AmbienteConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    char* atual = getcwd(nullptr, 0);
    cwdAnterior_ = atual;
    free(atual);
    ASSERT_EQ(chdir((t_.raiz() + "/bin").c_str()), 0);
    RegistrosCapturados().clear();
    DefineGravadorAuditCampos(&CapturaAudit);
  }
  void TearDown() override {
    DefineGravadorAuditCampos(nullptr);
    MensagensLanvek().Carrega();  // no translation file here: back to the defaults
    RegistrosCapturados().clear();
    EXPECT_EQ(chdir(cwdAnterior_.c_str()), 0);
  }

  // A file under the product root ("config/lanvek.ini").
  void Escreve(const std::string& relativo, const std::string& conteudo) {
    t_.Escreve(relativo, conteudo);
  }
  void EscreveBytes(const std::string& relativo, const std::vector<uint8_t>& bytes) {
    t_.Escreve(relativo, std::string(bytes.begin(), bytes.end()));
  }
  void EscreveComunic(const std::vector<RegistroComunic>& registros) {
    EscreveBytes("config/comunic.cnf", ImagemComunic(registros));
  }

  // Monitor messages in publishing order (arq_0000.msg first), texts only; the files are
  // removed so the next call sees only new ones.
  std::vector<std::string> MensagensMonitor() {
    std::vector<std::string> nomes;
    for (auto& e : std::filesystem::directory_iterator(t_.raiz() + "/tmp"))
      if (e.path().filename().string().rfind("arq_", 0) == 0)
        nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    std::vector<std::string> textos;
    for (const std::string& n : nomes) {
      std::string r = t_.Le("tmp/" + n);
      std::string texto = r.size() > 8 ? r.substr(8) : "";
      textos.push_back(texto.substr(0, texto.find('\0')));
      std::filesystem::remove(t_.raiz() + "/tmp/" + n);
    }
    return textos;
  }

  // The captured '0' records of one key.
  std::vector<RegistroCapturado> RegistrosDaChave(const std::string& chave) {
    std::vector<RegistroCapturado> r;
    for (const auto& reg : RegistrosCapturados())
      if (reg.tipo == '0' && reg.campos.size() == 4 && reg.campos[1] == chave) r.push_back(reg);
    return r;
  }

  RaizTemporaria t_;

 private:
  std::string cwdAnterior_;
};

// Records of the types the terminal manager reads.
inline RegistroComunic RegRede(uint16_t rede, uint16_t valor) {
  return MontaRegistroComunic(kComunicRede)
      .Palavra(kOffRedeNumero, rede)
      .Palavra(kOffRedeValor, valor)
      .Registro();
}

inline RegistroComunic RegInterface(uint16_t modo, const std::string& req, const std::string& resp,
                                    uint16_t embaralha) {
  return MontaRegistroComunic(kComunicInterface)
      .Palavra(kOffModoInterface, modo)
      .Texto(kOffPathRequisicao, kLargPathInterface, req)
      .Texto(kOffPathResposta, kLargPathInterface, resp)
      .Palavra(kOffEmbaralhaAdm, embaralha)
      .Registro();
}

inline RegistroComunic RegTecban(uint16_t v) {
  return MontaRegistroComunic(kComunicTecban).Palavra(kOffVersaoTecban, v).Registro();
}
