// The modules as the intake benchmarks see them: every module linked and connected, each
// network served by the module of its own number, every send taken and counted; and the
// company load's links, none ever started, so a company's load ends on its first message
// and the wait's pauses take no time.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "terminal_manager/companies/links_carga.h"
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
