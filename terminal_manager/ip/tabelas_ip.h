// IP tables: the company of a terminal's address and the conversion of the codes a
// terminal names. Not built yet: no conversion configured, the tables empty.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

// The company of an address (network byte order); false when none.
bool EmpresaPorIp(uint32_t enderecoRede, CodigoPdv& empresa);

// Conversion type of the company code; bit 0x8000: the address's code always wins.
uint16_t TipoConversaoEmpresa();

// The same for the terminal code.
uint16_t TipoConversaoTerminal();
