// The wait of the server link in the program: steady_clock, and a sleep in a local event
// loop ended by a timer, so the window keeps answering while a reply is awaited.
#pragma once
#include "report/views/espera_enlace.h"

class EsperaEnlaceQt : public EsperaEnlace {
 public:
  std::chrono::steady_clock::time_point Agora() override;
  bool Dorme(std::chrono::milliseconds tempo) override;
};
