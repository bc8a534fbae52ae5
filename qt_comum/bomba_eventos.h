// Long loops of the single-threaded operator programs let the window breathe by handing
// pending window events to the toolkit every so many records. Tests count the calls.
#pragma once

class BombaEventos {
 public:
  virtual ~BombaEventos() = default;
  // Processes the window events that are pending now, then returns.
  virtual void Processa() = 0;
};
