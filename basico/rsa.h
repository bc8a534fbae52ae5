// RSA on one process-wide key context (`ContextoRsa`): PKCS #1 v1.5 signatures over a raw
// digest, the public and private operations, key generation and the numbers of a key for
// the key store. mbed TLS does the work (cripto_mbedtls.cpp); every random number it needs
// (key generation, blinding of private operations, padding) comes from a CTR_DRBG seeded
// from the system's entropy.
//
// The context is process-wide and unguarded: its users (the signature checks at start-up
// and under the terminal manager's request lock, the signing tool) never overlap.
// Results are mbed TLS's (0 success, a negative code otherwise) unless said.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kHashBruto = 0;         // a raw digest, without a digest-information prefix
constexpr size_t kTamChaveRsa = 128;  // 1024-bit keys: the signature block holds 128 bytes
constexpr int kErroHeapRsa = -107;

// Joins the context (a use count); the first user gets a cleared one. 0, or -107.
int RsaInicia();
// Leaves it; the last user's leaving wipes and frees its numbers.
void RsaTermina();
// Wipes and frees the numbers, leaving an empty context.
void RsaLibera();

// A new key pair of `bits` bits with public exponent `expoente`. `semente` (may be null)
// is only added to the generator's seed, never its sole source.
int RsaGeraChave(unsigned bits, int expoente, const void* semente, size_t tamSemente);
int RsaOperacaoPublica(const uint8_t* entrada, size_t n, uint8_t* saida, size_t capacidade);
int RsaOperacaoPrivada(const uint8_t* entrada, size_t n, uint8_t* saida, size_t capacidade);
int RsaConfereChavePublica();
int RsaConfereChavePrivada();
// PKCS #1 v1.5 block type 1 over `hash` (kind kHashBruto only). The signature is the key
// length (128 bytes).
int RsaAssina(int tipoHash, const uint8_t* hash, size_t n, uint8_t* assinatura, size_t capacidade);
// The signature, opened with the public key, must be block type 1 padding followed by
// exactly the n digest bytes.
int RsaConfereAssinatura(int tipoHash, const uint8_t* hash, size_t n, const uint8_t* assinatura,
                         size_t tamAssinatura);
// PKCS #1 v1.5 block type 2 decipherment of a key-length block with the private key; the
// plain length in `*n`.
int RsaDecifraPkcs1(const uint8_t* entrada, uint8_t* saida, size_t capacidade, size_t* n);

// The numbers of the key in the store's order: modulus, public exponent, private
// exponent, the two primes, the two reduced exponents, the inverse of the second prime,
// and the context's three cached values (R^2 mod N, mod P, mod Q).
constexpr int kNumerosRsa = 11;
constexpr int kNumerosPublicosRsa = 2;
// Shortest big-endian bytes into `saida` (`*n` = 0 for a zero number). -1 when they do
// not fit or `i` is out of range.
int RsaLeNumero(int i, uint8_t* saida, size_t capacidade, size_t* n);
int RsaGravaNumero(int i, const uint8_t* entrada, size_t n);
void RsaDefineTamanho(size_t bytes);
