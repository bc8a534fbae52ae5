// Fixture of the BIN tests: a temporary product root (the service's "../config/x" names
// land in it), the settings, and hooks that stand in for the module links and the
// open-company table and record what the BIN pieces report.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "terminal_manager/cards/cartao.h"
#include "terminal_manager/bin/carga_bins.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"
#include "tests/comum/cabecalho_pdv_util.h"
#include "tests/comum/raiz_util.h"

namespace bin_teste {

// Links and open companies as a map keyed like the open-company table (company, then
// terminal; the company's own entry has an empty terminal and sorts first).
class GanchosBinFalsos : public GanchosBin {
 public:
  bool ModuloAtivo(int m) override {
    EXPECT_TRUE(m >= 0 && m <= 249) << "link asked about " << m;
    return ativos.count(m) > 0;
  }
  int TabRedeModulo(int rede) override {
    EXPECT_TRUE(rede >= 0 && rede <= 249) << "network asked about " << rede;
    auto it = redes.find(rede);
    return it == redes.end() ? 251 : it->second;
  }
  std::shared_ptr<BinsEmpresa> ProcuraBinsEmpresa(std::string_view e, std::string_view t) override {
    return Procura(e, t);
  }
  std::shared_ptr<BinsEmpresa> ProcuraBinsEmpresaTravada(std::string_view e,
                                                         std::string_view t) override {
    return Procura(e, t);
  }
  void MarcaEmpresaCarregada(const BinsEmpresa& e) override {
    carregadas.push_back(e.empresa + "/" + e.terminal);
  }
  void EntradasTerminaisEmpresa(std::string_view e,
                                std::vector<std::shared_ptr<BinsEmpresa>>& saida) override {
    for (auto& [chave, entrada] : abertas)
      if (chave.first == e && !chave.second.empty()) saida.push_back(entrada);
  }
  void TodasEmpresas(std::vector<std::shared_ptr<BinsEmpresa>>& saida) override {
    for (auto& [chave, entrada] : abertas) saida.push_back(entrada);
  }
  void GravaAuditCampos(uint8_t tipo, std::span<const CampoAudit> campos) override {
    std::vector<std::string> v;
    for (const CampoAudit& c : campos)
      v.emplace_back(static_cast<const char*>(c.dados), c.tamanho);
    registrosCampos.push_back({tipo, v});
  }
  void GravaAuditTexto(uint8_t tipo, std::string_view texto) override {
    registrosTexto.push_back({tipo, std::string(texto)});
  }
  void MsgMonitor(std::string_view texto) override { monitor.emplace_back(texto); }
  void Console(std::string_view texto) override { console += texto; }
  std::tm Agora() override {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 13;
    t.tm_min = 4;
    t.tm_sec = 9;
    return t;
  }

  // An open entry; `independente` lists the terminal among the company's independent ones
  // (its entry is found for that terminal once it exists).
  std::shared_ptr<BinsEmpresa> Abre(std::string e, std::string t = {}) {
    auto entrada = std::make_shared<BinsEmpresa>(e, t);
    abertas[{e, t}] = entrada;
    if (!t.empty()) independentes.insert({e, t});
    return entrada;
  }
  void Liga(std::initializer_list<std::pair<int, int>> redesModulos) {
    for (auto [rede, modulo] : redesModulos) {
      redes[rede] = modulo;
      ativos.insert(rede);
      ativos.insert(modulo);
    }
  }

  std::set<int> ativos;
  std::map<int, int> redes;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<BinsEmpresa>> abertas;
  std::set<std::pair<std::string, std::string>> independentes;
  std::vector<std::string> carregadas;
  std::vector<std::pair<uint8_t, std::vector<std::string>>> registrosCampos;
  std::vector<std::pair<uint8_t, std::string>> registrosTexto;
  std::vector<std::string> monitor;
  std::string console;

 private:
  std::shared_ptr<BinsEmpresa> Procura(std::string_view e, std::string_view t) {
    std::pair<std::string, std::string> chave{std::string(e), std::string()};
    if (!t.empty() && independentes.count({std::string(e), std::string(t)}) > 0)
      chave.second = t;
    auto it = abertas.find(chave);
    return it == abertas.end() ? nullptr : it->second;
  }
};

class BinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char atual[4096];
    ASSERT_NE(getcwd(atual, sizeof atual), nullptr);
    cwdAnterior_ = atual;
    ASSERT_EQ(chdir((raiz_.raiz() + "/bin").c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(cwdAnterior_.c_str()), 0); }

  // A fresh context on the current settings and hooks.
  ContextoBins& Ctx() {
    if (!ctx_) ctx_ = std::make_unique<ContextoBins>(cfg_, &ganchos_);
    return *ctx_;
  }

  RaizTemporaria raiz_;
  ConfigLanvek cfg_;
  GanchosBinFalsos ganchos_;
  std::unique_ptr<ContextoBins> ctx_;

 private:
  std::string cwdAnterior_;
};

// A table-load message of a module: function code 0xFE, the company and terminal codes,
// the items as data.
inline std::vector<uint8_t> CargaModulo(std::string_view empresa, std::string_view terminal,
                                        std::initializer_list<std::pair<char, std::string>> itens) {
  std::vector<uint8_t> dados;
  for (const auto& [tag, texto] : itens)
    AcrescentaServico(dados, static_cast<uint8_t>(tag), wire::ComoBytes(texto));
  std::vector<uint8_t> msg;
  EXPECT_EQ(MontaMensagemPdv(CamposPdv(0, 0xFE, empresa, terminal, kVersao0205), dados, msg), kMsgOk);
  return msg;
}

// A list of patterns.
inline ListaBinsRede Lista(std::initializer_list<const char*> padroes) {
  ListaBinsRede l;
  for (const char* p : padroes) l.padroes.emplace_back(p);
  return l;
}

// A byte image of little-endian fields.
inline void Acrescenta16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace bin_teste
