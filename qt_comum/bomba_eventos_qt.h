// The event pump of the Qt programs.
#pragma once
#include "qt_comum/bomba_eventos.h"

class BombaEventosQt : public BombaEventos {
 public:
  void Processa() override;
};
