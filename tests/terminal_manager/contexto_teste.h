// The state every test of the intake side starts from: a temporary product root, the
// intake's two mutexes, settings, version texts and the service's audit writer (whole
// records, so that tests compare them with the messages), with the records read back from
// the audit file.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "basico/audit.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/intake/recepcao.h"
#include "tests/comum/raiz_util.h"
#include "tests/terminal_manager/audit_lido.h"

class ContextoTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtxPedidos_, 0, 0), 0u);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtxEmpresas_, 0, 0), 0u);
    cfg_.AuditCompleto = true;
  }
  // The derived fixture drops its contexts first.
  void TearDown() override {
    FechaAudit();
    DosCloseMutexSem(mtxPedidos_);
    DosCloseMutexSem(mtxEmpresas_);
  }

  std::unique_ptr<ContextoRecepcao> NovoContexto(int capacidade) {
    return std::make_unique<ContextoRecepcao>(mtxPedidos_, mtxEmpresas_, auditLanvek_, capacidade);
  }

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
};
