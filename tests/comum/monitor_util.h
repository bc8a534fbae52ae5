// The monitor messages a product root holds ($ZELTO_ROOT/tmp/arq_NNNN.msg, each the
// program's name in 8 bytes and its text), as tests read them.
#pragma once
#include <string>
#include <vector>

struct MensagemMonitor {
  int numero;            // NNNN of arq_NNNN.msg
  std::string programa;  // "Lanvek", "Mardol"
  std::string texto;
};

// The published messages of the product root `raiz`, by number.
std::vector<MensagemMonitor> MensagensMonitor(const std::string& raiz);

// Their texts alone, in the same order.
std::vector<std::string> TextosMonitor(const std::string& raiz);
