/*
 * Tells the monitor which version is active, then audits it.
 */
#include "hipercard_module/versao_modulo.h"

#include "basico/audit.h"
#include "basico/monitor.h"

void AnunciaVersao() {
  EnviaMsgMonitor(kTextoVersaoAtivada);
  GravaRegistroAudit(0, 16, kVersaoModulo);
}
