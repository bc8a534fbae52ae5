#include "report/log/comunic.h"

#include <cstdint>

#include "basico/os2/arquivo.h"
#include "comunic/comunic.h"

// The report reads the store number from a file the services would refuse as well (any
// header word, a torn last record): the layout is comunic.cnf's, the leniency its own.
bool LeArquivoComunic(const CaminhoResolvido& arquivo, std::string& numeroLoja) {
  ArquivoAberto f;
  if (AbreArquivo(arquivo, ABRE_SO_LEITURA, f.Endereco()) != 0) return false;
  uint8_t registro[kTamRegistroComunic];
  ULONG lidos = 0;
  if (DosRead(f.get(), registro, kTamCabecalhoComunic, &lidos) != 0) return false;
  for (;;) {
    lidos = 0;
    if (DosRead(f.get(), registro, sizeof registro, &lidos) != 0) return false;
    if (lidos == 0) break;
    // Only the bytes read are examined: a record cut short keeps its type and as much of
    // its text as it holds.
    if (lidos < 2 || (registro[0] | registro[1] << 8) != kComunicLoja) continue;
    std::string texto;
    for (ULONG i = kOffNumeroLoja; i < lidos && i < kOffNumeroLoja + kLargNumeroLoja && registro[i] != 0;
         ++i)
      texto += static_cast<char>(registro[i]);
    numeroLoja = texto;
  }
  return true;
}
