// Card-data key: the 24-byte 3DES key that opens card numbers sent enciphered by the
// terminals. It reaches the store in a key block (`BlocoChaveCartao`, 76 bytes written as
// 152 hex characters) that carries its own integrity checks; no key of ours takes part in
// opening it. In memory the key only exists masked (`chaveMascarada`), with a pad drawn
// once per process, so a copy of the state is useless outside the process that made it.
//
// Layout of a key block (offsets in bytes):
//   0  16  identification: MD5 of the plain bytes 16-75; also the seed of the inner key
//  16   2  version, little-endian, 256
//  18   2  key length, little-endian, 24
//  20  24  the card-data key K1 | K2 | K3
//  44  32  SHA-256 of bytes 16-43
// Bytes 16-71 (seven 8-byte blocks) are 3DES-enciphered, each block on its own, under the
// first 24 bytes of SHA-256 of bytes 0-15; bytes 72-75 are stored as they are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t kTamBlocoChaveCartao = 76;
constexpr size_t kTamTextoBlocoChaveCartao = 2 * kTamBlocoChaveCartao;
constexpr size_t kTamChaveCartao = 24;
constexpr size_t kTamIdBlocoChaveCartao = 16;
constexpr uint16_t kVersaoBlocoChaveCartao = 256;
constexpr size_t kPosVersaoBlocoChave = 16;
constexpr size_t kPosTamChaveBlocoChave = 18;
constexpr size_t kPosChaveBlocoChave = 20;
constexpr size_t kPosSha256BlocoChave = 44;
constexpr size_t kInicioCifradoBlocoChave = 16;
constexpr size_t kBlocosCifradosBlocoChave = 7;

// Results of CarregaChaveCartao.
constexpr int kChaveCartaoOk = 0;
constexpr int kChaveCartaoAreaPequena = 1;
constexpr int kChaveCartaoInvalida = 6;

// Results of DecifraCartao.
constexpr int kCartaoOk = 0;
constexpr int kCartaoLongo = 1;
constexpr int kCartaoNaoNumerico = 7;
constexpr int kCartaoNaoHexa = 8;

// Checks a key block given as hex text and installs its key masked in `chaveMascarada`.
// `area` identifies the key in force: only the block's 16 identification bytes are kept
// there (the rest of the area is zeroed), since a stored block would open itself. A block
// whose identification equals the area's is the key in force: 0 and nothing written.
// 1: area below 76 bytes; 6: no text, a text whose length halved is not 76, or a block
// that fails its MD5, version/length or SHA-256 check (nothing written).
int CarregaChaveCartao(uint8_t chaveMascarada[kTamChaveCartao], uint8_t* area, size_t tamArea,
                       const char* textoBloco);

// Deciphers the hex text of an enciphered card number into `saida` (cleared first,
// NUL-ended digits). 1: the text has tamSaida characters or more; 8: a character that is
// not a hex digit; 7: what comes out is not all digits (saida stays empty).
int DecifraCartao(char* saida, size_t tamSaida, std::string_view hexa,
                  const uint8_t chaveMascarada[kTamChaveCartao]);

// The masking of a plain key and its inverse (PermutaBytes, the chained scramble, the
// process pad). Exposed for the test of the state's contents; callers wipe `chave`.
void MascaraChaveCartao(uint8_t chave[kTamChaveCartao]);
void DesmascaraChaveCartao(uint8_t chave[kTamChaveCartao]);
