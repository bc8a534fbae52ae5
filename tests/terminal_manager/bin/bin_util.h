// Fixture of the BIN tests: a temporary product root (the service's "../config/x" names
// land in it, and the audit records the BIN pieces write), the settings, a fixed clock,
// the real open-company table, and a stand-in for the modules.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "basico/audit.h"
#include "basico/leitor_audit.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/cards/decisao_cartao.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/bin/carga_bins.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"
#include "tests/comum/cabecalho_pdv_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"
#include "tests/terminal_manager/links/modulos_parados.h"

namespace bin_teste {

// The modules as the BIN pieces ask about them: those in `ativos` linked, the networks
// of `redes` served by their modules (251 otherwise). Every number asked must already be
// bounded.
class ModulosBin : public ModulosParados {
 public:
  bool ModuloAtivo(int m) override {
    EXPECT_TRUE(m >= 0 && m <= 249) << "link asked about " << m;
    return ativos.count(m) > 0;
  }
  bool ModuloConectado(int m) override { return ativos.count(m) > 0; }
  int TabRedeModulo(int rede) override {
    EXPECT_TRUE(rede >= 0 && rede <= 249) << "network asked about " << rede;
    auto it = redes.find(rede);
    return it == redes.end() ? 251 : it->second;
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
};

// The real open-company table on a BIN context, with its mutex, as the BIN pieces find it.
class EmpresasBin {
 public:
  explicit EmpresasBin(ContextoBins& ctx) : ctx_(ctx), tab_(ctx) {
    EXPECT_EQ(DosCreateMutexSem(nullptr, &mtx_, 0, 0), 0u);
    EXPECT_TRUE(tab_.Cria());
    ctx.empresas = &tab_;
    ctx.mtxEmpresas = mtx_;
  }
  ~EmpresasBin() {
    ctx_.empresas = nullptr;
    ctx_.mtxEmpresas = 0;
    DosCloseMutexSem(mtx_);
  }
  EmpresasBin(const EmpresasBin&) = delete;
  EmpresasBin& operator=(const EmpresasBin&) = delete;

  // An open entry. With a terminal, the company's entry is open too and lists the terminal
  // among its independent ones.
  std::shared_ptr<BinsEmpresa> Abre(const std::string& e, const std::string& t = {}) {
    lanvek::EmpresaAberta* empresa = tab_.IncluiEmpresaAberta(e, {});
    if (t.empty()) return empresa->bins;
    empresa->listaTerminais = empresa->listaTerminais.value_or("") + t + ";";
    empresa->terminaisIndependentes = 1;
    return tab_.IncluiEmpresaAberta(e, t)->bins;
  }
  // A terminal's entry whose company has none.
  std::shared_ptr<BinsEmpresa> AbreSoTerminal(const std::string& e, const std::string& t) {
    return tab_.IncluiEmpresaAberta(e, t)->bins;
  }
  bool Carregada(const std::string& e, const std::string& t = {}) {
    const lanvek::EmpresaAberta* entrada = tab_.ProcuraChave(e, t);
    return entrada != nullptr && entrada->estadoCarga == lanvek::kCargaConcluida;
  }
  lanvek::TabEmpresasAbertas& Tabela() { return tab_; }

 private:
  ContextoBins& ctx_;
  lanvek::TabEmpresasAbertas tab_;
  HMTX mtx_ = 0;
};

// The BIN pieces' clock in these tests: 2024-03-05 13:04:09, local time.
inline time_t AgoraBinTeste() { return HoraLocalTeste(2024, 3, 5, 13, 4, 9); }

class BinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char atual[4096];
    ASSERT_NE(getcwd(atual, sizeof atual), nullptr);
    cwdAnterior_ = atual;
    ASSERT_EQ(chdir((raiz_.raiz() + "/bin").c_str()), 0);
    DefineRelogioZelto(&AgoraBinTeste);
    AbreAudit();  // the BIN pieces' audit records land under the temporary root
  }
  void TearDown() override {
    empresas_.reset();
    ctx_.reset();
    FechaAudit();
    DefineRelogioZelto(nullptr);
    EXPECT_EQ(chdir(cwdAnterior_.c_str()), 0);
  }

  // A fresh context on the current settings, with the modules' stand-in and an empty
  // open-company table.
  ContextoBins& Ctx() {
    if (!ctx_) {
      ctx_ = std::make_unique<ContextoBins>(cfg_);
      ctx_->modulos = &modulos_;
      empresas_ = std::make_unique<EmpresasBin>(*ctx_);
    }
    return *ctx_;
  }
  EmpresasBin& Empresas() {
    Ctx();
    return *empresas_;
  }

  // The data of the audit records of `tipo` written so far, in order.
  std::vector<std::string> RegistrosAudit(uint8_t tipo) const {
    std::vector<std::string> nomes;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(raiz_.raiz() + "/audit", ec))
      if (!e.path().filename().string().starts_with("ranges-")) nomes.push_back(e.path());
    std::sort(nomes.begin(), nomes.end());
    std::vector<std::string> r;
    for (const std::string& nome : nomes) {
      LeitorAudit leitor;
      if (!leitor.Abre(nome)) continue;
      RegistroAuditLido l;
      while (leitor.Proximo(l) == ResultadoLeituraAudit::Registro)
        if (l.tipo == tipo) r.emplace_back(l.dados.begin(), l.dados.end());
    }
    return r;
  }

  RaizTemporaria raiz_;
  ConfigLanvek cfg_;
  ModulosBin modulos_;
  std::unique_ptr<ContextoBins> ctx_;
  std::unique_ptr<EmpresasBin> empresas_;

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
