#include "terminal_manager/cards/dados_cartao.h"

#include "wire/cabecalho_pdv.h"

bool AbreCampoCartaoCifrado(std::vector<uint8_t>&, EstadoChaveCartaoCopia&) { return false; }

void MascaraAuditPdv(std::span<uint8_t> copia) {
  for (size_t i = kTamCabecalhoPdv; i < copia.size(); ++i)
    if (copia[i] != 0) copia[i] = '*';
}
