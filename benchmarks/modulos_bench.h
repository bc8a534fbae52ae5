// The intake as its benchmarks drive it. The modules: every module linked and connected,
// each network served by the module of its own number, every send taken and counted; the
// company load's links: none ever started, so a company's load ends on its first message
// and the wait's pauses take no time. The audit is off (its file writes are not the
// intake's cost); no sockets.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "basico/os2/semaforo.h"
#include "terminal_manager/companies/carga_empresa.h"
#include "terminal_manager/companies/links_carga.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/despacho.h"
#include "terminal_manager/links/modulos_despacho.h"

class ModulosSumidouro : public GanchoModulos {
 public:
  bool ModuloAtivo(int) override { return true; }
  bool ModuloConectado(int) override { return true; }
  int TabRedeModulo(int rede) override { return rede; }
  bool TestaFlagModulo(int, uint32_t) override { return false; }
  int EnviaMsgZelto(ContextoRecepcao&, const TravaPedidos&, int, std::vector<uint8_t>& msg,
                    SessaoPdv*, bool) override {
    ++enviadas;
    benchmark::DoNotOptimize(msg.data());
    return 1;
  }
  int EnviaMsgZelto0400(ContextoRecepcao&, const TravaPedidos&, int, std::vector<uint8_t>&,
                        SessaoPdv&, bool) override {
    return 0;
  }
  long enviadas = 0;
};

struct LinksParados : lanvek::GanchosCargaEmpresa {
  bool ModuloAtivo(int) override { return false; }
  void EnviaPedidoCarga(int, std::span<const uint8_t, 8>, std::span<const uint8_t>) override {}
  void Pausa(unsigned) override {}
};

// The intake's context with the real company load on the open-company table (made on
// `recursos`) and the real dispatch, on the modules above.
struct RecepcaoBench {
  explicit RecepcaoBench(lanvek::RecursosEmpresasAbertas& recursos = lanvek::RecursosDoSistema())
      : tab(bins, recursos) {
    if (DosCreateMutexSem(nullptr, &pedidos, 0, 0) != 0 || DosCreateMutexSem(nullptr, &empresas, 0, 0) != 0 ||
        !tab.Cria())
      std::abort();
    cfg.AuditHabilitado = false;
    bins.modulos = &modulos;
    ctx = std::make_unique<ContextoRecepcao>(pedidos, empresas, audit);
    ctx->carga = &carga;
    ctx->despacho = &despacho;
  }
  ~RecepcaoBench() {
    ctx.reset();
    DosCloseMutexSem(pedidos);
    DosCloseMutexSem(empresas);
  }

  HMTX pedidos = 0, empresas = 0;
  ConfigLanvek cfg;
  TextosVersao versao;
  AuditLanvek audit{cfg, versao};
  ModulosSumidouro modulos;
  ContextoBins bins{cfg};
  lanvek::TabEmpresasAbertas tab;
  LinksParados links;
  lanvek::CargaEmpresas carga{tab, cfg, links};
  DespachoLanvek despacho{cfg, versao, bins, modulos};
  std::unique_ptr<ContextoRecepcao> ctx;
};
