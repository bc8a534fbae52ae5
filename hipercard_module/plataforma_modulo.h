// The platform calls whose failure ends the module's start-up (the module mutex, the
// threads), held by the context so that tests can make them fail.
#pragma once
#include <cstddef>

#include "basico/os2/os2.h"
#include "basico/os2/processo.h"

struct PlataformaModulo {
  APIRET (*criaMutex)(const char* nome, HMTX* h, ULONG atributos, ULONG inicial);
  int (*iniciaThread)(RotinaThread rotina, void* arg, size_t pilha);
};
// The real calls (DosCreateMutexSem, IniciaThread).
PlataformaModulo PlataformaPadrao();
