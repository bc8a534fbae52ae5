// The state every test of the intake side starts from: a temporary product root, the
// intake's two mutexes, settings, version texts and the service's audit writer (whole
// records, so that tests compare them with the messages), with the records read back from
// the audit file; the real open-company table and company load, whose module links were
// never started (the load wait then takes no time), an empty top-up gateway list, and the
// real dispatch, on a BIN context that knows the tests' card ("4012...": credit, network
// 5) and on modules that are stood in for: none linked until a test links some, every
// send recorded.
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
#include "terminal_manager/links/despacho.h"
#include "tests/comum/raiz_util.h"
#include "tests/terminal_manager/audit_lido.h"
#include "tests/terminal_manager/bin/bin_util.h"
#include "terminal_manager/operators/operadoras.h"
#include "tests/terminal_manager/links/modulos_parados.h"

class ContextoTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtxPedidos_, 0, 0), 0u);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtxEmpresas_, 0, 0), 0u);
    cfg_.AuditCompleto = true;
    ASSERT_TRUE(empresasAbertas_.Cria());
    contextoBins_.modulos = &linksBins_;
    contextoBins_.empresas = &empresasAbertas_;
    contextoBins_.mtxEmpresas = mtxEmpresas_;
    linksBins_.Liga({{5, 5}});
    auto faixas = std::make_shared<TabFaixasBin>();
    IncluiFaixaBin(kBinCredito, *faixas, "4012", 5);
    contextoBins_.binsDinamicos.Publica(faixas);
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
    ctx->despacho = &despachoTeste_;
    ctx->cartoes = &cartoes_;
    ctx->operadoras = &operadoras_;
    return ctx;
  }

  // The modules as the dispatch sees them: those in `ligados` (all with `todos`) linked
  // and connected, every network served by the module of its own number, every send
  // taken and recorded with the session it was made for (null for a broadcast copy).
  struct ModulosQueRecebem : ModulosParados {
    struct Pedido {
      std::vector<uint8_t> msg;
      SessaoPdv* sessao;
      int modulo;
    };
    bool Ligado(int m) const { return todos || ligados.count(m) > 0; }
    bool ModuloAtivo(int m) override { return Ligado(m); }
    bool ModuloConectado(int m) override { return Ligado(m); }
    int TabRedeModulo(int rede) override { return rede; }
    int EnviaMsgZelto(ContextoRecepcao&, const TravaPedidos&, int m, std::vector<uint8_t>& msg,
                      SessaoPdv* sessao, bool) override {
      pedidos.push_back({msg, sessao, m});
      return 1;
    }
    int EnviaMsgZelto0400(ContextoRecepcao&, const TravaPedidos&, int m, std::vector<uint8_t>& msg,
                          SessaoPdv& sessao, bool) override {
      pedidos.push_back({msg, &sessao, m});
      return 1;
    }
    bool todos = false;
    std::set<int> ligados;
    std::vector<Pedido> pedidos;
  };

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
  // The BIN context the dispatch decides card requests on, with the modules it asks about
  // and the open-company table, which makes its entries' BIN parts on it.
  bin_teste::ModulosBin linksBins_;
  ContextoBins contextoBins_{cfg_};
  lanvek::TabEmpresasAbertas empresasAbertas_{contextoBins_};
  LinksCarga linksCarga_;
  lanvek::CargaEmpresas cargaEmpresas_{empresasAbertas_, cfg_, linksCarga_};
  EmpresasTronsa tronsa_;
  ModulosQueRecebem modulosDespacho_;
  DespachoLanvek despachoTeste_{cfg_, versao_, contextoBins_, modulosDespacho_};
  // The card queries on the BIN context, with no module linked.
  ModulosParados modulosParados_;
  ContextoCartoes cartoes_{cfg_, contextoBins_, modulosParados_};
  // The operator tables on the open-company table: empty.
  ContextoOperadoras operadoras_{cfg_, versao_, empresasAbertas_};
};
