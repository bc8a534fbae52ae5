// The header fields of a current-header terminal message, as the tests of both services
// fill them before MontaMensagemPdv.
#pragma once
#include <cstdint>
#include <string_view>

#include "wire/cabecalho_pdv.h"

inline CamposCabecalhoPdv CamposPdv(uint8_t classe, uint8_t funcao, std::string_view empresa,
                                    std::string_view terminal, uint16_t versao,
                                    int16_t campoCartao = -1) {
  CamposCabecalhoPdv c;
  c.versao = versao;
  c.classe = classe;
  c.codigoFuncao = funcao;
  c.terminal = terminal;
  c.empresa = empresa;
  c.campoCartao = campoCartao;
  return c;
}
