/*
 * Opens the card-data key from its block and uses it to decipher card numbers. CarregaChaveCartao
 * decodes, deciphers and checks a block, then hands back its key masked; DecifraCartao unmasks a
 * local copy for the length of one call. Both depend on the pad in g_pad, filled once per process
 * before its first use, so a masked key opens only in the process that masked it.
 */
#include "basico/chave_cartao.h"

#include <sys/random.h>

#include <cstring>
#include <mutex>

#include "basico/cripto.h"
#include "basico/envelope.h"

namespace {

// Constants of the chained key scramble; they only need to be the same wherever a masked
// key is made and opened, and that is always this process.
constexpr uint8_t kC1Chave = 0x5B;
constexpr uint8_t kC2Chave = 0xA7;

uint8_t g_pad[kTamChaveCartao];
std::once_flag g_padFeito;

// getrandom may return fewer bytes than asked, or -1 when a signal interrupts it, so the loop adds
// up what arrives until the pad is full.
void EnchePad() {
  size_t feito = 0;
  while (feito < sizeof g_pad) {
    const ssize_t n = getrandom(g_pad + feito, sizeof g_pad - feito, 0);
    if (n > 0) feito += static_cast<size_t>(n);
  }
}

// A second draw would leave keys that are already masked impossible to open; call_once also makes
// concurrent first callers wait for a full pad.
void Pad() { std::call_once(g_padFeito, EnchePad); }

// Each output byte feeds the next: 00 00 gives (00 ^ 5B) + A7 = 02 modulo 256, then 02 ^ 02 = 00.
void EmbaralhaChave(uint8_t* p, size_t n) {
  uint8_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    r = static_cast<uint8_t>(r ^ static_cast<uint8_t>((p[i] ^ kC1Chave) + kC2Chave));
    p[i] = r;
  }
}

void DesembaralhaChave(uint8_t* p, size_t n) {
  uint8_t anterior = 0;
  for (size_t i = 0; i < n; ++i) {
    // The scrambled byte is saved before being overwritten, since the next step chains on it and
    // not on the plain one.
    const uint8_t c = p[i];
    p[i] = static_cast<uint8_t>(static_cast<uint8_t>((c ^ anterior) - kC2Chave) ^ kC1Chave);
    anterior = c;
  }
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool Hexa(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A buffer that holds key material and is overwritten on every way out.
template <size_t N>
struct Sensivel {
  uint8_t b[N]{};
  Sensivel() = default;
  Sensivel(const Sensivel&) = delete;
  Sensivel& operator=(const Sensivel&) = delete;
  ~Sensivel() { ApagaMemoria(b, N); }
};

// Each 8-byte block on its own, D(K1, E(K2, D(K3, x))) with the inner key from bytes 0-15.
void DecifraBlocoChave(uint8_t bloco[kTamBlocoChaveCartao]) {
  Sensivel<kTamSha256> interna;
  SHA256(bloco, kTamIdBlocoChaveCartao, interna.b);
  // The last pass, j = 6, opens bytes 64-71.
  for (size_t j = 0; j < kBlocosCifradosBlocoChave; ++j)
    DecifraTripleDes(bloco + kInicioCifradoBlocoChave + 8 * j, 8, interna.b, interna.b + 8,
                     interna.b + 16);
}

bool ConfereBlocoChave(const uint8_t bloco[kTamBlocoChaveCartao]) {
  uint8_t md5[kTamMd5];
  ContextoMd5 c;
  MD5Init(&c);
  MD5Update(&c, bloco + kTamIdBlocoChaveCartao, kTamBlocoChaveCartao - kTamIdBlocoChaveCartao);
  MD5Final(md5, &c);
  if (std::memcmp(md5, bloco, kTamMd5) != 0) return false;
  if (Le16(bloco + kPosVersaoBlocoChave) != kVersaoBlocoChaveCartao ||
      Le16(bloco + kPosTamChaveBlocoChave) != kTamChaveCartao)
    return false;
  uint8_t sha[kTamSha256];
  SHA256(bloco + kPosVersaoBlocoChave, kPosSha256BlocoChave - kPosVersaoBlocoChave, sha);
  return std::memcmp(sha, bloco + kPosSha256BlocoChave, kTamSha256) == 0;
}

}  // namespace

// DesmascaraChaveCartao undoes these steps in reverse order, so a change here needs its mirror
// there. PermutaBytes serves both ways and must be its own inverse.
void MascaraChaveCartao(uint8_t chave[kTamChaveCartao]) {
  Pad();
  PermutaBytes(chave, kTamChaveCartao);
  EmbaralhaChave(chave, kTamChaveCartao);
  for (size_t i = 0; i < kTamChaveCartao; ++i) chave[i] ^= g_pad[i];
}

void DesmascaraChaveCartao(uint8_t chave[kTamChaveCartao]) {
  Pad();
  for (size_t i = 0; i < kTamChaveCartao; ++i) chave[i] ^= g_pad[i];
  DesembaralhaChave(chave, kTamChaveCartao);
  PermutaBytes(chave, kTamChaveCartao);
}

int CarregaChaveCartao(uint8_t chaveMascarada[kTamChaveCartao], uint8_t* area, size_t tamArea,
                       const char* textoBloco) {
  Pad();
  if (area == nullptr || tamArea < kTamBlocoChaveCartao) return kChaveCartaoAreaPequena;
  if (textoBloco == nullptr) return kChaveCartaoInvalida;
  const std::string_view texto(textoBloco);
  // The halving lets 153 characters through as well as 152; the odd last one is not read.
  if (texto.size() / 2 != kTamBlocoChaveCartao) return kChaveCartaoInvalida;
  Sensivel<kTamBlocoChaveCartao> bloco;
  if (HexaParaBytes(bloco.b, texto, kTamBlocoChaveCartao) != 0) return kChaveCartaoInvalida;
  // The identification is not enciphered, so it can be compared before anything is opened.
  if (std::memcmp(bloco.b, area, kTamIdBlocoChaveCartao) == 0) return kChaveCartaoOk;
  DecifraBlocoChave(bloco.b);
  if (!ConfereBlocoChave(bloco.b)) return kChaveCartaoInvalida;
  // Masking is done on a local copy, so the caller's buffer never holds the plain key.
  Sensivel<kTamChaveCartao> chave;
  std::memcpy(chave.b, bloco.b + kPosChaveBlocoChave, kTamChaveCartao);
  MascaraChaveCartao(chave.b);
  std::memcpy(chaveMascarada, chave.b, kTamChaveCartao);
  std::memset(area, 0, tamArea);
  std::memcpy(area, bloco.b, kTamIdBlocoChaveCartao);
  return kChaveCartaoOk;
}

int DecifraCartao(char* saida, size_t tamSaida, std::string_view hexa,
                  const uint8_t chaveMascarada[kTamChaveCartao]) {
  if (saida == nullptr || tamSaida == 0) return kCartaoLongo;
  // Clearing first leaves an empty text on the refusals below and supplies the final NUL, as at
  // most t < tamSaida characters are copied.
  std::memset(saida, 0, tamSaida);
  const size_t t = hexa.size();
  if (t >= tamSaida) return kCartaoLongo;
  for (char c : hexa)
    if (!Hexa(c)) return kCartaoNaoHexa;

  Sensivel<kTamChaveCartao> chave;
  std::memcpy(chave.b, chaveMascarada, kTamChaveCartao);
  DesmascaraChaveCartao(chave.b);
  const size_t n = t / 2;
  // t < tamSaida, and the text is at most 2n + 1 characters.
  Sensivel<64> bytes;
  Sensivel<129> claro;
  // With n at most 64, the 2n digits and one odd character fit the 129 bytes of claro.
  if (n > sizeof bytes.b) return kCartaoLongo;
  (void)HexaParaBytes(bytes.b, hexa, n);
  DecifraTripleDes(bytes.b, n, chave.b, chave.b + 8, chave.b + 16);
  BytesParaHexa(reinterpret_cast<char*>(claro.b), bytes.b, n);
  size_t tam = 2 * n;
  // An odd last character is outside the cipher and is carried over as sent: of 17 characters, 16
  // are deciphered and the 17th is appended. Trailing F padding is then dropped.
  if (t % 2 != 0) claro.b[tam++] = static_cast<uint8_t>(hexa[t - 1]);
  while (tam > 0 && claro.b[tam - 1] == 'F') --tam;
  for (size_t i = 0; i < tam; ++i)
    if (claro.b[i] < '0' || claro.b[i] > '9') return kCartaoNaoNumerico;
  std::memcpy(saida, claro.b, tam);
  return kCartaoOk;
}
