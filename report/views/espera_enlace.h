// The clock and the sleep of the server link's wait for a reply. The wait runs on the GUI
// thread, so its sleep must keep the window answering; its deadline is measured on a clock
// that only goes forward (midnight and wall-clock changes do not move it). Production:
// espera_enlace_qt.h; tests: a fake whose clock advances by each sleep.
#pragma once
#include <chrono>

class EsperaEnlace {
 public:
  virtual ~EsperaEnlace() = default;
  // Monotonic time.
  virtual std::chrono::steady_clock::time_point Agora() = 0;
  // Sleeps `tempo` while window events are served. False when the sleep was cut short
  // because the program is ending: the caller stops waiting.
  virtual bool Dorme(std::chrono::milliseconds tempo) = 0;
};
