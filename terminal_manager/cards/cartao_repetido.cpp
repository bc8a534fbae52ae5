#include "terminal_manager/cards/cartao_repetido.h"

bool VerificaCartaoRepetido(ContextoRecepcao&, const TravaPedidos&, std::span<const uint8_t>,
                            SessaoPdv&, int) {
  return false;
}

void ContaCartaoRepetido(std::span<const uint8_t>, SessaoPdv&) {}
