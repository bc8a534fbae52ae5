// The card field of a log record as the listings show it: restored from its stored
// (scrambled) form, or restored and masked. Which rule applies to a record depends on
// its network and function code and on the installation's switches.
#pragma once
#include <cstdint>
#include <span>

#include "txlog/registro_log.h"

// Restores the field in place; a field that is not marked is plain and stays as it is.
// (The module's unscrambling rule: one definition for writer and readers.)
void DesembaralhaCartao(std::span<uint8_t> campo);

// DesembaralhaCartao, then the characters 6 to n - 5 become "*" (n: characters before
// the first NUL, at most the field's length) when n > 10.
void OcultaNumCartao(std::span<uint8_t> campo);

// The installation's card-display switches.
struct ChavesCartao {
  bool MostraCartaoCentralCard = false;  // network 38 in clear
  bool MascaraCartaoSysdata = true;      // network 70 masked
  int MascaraCartaoHipercard = 1;        // 1: network 51 masked
  int BlocoFinal = 0;                    // 4-6: trailing digits kept for 407800 cards
};

// Restores or masks the card field of `registro` (in place) by the record's network and
// function code and the switches.
void ExibeCartao(RegistroLog& registro, const ChavesCartao& chaves);
