// How the process ends when a queue of its own breaks or a module link cannot start. In
// the service (`EncerramentoLanvek`, lanvek.h) 0 from a link that cannot start ends the
// start-up as FalhaLinkModulo does, any other code ends the process with that code once
// the held audit records are written. Tests stand in to record the request instead; when
// Encerra returns, the thread that asked ends.
#pragma once

class EncerramentoLinks {
 public:
  virtual ~EncerramentoLinks() = default;
  virtual void Encerra(int codigo) = 0;
};
