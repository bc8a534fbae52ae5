// Start-up step 24, first half: the PIN-pad monitor link.
#include "basico/monitor.h"
#include "terminal_manager/inicio_passos.h"
#include "terminal_manager/lanvek.h"
#include "terminal_manager/pinpad/monitor_pinpad.h"

void IniciaMonitorPinPad(ProcessoLanvek& p) {
  p.pinpad = std::make_unique<MonitorPinPad>(*p.recepcao, p.versao, p.encerramento);
  if (!p.pinpad->Inicia()) {
    EnviaMsgMonitor(kTextoErroSemaforoPinPad);
    p.encerramento.Encerra(kSaidaErroInicio);
  }
  // Stored only after Inicia has run, so the intake, which reaches the monitor through this
  // pointer, does not meet one still being set up.
  p.recepcao->pinpad.store(p.pinpad.get());
}
