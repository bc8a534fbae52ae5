// The one place that calls mbed TLS: DES, 3DES, MD5, SHA-256, SHA-512, the Base64
// encoder and the memory wipe. Everything else in the library reaches them through
// cripto.h, so a change of library version touches this file only.
//
// The digest calls of the software build cannot fail (their result codes only report
// bad parameters or hardware back-ends we do not use), so the wrappers are void.
#include <mbedtls/base64.h>
#include <mbedtls/des.h>
#include <mbedtls/md5.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha256.h>
#include <mbedtls/sha512.h>

#include <climits>
#include <cstring>
#include <new>

#include "basico/cripto.h"

static_assert(sizeof(mbedtls_md5_context) <= sizeof(ContextoMd5::estado));
static_assert(alignof(mbedtls_md5_context) <= alignof(ContextoMd5));
static_assert(sizeof(mbedtls_sha512_context) <= sizeof(ContextoSha512::estado));
static_assert(alignof(mbedtls_sha512_context) <= alignof(ContextoSha512));

void ApagaMemoria(void* p, size_t n) {
  if (p != nullptr && n > 0) mbedtls_platform_zeroize(p, n);
}

// ---- DES and 3DES -----------------------------------------------------------------

void CifraBlocoDes(int direcao, const uint8_t entrada[8], const uint8_t chave[8],
                   uint8_t saida[8]) {
  mbedtls_des_context ctx;
  mbedtls_des_init(&ctx);
  if (direcao == kDesCifra) {
    mbedtls_des_setkey_enc(&ctx, chave);
  } else {
    mbedtls_des_setkey_dec(&ctx, chave);
  }
  unsigned char bloco[8];
  std::memcpy(bloco, entrada, 8);  // entrada and saida may be one buffer
  mbedtls_des_crypt_ecb(&ctx, bloco, bloco);
  std::memcpy(saida, bloco, 8);
  ApagaMemoria(bloco, sizeof bloco);
  mbedtls_des_free(&ctx);  // wipes the subkeys
}

namespace {

// Holds one 3DES key schedule for the length of one call and wipes it on every exit.
class Des3 {
 public:
  Des3(bool cifra, const uint8_t k1[8], const uint8_t k2[8], const uint8_t k3[8]) {
    mbedtls_des3_init(&ctx_);
    unsigned char chave[24];
    std::memcpy(chave, k1, 8);
    std::memcpy(chave + 8, k2, 8);
    std::memcpy(chave + 16, k3, 8);
    // mbed TLS takes K1 || K2 || K3: enciphering is E(K3, D(K2, E(K1, x))), its inverse
    // D(K1, E(K2, D(K3, x))).
    if (cifra) {
      mbedtls_des3_set3key_enc(&ctx_, chave);
    } else {
      mbedtls_des3_set3key_dec(&ctx_, chave);
    }
    ApagaMemoria(chave, sizeof chave);
  }
  ~Des3() { mbedtls_des3_free(&ctx_); }
  Des3(const Des3&) = delete;
  Des3& operator=(const Des3&) = delete;

  void Bloco(uint8_t* p) {
    unsigned char bloco[8];
    std::memcpy(bloco, p, 8);
    mbedtls_des3_crypt_ecb(&ctx_, bloco, bloco);
    std::memcpy(p, bloco, 8);
    ApagaMemoria(bloco, sizeof bloco);
  }

 private:
  mbedtls_des3_context ctx_;
};

}  // namespace

// The tail rule keeps the length: a last partial block is covered by enciphering the
// last 8 bytes again, overlapping the last whole block.
void CifraTripleDes(uint8_t* buffer, size_t n, const uint8_t k1[8], const uint8_t k2[8],
                    const uint8_t k3[8]) {
  if (buffer == nullptr || n < 8) return;
  Des3 des(true, k1, k2, k3);
  for (size_t i = 0; i + 8 <= n; i += 8) des.Bloco(buffer + i);
  if (n % 8 != 0) des.Bloco(buffer + n - 8);
}

void DecifraTripleDes(uint8_t* buffer, size_t n, const uint8_t k1[8], const uint8_t k2[8],
                      const uint8_t k3[8]) {
  if (buffer == nullptr || n < 8) return;
  Des3 des(false, k1, k2, k3);
  if (n % 8 != 0) des.Bloco(buffer + n - 8);
  for (size_t i = 0; i + 8 <= n; i += 8) des.Bloco(buffer + i);
}

// ---- Digests ------------------------------------------------------------------------

namespace {

mbedtls_md5_context* Md5(ContextoMd5* c) {
  return std::launder(reinterpret_cast<mbedtls_md5_context*>(c->estado));
}
mbedtls_sha512_context* Sha512(ContextoSha512* c) {
  return std::launder(reinterpret_cast<mbedtls_sha512_context*>(c->estado));
}

}  // namespace

void MD5Init(ContextoMd5* ctx) {
  auto* m = new (ctx->estado) mbedtls_md5_context;
  mbedtls_md5_init(m);
  (void)mbedtls_md5_starts_ret(m);
}

void MD5Update(ContextoMd5* ctx, const void* dados, size_t n) {
  if (n == 0) return;
  (void)mbedtls_md5_update_ret(Md5(ctx), static_cast<const unsigned char*>(dados), n);
}

void MD5Final(uint8_t digest[kTamMd5], ContextoMd5* ctx) {
  (void)mbedtls_md5_finish_ret(Md5(ctx), digest);
  mbedtls_md5_free(Md5(ctx));
}

void SHA512Init(ContextoSha512* ctx) {
  auto* s = new (ctx->estado) mbedtls_sha512_context;
  mbedtls_sha512_init(s);
  (void)mbedtls_sha512_starts_ret(s, 0);
}

void SHA512Update(ContextoSha512* ctx, const void* dados, size_t n) {
  if (n == 0) return;
  (void)mbedtls_sha512_update_ret(Sha512(ctx), static_cast<const unsigned char*>(dados), n);
}

void SHA512Final(ContextoSha512* ctx, uint8_t digest[kTamSha512]) {
  (void)mbedtls_sha512_finish_ret(Sha512(ctx), digest);
  mbedtls_sha512_free(Sha512(ctx));
}

void SHA512(const void* dados, size_t n, uint8_t digest[kTamSha512]) {
  ContextoSha512 ctx;
  SHA512Init(&ctx);
  SHA512Update(&ctx, dados, n);
  SHA512Final(&ctx, digest);
}

void SHA256(const void* dados, size_t n, uint8_t digest[kTamSha256]) {
  mbedtls_sha256_context ctx;
  mbedtls_sha256_init(&ctx);
  (void)mbedtls_sha256_starts_ret(&ctx, 0);
  if (n > 0) {
    (void)mbedtls_sha256_update_ret(&ctx, static_cast<const unsigned char*>(dados), n);
  }
  (void)mbedtls_sha256_finish_ret(&ctx, digest);
  mbedtls_sha256_free(&ctx);
}

// ---- Base64 encoder -------------------------------------------------------------------
// (The decoder is ours: mbed TLS's accepts line breaks and spaces.)

int CodificaBase64(char* texto, size_t capacidade, const void* dados, size_t n) {
  if (texto == nullptr) return -1;
  // TamanhoBase64 would overflow long before this; the result must also fit an int.
  if (n > (static_cast<size_t>(INT_MAX) / 4) * 3 || capacidade < TamanhoBase64(n)) {
    if (capacidade > 0) texto[0] = '\0';
    return -1;
  }
  if (n == 0) {  // mbed TLS writes no terminator for empty input
    texto[0] = '\0';
    return 0;
  }
  size_t escritos = 0;
  if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(texto), capacidade, &escritos,
                            static_cast<const unsigned char*>(dados), n) != 0) {
    texto[0] = '\0';
    return -1;
  }
  return static_cast<int>(escritos);
}
