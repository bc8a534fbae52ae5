// The state every test of the intake side starts from: a temporary product root, the
// intake's two mutexes, settings, version texts and the service's audit writer (whole
// records, so that tests compare them with the messages), with the records read back from
// the audit file; the real open-company table and company load, whose module links were
// never started (the load wait then takes no time), an empty top-up gateway list, and an
// empty BIN context.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "basico/audit.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/bin/listas_cartoes.h"
#include "terminal_manager/cards/contexto_cartoes.h"
#include "terminal_manager/companies/carga_empresa.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/operators/operadoras.h"
#include "tests/comum/raiz_util.h"
#include "tests/terminal_manager/audit_lido.h"
#include "tests/terminal_manager/links/modulos_parados.h"

class ContextoTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtxPedidos_, 0, 0), 0u);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtxEmpresas_, 0, 0), 0u);
    cfg_.AuditCompleto = true;
    ASSERT_TRUE(empresasAbertas_.Cria());
  }
  // The derived fixture drops its contexts first.
  void TearDown() override {
    FechaAudit();
    DosCloseMutexSem(mtxPedidos_);
    DosCloseMutexSem(mtxEmpresas_);
  }

  std::unique_ptr<ContextoRecepcao> NovoContexto(int capacidade) {
    auto ctx = std::make_unique<ContextoRecepcao>(mtxPedidos_, mtxEmpresas_, auditLanvek_,
                                                  capacidade);
    ctx->carga = &cargaEmpresas_;
    ctx->tronsa = &tronsa_;
    ctx->cartoes = &cartoes_;
    ctx->operadoras = &operadoras_;
    return ctx;
  }

  // The module links as the company load sees them: those in `ativos` were started
  // (none unless a test says so), each load request is recorded as
  // "<module>:<company>/<terminal>", and the wait's pauses take no time.
  struct LinksCarga : lanvek::GanchosCargaEmpresa {
    bool ModuloAtivo(int modulo) override { return ativos.count(modulo) > 0; }
    void EnviaPedidoCarga(int modulo, std::span<const uint8_t, 8> empresa,
                          std::span<const uint8_t> terminal) override {
      auto texto = [](std::span<const uint8_t> b) {
        std::string t(b.begin(), b.end());
        return t.substr(0, t.find('\0'));
      };
      pedidos.push_back(std::to_string(modulo) + ":" + texto(empresa) + "/" + texto(terminal));
    }
    void Pausa(unsigned) override {}
    std::set<int> ativos;
    std::vector<std::string> pedidos;
  };

  // The message records written so far, in order.
  class AuditLido {
   public:
    explicit AuditLido(const RaizTemporaria& raiz) : raiz_(raiz) {}
    std::vector<audit_teste::RegistroLido> Registros() const {
      return audit_teste::LeRegistrosAudit(raiz_.raiz());
    }

   private:
    const RaizTemporaria& raiz_;
  };

  RaizTemporaria raiz_;
  HMTX mtxPedidos_ = 0, mtxEmpresas_ = 0;
  ConfigLanvek cfg_;
  TextosVersao versao_;
  AuditLanvek auditLanvek_{cfg_, versao_};
  AuditLido audit_{raiz_};
  lanvek::GanchosEmpresasAbertas ganchosEmpresasAbertas_;
  lanvek::TabEmpresasAbertas empresasAbertas_{&ganchosEmpresasAbertas_};
  LinksCarga linksCarga_;
  lanvek::CargaEmpresas cargaEmpresas_{empresasAbertas_, cfg_, linksCarga_};
  EmpresasTronsa tronsa_;
  // The BIN context the dispatch decides card requests on: no ranges loaded.
  ContextoBins contextoBins_{cfg_};
  // The card queries on that context, with no module linked.
  ModulosParados modulosParados_;
  ContextoCartoes cartoes_{cfg_, contextoBins_, modulosParados_};
  // The operator tables on the open-company table: empty.
  ContextoOperadoras operadoras_{cfg_, versao_, empresasAbertas_};
};
