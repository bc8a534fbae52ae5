// The RSA key store `ChaveRSA.ini` in <directory>/Chaves/: the signing tool keeps its key
// pair there. [Md5] Publica / Privada hold the Base64 MD5 of each half's numbers (shortest
// big-endian bytes, in key order); [Chaves] 00-10 each number, its bytes 2-key 3DES
// enciphered under its half's digest (K1 = K3 = digest 0-7, K2 = 8-15), in Base64.
//
// The digests that key the cipher sit beside it in the file, so the cipher only hides the
// numbers from a casual look: the file is written 0600 in a 0700 directory, and that is
// what keeps the private key private.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kChavesSemDiretorio = -106;
constexpr int kChavesInvalidas = -101;
constexpr int kChaveSessaoInvalida = -104;
constexpr int kTamChaveSessao = 40;

// Creates the directory (each level), then "Chaves" in it; 0, or -106 for an empty name.
int DefineDiretorioChaves(const char* diretorio);
// The store's file path ("" before DefineDiretorioChaves).
const char* ArquivoChavesRsa();

// The public half (or both halves) from the store into the RSA context: 0, -101 when a
// digest is missing or does not match the numbers read, or the RSA layer's check result.
int CarregaChavePublica();
int CarregaChavePrivada();
// Modulus and exponent as big-endian bytes.
int ImportaChavePublica(const uint8_t* modulo, size_t tamModulo, const uint8_t* expoente,
                        size_t tamExpoente);
int ExportaChavePublica(uint8_t* modulo, size_t tamModulo, uint8_t* expoente, size_t tamExpoente);
// A new 1024-bit pair (exponent 65537) written to the store. The seed text, when given,
// is added to the system's entropy.
int GeraParChaves(const char* semente, size_t tamSemente);
// Opens a 128-byte RSA-enciphered session key with the private key: 40 (the 40 plain
// bytes at the buffer's start) when its bytes 24-39 are the MD5 of bytes 0-23, else -104.
int DecifraChaveSessao(uint8_t bloco[128]);
// MD5 of the private exponent's shortest big-endian bytes.
void Md5ExpoentePrivado(uint8_t digest[16]);
