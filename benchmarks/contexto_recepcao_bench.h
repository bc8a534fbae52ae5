// The intake's state for benchmarks that drive RecebeMensagemPdv: its two mutexes, the
// settings with the audit writer off (its file writes are not what they measure), the
// version texts and the context. Everything else (company load, dispatch, transport) the
// benchmark hangs on `ctx`.
#pragma once
#include <cstdlib>
#include <memory>

#include "basico/os2/semaforo.h"
#include "terminal_manager/intake/recepcao.h"

struct ContextoRecepcaoBench {
  ContextoRecepcaoBench() {
    if (DosCreateMutexSem(nullptr, &pedidos, 0, 0) != 0 ||
        DosCreateMutexSem(nullptr, &empresas, 0, 0) != 0)
      std::abort();
    cfg.AuditHabilitado = false;
    ctx = std::make_unique<ContextoRecepcao>(pedidos, empresas, audit);
  }
  ~ContextoRecepcaoBench() {
    ctx.reset();
    DosCloseMutexSem(pedidos);
    DosCloseMutexSem(empresas);
  }
  ContextoRecepcaoBench(const ContextoRecepcaoBench&) = delete;
  ContextoRecepcaoBench& operator=(const ContextoRecepcaoBench&) = delete;

  HMTX pedidos = 0, empresas = 0;
  ConfigLanvek cfg;
  TextosVersao versao;
  AuditLanvek audit{cfg, versao};
  std::unique_ptr<ContextoRecepcao> ctx;
};
