// Terminal messages for the terminal manager's tests: codes, texts and whole
// current-header messages.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_manager/intake/recepcao.h"
#include "wire/cabecalho_pdv.h"
#include "tests/comum/cabecalho_pdv_util.h"

namespace pdv_teste {

inline CodigoPdv Codigo(std::string_view texto) {
  CodigoPdv c{};
  std::copy_n(texto.begin(), std::min(texto.size(), c.size()), c.begin());
  return c;
}

inline std::string Texto(std::span<const uint8_t> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A whole current-header message. Version 0x205 by default: a message of version 0x200
// whose company code is not alphanumeric is taken for a legacy one.
inline std::vector<uint8_t> Mensagem(uint8_t classe, uint8_t funcao, std::string_view empresa,
                                     std::string_view terminal, std::string_view dados = {},
                                     int16_t campoCartao = -1, uint16_t versao = kVersao0205) {
  std::vector<uint8_t> msg;
  EXPECT_EQ(MontaMensagemPdv(CamposPdv(classe, funcao, empresa, terminal, versao, campoCartao),
                             wire::ComoBytes(dados), msg),
            kMsgOk);
  return msg;
}

}  // namespace pdv_teste
