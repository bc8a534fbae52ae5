// libFuzzer target: a module's table load on lanvek's reply queue (function code 0xFE),
// with its items 'y' (capabilities), 'c' and 'o' (Credito), 'd' (Debito), 'f'
// (Combustivel) and '8' ("Bin Oito") for every company or one open company ("LOJA0001"),
// every module linked. What it writes goes through the service's own writers, each of
// which applies the last-pass mask (the `mascara` target covers the mask).
#include <cstddef>
#include <cstdint>
#include <span>

#include "basico/os2/semaforo.h"
#include "terminal_manager/bin/carga_bins.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/config/configuracao.h"
#include "tests/fuzz/fuzz_util.h"
#include "tests/terminal_manager/links/modulos_parados.h"

namespace {

// Every module linked, each network served by the module of its own number.
struct ModulosLigados : ModulosParados {
  bool ModuloAtivo(int) override { return true; }
  bool ModuloConectado(int) override { return true; }
  int TabRedeModulo(int rede) override { return rede; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (n < 1) return 0;
  // The first byte names the loading module (1-249, never 51, whose load rewrites a file).
  int modulo = 1 + bytes[0] % 249;
  if (modulo == 51) modulo = 52;
  static ConfigLanvek* cfg = new ConfigLanvek();
  static const HMTX mtxEmpresas = [] {
    HMTX h = 0;
    fuzz::Confere(DosCreateMutexSem(nullptr, &h, 0, 0) == 0);
    return h;
  }();
  ModulosLigados modulos;
  ContextoBins ctx(*cfg);
  ctx.modulos = &modulos;
  lanvek::TabEmpresasAbertas empresas(ctx);
  fuzz::Confere(empresas.Cria());
  fuzz::Confere(empresas.IncluiEmpresaAberta("LOJA0001", {}) != nullptr);
  ctx.empresas = &empresas;
  ctx.mtxEmpresas = mtxEmpresas;
  (void)CarregaBinsDinamicos(ctx, modulo, std::span<const uint8_t>(bytes + 1, n - 1));
  return 0;
}
