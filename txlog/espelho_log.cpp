#include "txlog/espelho_log.h"

#include <algorithm>
#include <string>

#include "basico/espelho.h"

namespace {

// The identifier fields are fixed: a shorter text keeps its field's fill characters.
template <size_t N>
void Campo(char (&campo)[N], const std::string& texto, char preenche) {
  std::fill(campo, campo + N, preenche);
  std::copy_n(texto.begin(), std::min(texto.size(), N), campo);
}

}  // namespace

void EspelhaRegistroLog(const AlimentacaoEspelho& a) {
  char data[8], empresa[8], nsu[6];
  Campo(data, a.data, '0');
  Campo(empresa, a.empresa, '*');
  Campo(nsu, a.nsu, '0');
  GravaEspelhoLongo(static_cast<USHORT>(a.operacao), 0, a.rede, data, empresa, nsu,
                    a.registro.data(), a.registro.size());
}
