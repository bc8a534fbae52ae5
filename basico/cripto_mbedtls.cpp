// The one place that calls mbed TLS: DES, 3DES, MD5, SHA-256, SHA-512, the Base64
// encoder, the memory wipe, RSA and its random generator (CTR_DRBG on system entropy). Everything else in the library reaches them through
// cripto.h, so a change of library version touches this file only.
//
// The digest calls of the software build cannot fail (their result codes only report
// bad parameters or hardware back-ends we do not use), so the wrappers are void.
#include <mbedtls/base64.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/rsa.h>
#include <mbedtls/des.h>
#include <mbedtls/md5.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha256.h>
#include <mbedtls/sha512.h>

#include <climits>
#include <cstring>
#include <new>

#include "basico/cripto.h"
#include "basico/rsa.h"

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

// ---- RSA --------------------------------------------------------------------------------

namespace {

mbedtls_rsa_context g_rsa;
int g_usosRsa = 0;

// One CTR_DRBG seeded from the system's entropy for the length of one operation.
class Aleatorio {
 public:
  Aleatorio(const void* extra = nullptr, size_t n = 0) {
    mbedtls_entropy_init(&entropia_);
    mbedtls_ctr_drbg_init(&drbg_);
    ok_ = mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropia_,
                                static_cast<const unsigned char*>(extra), n) == 0;
  }
  ~Aleatorio() {
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropia_);
  }
  Aleatorio(const Aleatorio&) = delete;
  Aleatorio& operator=(const Aleatorio&) = delete;
  bool ok() const { return ok_; }
  static int Gera(void* p, unsigned char* saida, size_t n) {
    return mbedtls_ctr_drbg_random(p, saida, n);
  }
  void* estado() { return &drbg_; }

 private:
  mbedtls_entropy_context entropia_;
  mbedtls_ctr_drbg_context drbg_;
  bool ok_ = false;
};

mbedtls_mpi* Numero(int i) {
  switch (i) {
    case 0: return &g_rsa.N;
    case 1: return &g_rsa.E;
    case 2: return &g_rsa.D;
    case 3: return &g_rsa.P;
    case 4: return &g_rsa.Q;
    case 5: return &g_rsa.DP;
    case 6: return &g_rsa.DQ;
    case 7: return &g_rsa.QP;
    case 8: return &g_rsa.RN;
    case 9: return &g_rsa.RP;
    case 10: return &g_rsa.RQ;
    default: return nullptr;
  }
}

void NovoContexto() {
  mbedtls_rsa_init(&g_rsa, MBEDTLS_RSA_PKCS_V15, 0);
  g_rsa.len = kTamChaveRsa;
}

constexpr int kSemAleatorio = MBEDTLS_ERR_RSA_RNG_FAILED;

}  // namespace

int RsaInicia() {
  if (g_usosRsa++ == 0) NovoContexto();
  return 0;
}

void RsaTermina() {
  if (g_usosRsa <= 0) return;
  if (--g_usosRsa == 0) mbedtls_rsa_free(&g_rsa);  // wipes every number it frees
}

void RsaLibera() {
  mbedtls_rsa_free(&g_rsa);
  NovoContexto();
}

int RsaGeraChave(unsigned bits, int expoente, const void* semente, size_t tamSemente) {
  Aleatorio a(semente, tamSemente);
  if (!a.ok()) return kSemAleatorio;
  RsaLibera();
  return mbedtls_rsa_gen_key(&g_rsa, Aleatorio::Gera, a.estado(), bits, expoente);
}

int RsaOperacaoPublica(const uint8_t* entrada, size_t n, uint8_t* saida, size_t capacidade) {
  if (n != g_rsa.len || capacidade < g_rsa.len) return MBEDTLS_ERR_RSA_BAD_INPUT_DATA;
  return mbedtls_rsa_public(&g_rsa, entrada, saida);
}

int RsaOperacaoPrivada(const uint8_t* entrada, size_t n, uint8_t* saida, size_t capacidade) {
  if (n != g_rsa.len || capacidade < g_rsa.len) return MBEDTLS_ERR_RSA_BAD_INPUT_DATA;
  Aleatorio a;
  if (!a.ok()) return kSemAleatorio;
  return mbedtls_rsa_private(&g_rsa, Aleatorio::Gera, a.estado(), entrada, saida);
}

int RsaConfereChavePublica() { return mbedtls_rsa_check_pubkey(&g_rsa); }
int RsaConfereChavePrivada() { return mbedtls_rsa_check_privkey(&g_rsa); }

int RsaAssina(int tipoHash, const uint8_t* hash, size_t n, uint8_t* assinatura, size_t capacidade) {
  if (tipoHash != kHashBruto || capacidade < g_rsa.len || n > UINT_MAX)
    return MBEDTLS_ERR_RSA_BAD_INPUT_DATA;
  Aleatorio a;
  if (!a.ok()) return kSemAleatorio;
  return mbedtls_rsa_pkcs1_sign(&g_rsa, Aleatorio::Gera, a.estado(), MBEDTLS_RSA_PRIVATE,
                                MBEDTLS_MD_NONE, static_cast<unsigned>(n), hash, assinatura);
}

int RsaConfereAssinatura(int tipoHash, const uint8_t* hash, size_t n, const uint8_t* assinatura,
                         size_t tamAssinatura) {
  if (tipoHash != kHashBruto || tamAssinatura != g_rsa.len || n > UINT_MAX)
    return MBEDTLS_ERR_RSA_BAD_INPUT_DATA;
  return mbedtls_rsa_pkcs1_verify(&g_rsa, nullptr, nullptr, MBEDTLS_RSA_PUBLIC, MBEDTLS_MD_NONE,
                                  static_cast<unsigned>(n), hash, assinatura);
}

int RsaDecifraPkcs1(const uint8_t* entrada, uint8_t* saida, size_t capacidade, size_t* n) {
  Aleatorio a;
  if (!a.ok()) return kSemAleatorio;
  return mbedtls_rsa_pkcs1_decrypt(&g_rsa, Aleatorio::Gera, a.estado(), MBEDTLS_RSA_PRIVATE, n,
                                   entrada, saida, capacidade);
}

int RsaLeNumero(int i, uint8_t* saida, size_t capacidade, size_t* n) {
  const mbedtls_mpi* x = Numero(i);
  if (x == nullptr || n == nullptr) return -1;
  const size_t tam = mbedtls_mpi_size(x);
  if (tam > capacidade) return -1;
  *n = tam;
  return tam == 0 ? 0 : mbedtls_mpi_write_binary(x, saida, tam);
}

int RsaGravaNumero(int i, const uint8_t* entrada, size_t n) {
  mbedtls_mpi* x = Numero(i);
  if (x == nullptr) return -1;
  return mbedtls_mpi_read_binary(x, entrada, n);
}

void RsaDefineTamanho(size_t bytes) { g_rsa.len = bytes; }
