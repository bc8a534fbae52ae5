// The start-up steps whose pieces have not landed yet (see inicio_passos.h).
#include "terminal_manager/inicio_passos.h"

#include "basico/monitor.h"
#include "basico/os2/processo.h"
#include "terminal_manager/lanvek.h"

void LimpaOpcoesRedes(ProcessoLanvek&) {}
void CarregaEmpresasCorrecaoPos(ProcessoLanvek&) {}
void CarregaListasBin(ProcessoLanvek&) {}
bool CriaTabEmpresasAbertas(ProcessoLanvek&, int) { return true; }
void LeTabelasIp(ProcessoLanvek&) {}
void LeRedesSegundaVia(ProcessoLanvek&) {}
void CarregaBinsPorRede(ProcessoLanvek&) {}
void CarregaParesMoeda(ProcessoLanvek&) {}
void LimpaTabCartaoRepetido(ProcessoLanvek&) {}
void CarregaBibliotecaRoteamento(ProcessoLanvek&) {}
void InformaBinsBloqueados(ProcessoLanvek&) {}
void LiberaTabelasEmpresas(ProcessoLanvek&) {}
void IniciaMonitorPinPad(ProcessoLanvek&) {}
void IniciaBibliotecaVerificaTransacao(ProcessoLanvek&) {}
void IniciaLimpezaCartaoRepetido(ProcessoLanvek&) {}
void IniciaLeituraPendencias(ProcessoLanvek&) {}
void AcrescentaFaixaRede5(ProcessoLanvek&) {}

void InterfaceArquivosPdv(ProcessoLanvek& p) {
  EnviaMsgMonitor(p.versao.BannerVersao.c_str());
  for (;;) DosSleep(60000);
}

void GravaAuditConversoesIp(ProcessoLanvek&) {}
void DespejaRangesBin(ProcessoLanvek&) {}
void RecarregaAssinaturaPlugins(ProcessoLanvek&) {}
void VerificaParesMoeda(ProcessoLanvek&) {}
