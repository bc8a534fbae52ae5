#include "report/log/comunic.h"

#include <cstdint>

#include "basico/os2/arquivo.h"

bool LeArquivoComunic(const CaminhoResolvido& arquivo, std::string& numeroLoja) {
  ArquivoAberto f;
  if (AbreArquivo(arquivo, ABRE_SO_LEITURA, f.Endereco()) != 0) return false;
  uint8_t registro[130];
  ULONG lidos = 0;
  if (DosRead(f.get(), registro, 2, &lidos) != 0) return false;
  for (;;) {
    lidos = 0;
    if (DosRead(f.get(), registro, sizeof registro, &lidos) != 0) return false;
    if (lidos == 0) break;
    // Only the bytes read are examined: a record cut short keeps its type and as much of
    // its text as it holds.
    if (lidos < 2 || (registro[0] | registro[1] << 8) != 5) continue;
    std::string texto;
    for (ULONG i = 2; i < lidos && i < 2 + 5 && registro[i] != 0; ++i)
      texto += static_cast<char>(registro[i]);
    numeroLoja = texto;
  }
  return true;
}
