// The terminals' side of enciphered card numbers: the "CripZelto:" field a terminal sends
// in place of the card number, and the key block a key writer puts in an access-key file.
// Both are the inverse of what the terminal manager opens (basico/chave_cartao.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal_pdv {

constexpr std::string_view kPrefixoCartaoCifrado = "CripZelto:";

// The hex text of an enciphered card number: the digits taken two by two as bytes, the
// bytes 3DES-enciphered with the store's 24-byte key (K1|K2|K3, the tail rule of
// CifraTripleDes), written as upper-case hex; an odd last digit travels in clear.
// Empty when `cartao` is not all digits.
std::string CifraCartao(std::string_view cartao, const uint8_t chave[24]);

// "CripZelto:" + CifraCartao.
std::string CampoCartaoCifrado(std::string_view cartao, const uint8_t chave[24]);

// A key block for `chave`, as the 152 hex characters of an access-key file's
// "ChaveCriptografia". Its identification is a digest of the key, so one key always
// gives the same block. Another version or key length makes a block the manager must
// refuse (a key writer's mistakes, for tests).
std::string MontaBlocoChaveCartao(const uint8_t chave[24], uint16_t versao = 256,
                                  uint16_t tamChave = 24);

}  // namespace terminal_pdv
