// The listing's reads of a log file: whole records come from one read of many at a time
// (a block of about 1 MiB), each handed over as the single-record read hands it.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"

class BlocoRegistros {
 public:
  // Record `indice` (1 and up) of `arquivo` into `buf`: 0; 1 when it is not a whole record
  // of the file (yet); or a system error code. Past the block in hand a new block is read
  // from `indice` on, so records a writer appended meanwhile are read once whole.
  int Le(ArquivoLogLeitura& arquivo, uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf);
  // Forgets the block (another file, or a record the loop must read again as it is now).
  void Descarta() { registros_ = 0; }

 private:
  std::vector<uint8_t> bloco_;
  uint32_t primeiro_ = 0;  // index of the block's first record
  uint32_t registros_ = 0; // whole records in the block
};
