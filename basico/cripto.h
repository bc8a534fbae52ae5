// Cryptographic primitives and small codecs of the library: plain functions on caller
// buffers, reentrant, no state kept between calls (only the private heap is
// process-wide). DES, 3DES, MD5, SHA-256, SHA-512 and the Base64 encoder are mbed TLS
// underneath (cripto_mbedtls.cpp is the only file that sees its headers); the 3DES tail
// rule, the strict Base64 decoder, CRC-16, the hex codecs, the scramble pair and the
// private heap are ours (cripto.cpp).
//
// Key material: every routine here wipes its own copies of keys and intermediate
// blocks before returning. Callers wipe their buffers with ApagaMemoria.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Overwrites n bytes with zeros in a way the compiler may not drop (for keys, plain
// texts and digests that must not linger in memory).
void ApagaMemoria(void* p, size_t n);

// ---- DES and 3DES -----------------------------------------------------------------

constexpr int kDesCifra = 0;    // CifraBlocoDes: encipher
constexpr int kDesDecifra = 1;  // any value other than 0 deciphers

// One 8-byte block in electronic code book. The key's parity bits are ignored. The key
// schedule is built on every call, so a caller may change the key with every block.
// entrada and saida may be the same buffer.
void CifraBlocoDes(int direcao, const uint8_t entrada[8], const uint8_t chave[8],
                   uint8_t saida[8]);

// 3DES-EDE in place with three separate keys (two-key 3DES: pass K3 = K1). Each whole
// 8-byte block becomes E(K3, D(K2, E(K1, block))). Tail rule: a length below 8 leaves
// the buffer unchanged; when the length is not a multiple of 8, after the whole blocks
// the last 8 bytes of the buffer (overlapping the last whole block) are enciphered once
// more. The length never changes.
void CifraTripleDes(uint8_t* buffer, size_t n, const uint8_t k1[8], const uint8_t k2[8],
                    const uint8_t k3[8]);
// Inverse: the last 8 bytes first when the length is not a multiple of 8, then every
// whole block becomes D(K1, E(K2, D(K3, block))).
void DecifraTripleDes(uint8_t* buffer, size_t n, const uint8_t k1[8], const uint8_t k2[8],
                      const uint8_t k3[8]);

// ---- Digests ------------------------------------------------------------------------

constexpr size_t kTamMd5 = 16;
constexpr size_t kTamSha256 = 32;
constexpr size_t kTamSha512 = 64;

// Opaque running states. They hold no pointers and may be copied to fork a digest.
// The Final calls wipe the state.
struct ContextoMd5 {
  alignas(8) unsigned char estado[128];
};
struct ContextoSha512 {
  alignas(8) unsigned char estado[256];
};

// MD5 (RFC 1321).
void MD5Init(ContextoMd5* ctx);
void MD5Update(ContextoMd5* ctx, const void* dados, size_t n);
void MD5Final(uint8_t digest[kTamMd5], ContextoMd5* ctx);

// SHA-512 (FIPS 180-2).
void SHA512Init(ContextoSha512* ctx);
void SHA512Update(ContextoSha512* ctx, const void* dados, size_t n);
void SHA512Final(ContextoSha512* ctx, uint8_t digest[kTamSha512]);
void SHA512(const void* dados, size_t n, uint8_t digest[kTamSha512]);

// SHA-256 (FIPS 180-2), one shot.
void SHA256(const void* dados, size_t n, uint8_t digest[kTamSha256]);

// ---- CRC-16 ---------------------------------------------------------------------------

// Polynomial 0x1021, initial value 0, most significant bit first, no reflection, no
// final XOR (CRC-16/XMODEM): "123456789" gives 0x31C3, an empty buffer 0.
uint16_t CalculaCrc16(const void* dados, size_t n);

// ---- Base64 (alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks) ---------------------

// Bytes of text (with its NUL) that CodificaBase64 needs for n bytes of data.
constexpr size_t TamanhoBase64(size_t n) { return 4 * ((n + 2) / 3) + 1; }

// Writes the Base64 of n bytes and a NUL. Returns the number of characters (without the
// NUL), or -1 when capacidade is below TamanhoBase64(n); then nothing is written
// except, when capacidade > 0, an empty text.
int CodificaBase64(char* texto, size_t capacidade, const void* dados, size_t n);

// Strict decoder. Returns the number of bytes written, or -1 when: the length is not a
// multiple of 4; a character lies outside the alphabet; "=" appears anywhere but as the
// last one or two characters of the text (a third-place "=" must be followed by
// another); the bytes would not fit in capacidade. Nothing is written on -1. An empty
// text gives 0. A null text gives -1.
int DecodificaBase64(uint8_t* dados, size_t capacidade, std::string_view texto);
int DecodificaBase64(uint8_t* dados, size_t capacidade, const char* texto);

// ---- Hex -------------------------------------------------------------------------------

// n bytes from the first 2n characters, first character the high nibble; '0'-'9',
// 'A'-'F' and 'a'-'f' have their values, any other character counts as 0. Returns 0,
// or -1 (nothing written) when the text holds fewer than 2n characters. Characters
// after the first 2n are not read (an odd last character is left over).
int HexaParaBytes(uint8_t* bytes, std::string_view texto, size_t n);

// 2n upper-case hex characters; no terminator is written.
void BytesParaHexa(char* texto, const void* dados, size_t n);

// ---- Small routines ------------------------------------------------------------------------

// Value of the first n characters (at most the text's length): a leading '-' counts as
// one of them and makes the result negative; every further character adds its code
// minus '0' to ten times the running value, unchecked (wrapping on overflow).
int LeDecimalSinal(std::string_view texto, size_t n);

// Weighted checksum: v = 3x + 53 r1 + 41 r2 + 31 r3 + 23 r4 + 11 r5 for each byte x,
// r1..r5 the low bytes of the five previous values (most recent first, 0 at the start).
// Returns the last v, 0 for n = 0.
int SomaPonderada(const void* dados, size_t n);

// Reversible chained byte scramble, in place (no secrecy: fixed constants).
void EmbaralhaTexto(uint8_t* buffer, size_t n);
void DesembaralhaTexto(uint8_t* buffer, size_t n);

// ---- Private heap ---------------------------------------------------------------------------
//
// One process-wide heap with a use count. Blocks come zero-filled and are wiped when
// freed. Destroying the heap frees (and wipes) every block still in it. A pointer that
// is not a live block of the heap is ignored by DesalocaHeapPrivado and refused (null)
// by RealocaHeapPrivado.

constexpr int kErroHeapPrivado = -107;

// Creates the heap on first use, adds one to the use count. 0, or kErroHeapPrivado.
int IniciaHeapPrivado();
// Subtracts one; at 0 (or below) the heap and all its blocks go, and the count is 0.
void LiberaHeapPrivado();
// Zero-filled block of tam bytes; null without a heap or without memory.
void* AlocaHeapPrivado(size_t tam);
// Resize (null bloco: allocate), growth zero-filled. A failed resize frees the old
// block and returns null.
void* RealocaHeapPrivado(void* bloco, size_t tam);
// Frees a block (null: nothing).
void DesalocaHeapPrivado(void* bloco);
