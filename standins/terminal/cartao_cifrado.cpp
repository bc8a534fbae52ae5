/*
 * Enciphers card digits and builds the matching key block, both returned as hex text.
 * CampoCartaoCifrado puts the prefix before whatever CifraCartao returns, so a refused card comes
 * out as the bare prefix. MontaBlocoChaveCartao fills one buffer in a fixed order: fields,
 * digests, encipherment, hex. No state is kept between calls.
 */
#include "standins/terminal/cartao_cifrado.h"

#include <cstring>

#include "basico/chave_cartao.h"
#include "basico/cripto.h"

namespace terminal_pdv {

std::string CifraCartao(std::string_view cartao, const uint8_t chave[24]) {
  // 64 digits make 32 bytes, the size of the buffer below.
  if (cartao.empty() || cartao.size() > 64) return {};
  for (char c : cartao)
    if (c < '0' || c > '9') return {};
  const size_t n = cartao.size() / 2;
  uint8_t bytes[32];
  (void)HexaParaBytes(bytes, cartao, n);
  CifraTripleDes(bytes, n, chave, chave + 8, chave + 16);
  std::string hexa(2 * n, '\0');
  BytesParaHexa(hexa.data(), bytes, n);
  ApagaMemoria(bytes, sizeof bytes);
  // 17 digits give 16 hex characters, then the last digit itself.
  if (cartao.size() % 2 != 0) hexa += cartao.back();
  return hexa;
}

std::string CampoCartaoCifrado(std::string_view cartao, const uint8_t chave[24]) {
  return std::string(kPrefixoCartaoCifrado) + CifraCartao(cartao, chave);
}

std::string MontaBlocoChaveCartao(const uint8_t chave[24], uint16_t versao, uint16_t tamChave) {
  uint8_t b[kTamBlocoChaveCartao] = {};
  b[kPosVersaoBlocoChave] = static_cast<uint8_t>(versao & 0xFF);
  b[kPosVersaoBlocoChave + 1] = static_cast<uint8_t>(versao >> 8);
  b[kPosTamChaveBlocoChave] = static_cast<uint8_t>(tamChave & 0xFF);
  b[kPosTamChaveBlocoChave + 1] = static_cast<uint8_t>(tamChave >> 8);
  std::memcpy(b + kPosChaveBlocoChave, chave, kTamChaveCartao);
  SHA256(b + kPosVersaoBlocoChave, kPosSha256BlocoChave - kPosVersaoBlocoChave,
         b + kPosSha256BlocoChave);
  ContextoMd5 c;
  MD5Init(&c);
  // Both digests must be taken before the encipherment below, and this one covers the SHA-256 just
  // written.
  MD5Update(&c, b + kTamIdBlocoChaveCartao, kTamBlocoChaveCartao - kTamIdBlocoChaveCartao);
  MD5Final(b, &c);
  uint8_t interna[kTamSha256];
  // The first 24 of these 32 bytes serve as the three DES keys.
  SHA256(b, kTamIdBlocoChaveCartao, interna);
  for (size_t j = 0; j < kBlocosCifradosBlocoChave; ++j)
    CifraTripleDes(b + kInicioCifradoBlocoChave + 8 * j, 8, interna, interna + 8, interna + 16);
  std::string hexa(kTamTextoBlocoChaveCartao, '\0');
  BytesParaHexa(hexa.data(), b, kTamBlocoChaveCartao);
  ApagaMemoria(interna, sizeof interna);
  ApagaMemoria(b, sizeof b);
  return hexa;
}

}  // namespace terminal_pdv
