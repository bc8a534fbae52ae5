// The start-up steps whose pieces have not landed yet (see inicio_passos.h).
#include "terminal_manager/inicio_passos.h"

#include "basico/monitor.h"
#include "basico/os2/processo.h"
#include "terminal_manager/lanvek.h"

void LeTabelasIp(ProcessoLanvek&) {}
void LimpaTabCartaoRepetido(ProcessoLanvek&) {}
void IniciaMonitorPinPad(ProcessoLanvek&) {}
void IniciaLimpezaCartaoRepetido(ProcessoLanvek&) {}
void IniciaLeituraPendencias(ProcessoLanvek&) {}

void InterfaceArquivosPdv(ProcessoLanvek& p) {
  EnviaMsgMonitor(p.versao.BannerVersao.c_str());
  for (;;) DosSleep(60000);
}

void GravaAuditConversoesIp(ProcessoLanvek&) {}
