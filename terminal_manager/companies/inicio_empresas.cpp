// The start-up and reload steps of the open-company table (see inicio_passos.h for each
// step's place in the start-up).
#include "basico/os2/semaforo.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/inicio_passos.h"
#include "terminal_manager/lanvek.h"

bool CriaTabEmpresasAbertas(ProcessoLanvek& p, int capacidade) {
  p.empresasAbertas = std::make_unique<lanvek::TabEmpresasAbertas>(p.bins);
  p.bins.empresas = p.empresasAbertas.get();
  return capacidade > 0 && p.empresasAbertas->Cria(static_cast<size_t>(capacidade));
}

// Before the locks exist and before any other thread: no mutex to take yet.
void CarregaParesMoeda(ProcessoLanvek& p) { p.empresasAbertas->CarregaEmpresasDuplaMoeda(); }

void LiberaTabelasEmpresas(ProcessoLanvek& p) {
  GuardaMutex trava(p.mtxEmpresas);
  p.empresasAbertas->LiberaEmpresasAbertas(true);
}

// The table takes the open-company mutex itself around a reload of the pairs.
void VerificaParesMoeda(ProcessoLanvek& p) {
  if (p.empresasAbertas) p.empresasAbertas->VerificaEmpresasDuplaMoeda(p.mtxEmpresas);
}
