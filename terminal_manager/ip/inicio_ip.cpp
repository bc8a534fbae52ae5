// The start-up steps of the IP tables (see inicio_passos.h for each step's place).
#include <string>

#include "basico/os2/semaforo.h"
#include "terminal_manager/inicio_passos.h"
#include "terminal_manager/ip/tabelas_ip.h"
#include "terminal_manager/lanvek.h"

// Step 10 runs before the locks exist: the tables keep where the open-company mutex will
// be, and the connection threads that look up the caches start long after it is made.
void LeTabelasIp(ProcessoLanvek& p) { CarregaTabelasIp(&p.mtxEmpresas); }

void GravaAuditConversoesIp(ProcessoLanvek& p) {
  for (const std::string& texto : {TextoAuditConversaoEmpresa(), TextoAuditConversaoTerminal()}) {
    if (texto.empty()) continue;
    GuardaMutex trava(p.mtxPedidos);
    p.audit.GravaMensagem(0, {reinterpret_cast<const uint8_t*>(texto.data()), texto.size()},
                          kSemConexao, 0, 0, 0);
  }
}
