// The start-up and reload steps of the card tables and BIN ranges (see inicio_passos.h
// for each step's place in the start-up). They work on the process's ContextoBins.
#include "basico/os2/semaforo.h"
#include "terminal_manager/bin/carga_bins.h"
#include "terminal_manager/cards/cartao.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/bin/faixas_bin.h"
#include "terminal_manager/inicio_passos.h"
#include "terminal_manager/lanvek.h"
#include "terminal_manager/bin/listas_cartoes.h"

void LimpaOpcoesRedes(ProcessoLanvek& p) { p.bins.flags.ZeraTodas(); }

void CarregaEmpresasCorrecaoPos(ProcessoLanvek& p) { CarregaEmpresasTronsa(p.bins); }

// Before the open-company table: its entries fall back on these tables.
void CarregaListasBin(ProcessoLanvek& p) { CarregaTabTBins(p.bins); }

void LeRedesSegundaVia(ProcessoLanvek& p) { CarregaRedeSegundaVia(p.bins); }

void CarregaBinsPorRede(ProcessoLanvek& p) { CarregaListasCartao(p.bins); }

// After the banner, so that its records follow it in the audit file.
void InformaBinsBloqueados(ProcessoLanvek& p) { RegistraBinsBloqueados(p.bins); }

// The links run by now and may be loading ranges: the writers' mutex.
void AcrescentaFaixaRede5(ProcessoLanvek& p) {
  GuardaMutex trava(p.mtxEmpresas);
  IncluiFaixaPadraoRede5(p.bins);
}

void DespejaRangesBin(ProcessoLanvek& p) { DumpTodasFaixasDinamicas(p.bins); }
