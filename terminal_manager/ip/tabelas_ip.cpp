#include "terminal_manager/ip/tabelas_ip.h"

bool EmpresaPorIp(uint32_t, CodigoPdv&) { return false; }

uint16_t TipoConversaoEmpresa() { return 0; }

uint16_t TipoConversaoTerminal() { return 0; }
