// The terminal's card sale the benchmarks feed: version 0x205, class 1, function code 48
// (0x30), amount 105,00, track 2, one instalment, no fee.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"

inline const std::string kTrilhaBench = ";6062820000000001=2912101000000?";

// `campoCartao`: the header's card field (-1: none named).
inline std::vector<uint8_t> VendaPdvBench(const std::string& terminal, int16_t campoCartao = -1) {
  const std::string nul(1, '\0');
  const std::string dados = "10500" + nul + kTrilhaBench + nul + "1" + nul + "0" + nul + nul;
  CamposCabecalhoPdv c;
  c.versao = kVersao0205;
  c.classe = 1;
  c.codigoFuncao = 0x30;
  c.terminal = terminal;
  c.empresa = "LOJA0001";
  c.campoCartao = campoCartao;
  c.reservado[0] = '1';
  c.reservado[1] = '0';
  c.reservado[2] = '1';
  std::vector<uint8_t> msg;
  if (MontaMensagemPdv(c, wire::ComoBytes(dados), msg) != kMsgOk) std::abort();
  return msg;
}
