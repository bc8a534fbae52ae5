/*
 * Checks RSA signatures on file images and on text reports, and builds the signature blocks and
 * key records those checks expect. For an image, the block is located by its masked markers,
 * unmasked in a copy, and the hash taken around the signature is checked. The text path checks the
 * signature over the digest sent in the text and sees no module bytes. Both load the public key
 * afresh from the record in use into the RSA context while a UsoRsa is alive, so replacing that
 * record changes the outcome of both. The signing functions work with the key already loaded
 * there.
 */
#include "basico/assinatura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "basico/chaves_rsa.h"
#include "basico/cripto.h"
#include "basico/rsa.h"

// Each text has 31 characters, so its closing NUL is the 32nd byte and belongs to the marker; the
// record markers have 15 and a NUL in the same way.
const uint8_t kMarcaAssinatura1[kTamMarcaAssinatura] = "Zelto:AssinaturaDeModulo:Inicio";
const uint8_t kMarcaAssinatura2[kTamMarcaAssinatura] = "Zelto:AssinaturaDeModulo:Final!";
const uint8_t kMarcaRegistro1[kTamMarcaRegistro] = "Zelto:ChavePubA";
const uint8_t kMarcaRegistro2[kTamMarcaRegistro] = "Zelto:ChavePubZ";

namespace {

// The 256 bytes whose SHA-512 keys the record's scramble (fixed for every build).
struct BlocoRegistro {
  uint8_t b[256];
  constexpr BlocoRegistro() : b{} {
    uint32_t x = 0x5A17C3E9u;
    for (auto& c : b) {
      // The unsigned wrap is part of the sequence, and bits 16 to 23 of each state become one
      // byte. Changing the seed, a constant or the shift makes records already stored unreadable.
      x = x * 1103515245u + 12345u;
      c = static_cast<uint8_t>(x >> 16);
    }
  }
};
constexpr BlocoRegistro kBlocoRegistro;

uint8_t g_registro[kTamRegistroChavePublica];
bool g_registroDefinido = false;

const uint8_t* RegistroEmUso() {
  // Returns a pointer to the array in use rather than a copy; the embedded record serves until
  // DefineRegistroChavePublica has been called.
  return g_registroDefinido ? g_registro : kRegistroChavePublicaEmbutido;
}

// A buffer that is wiped on every way out of its scope. Copying is disabled so that no second copy
// of the contents arises by accident.
template <size_t N>
struct Apagavel {
  uint8_t b[N]{};
  Apagavel() = default;
  Apagavel(const Apagavel&) = delete;
  Apagavel& operator=(const Apagavel&) = delete;
  ~Apagavel() { ApagaMemoria(b, N); }
};

// The record's scramble: bytes 0-15 and 149-228 XOR the digest G of the fixed block, the
// modulus in sixteen 8-byte 3DES blocks keyed from G.
void Embaralha(uint8_t r[kTamRegistroChavePublica], bool abre) {
  // The version (bytes 16-17) and the exponent (146-148) stay in clear. XOR undoes itself, so
  // `abre` matters to the 3DES part alone.
  Apagavel<64> g;
  SHA512(kBlocoRegistro.b, sizeof kBlocoRegistro.b, g.b);
  for (size_t i = 0; i < kTamMarcaRegistro; ++i) r[i] ^= g.b[i];
  for (size_t j = 0; j < 16; ++j) {
    // Four 16-byte keys are used in turn, each as K1, K2, K1. Block 5, for example, covers bytes
    // 58 to 65 and takes its key from g[16..31].
    const uint8_t* k = g.b + 16 * (j % 4);
    if (abre)
      DecifraTripleDes(r + kPosModuloRegistro + 8 * j, 8, k, k + 8, k);
    else
      CifraTripleDes(r + kPosModuloRegistro + 8 * j, 8, k, k + 8, k);
  }
  for (size_t i = 0; i < 64; ++i) r[kPosDigestRegistro + i] ^= g.b[i];
  for (size_t i = 0; i < kTamMarcaRegistro; ++i) r[kPosMarca2Registro + i] ^= g.b[48 + i];
}

bool MarcasNoLugar(std::span<const uint8_t> img, size_t p, const uint8_t d[64]) {
  for (size_t i = 0; i < kTamMarcaAssinatura; ++i) {
    // The expected marker is masked and compared with the image as it stands, so a search needs no
    // unmasking. The caller guarantees a whole block at p, since the reads reach p + 351.
    if (img[p + i] != (kMarcaAssinatura1[i] ^ d[i])) return false;
    if (img[p + kPosMarca2Assinatura + i] != (kMarcaAssinatura2[i] ^ d[32 + i])) return false;
  }
  return true;
}

// The public key of the record in use into the RSA context; -157 when the record or the
// key is refused.
int ImportaChaveDoRegistro() {
  // Holds the opened record and is wiped on each return below.
  Apagavel<kTamRegistroChavePublica> r;
  if (!AbreRegistroChavePublica(RegistroEmUso(), r.b)) return kAssinaturaChaveInvalida;
  RsaLibera();
  // A refused number gives the same code as a bad record or a key that fails its check, so callers
  // cannot tell these apart.
  if (RsaGravaNumero(0, r.b + kPosModuloRegistro, kTamModuloRegistro) != 0 ||
      RsaGravaNumero(1, r.b + kPosExpoenteRegistro, kTamExpoenteRegistro) != 0)
    return kAssinaturaChaveInvalida;
  RsaDefineTamanho(kTamChaveRsa);
  return RsaConfereChavePublica() == 0 ? kAssinaturaOk : kAssinaturaChaveInvalida;
}

// Joins the RSA context for one check and leaves it on every way out.
struct UsoRsa {
  int r = RsaInicia();
  ~UsoRsa() {
    // RsaTermina is paired only with an RsaInicia that succeeded. Callers test r before they use
    // the context.
    if (r == 0) RsaTermina();
  }
};

}  // namespace

void DefineRegistroChavePublica(const uint8_t armazenado[kTamRegistroChavePublica]) {
  // Copied, so the caller's array may go away. Nothing is checked here: a bad record shows up as
  // kAssinaturaChaveInvalida at the next verification.
  std::memcpy(g_registro, armazenado, kTamRegistroChavePublica);
  g_registroDefinido = true;
}

bool AbreRegistroChavePublica(const uint8_t armazenado[kTamRegistroChavePublica],
                              uint8_t aberto[kTamRegistroChavePublica]) {
  std::memcpy(aberto, armazenado, kTamRegistroChavePublica);
  Embaralha(aberto, true);
  uint8_t d[64];
  // Taken over the 131 bytes of modulus and exponent after unscrambling, then compared with the
  // digest the record carries. `aberto` is filled even when the result is false.
  SHA512(aberto + kPosModuloRegistro, kPosDigestRegistro - kPosModuloRegistro, d);
  return aberto[kPosVersaoRegistro] == (kVersaoAssinatura & 0xFF) &&
         aberto[kPosVersaoRegistro + 1] == (kVersaoAssinatura >> 8) &&
         std::memcmp(aberto, kMarcaRegistro1, kTamMarcaRegistro) == 0 &&
         std::memcmp(aberto + kPosMarca2Registro, kMarcaRegistro2, kTamMarcaRegistro) == 0 &&
         std::memcmp(aberto + kPosDigestRegistro, d, sizeof d) == 0;
}

void FechaRegistroChavePublica(uint8_t aberto[kTamRegistroChavePublica],
                               uint8_t armazenado[kTamRegistroChavePublica]) {
  // The digest must be taken while the modulus is still in clear, because opening compares it
  // after unscrambling. Markers and version are the caller's to fill in; `aberto` itself stays in
  // clear.
  SHA512(aberto + kPosModuloRegistro, kPosDigestRegistro - kPosModuloRegistro,
         aberto + kPosDigestRegistro);
  std::memcpy(armazenado, aberto, kTamRegistroChavePublica);
  Embaralha(armazenado, false);
}

bool DigestInicioArquivo(std::span<const uint8_t> imagem, uint8_t d[64]) {
  if (imagem.size() < kInicioBuscaAssinatura) return false;
  SHA512(imagem.data(), kInicioBuscaAssinatura, d);
  return true;
}

void MascaraBlocoAssinatura(uint8_t bloco[kTamBlocoAssinatura], const uint8_t d[64]) {
  for (size_t i = 0; i < kTamMarcaAssinatura; ++i) {
    bloco[i] ^= d[i];
    bloco[kPosMarca2Assinatura + i] ^= d[32 + i];
  }
  // The count starts at 34 and runs through information and signature: byte 192 takes d[158 % 64],
  // which is d[30]. Bytes 32 and 33 are skipped, so the version can be read before any unmasking.
  for (size_t i = kPosInfoAssinatura; i < kPosMarca2Assinatura; ++i)
    bloco[i] ^= d[(i - kPosInfoAssinatura) % 64];
}

void DigestArquivoAssinado(std::span<const uint8_t> imagem, size_t pos, uint8_t digest[64]) {
  ContextoSha512 c;
  SHA512Init(&c);
  // With the block at 2000, bytes 0 to 2191 are hashed, 2192 to 2319 are left out, and hashing
  // resumes at 2320. Version, information, markers and whatever follows the block are therefore
  // covered. The block must be unmasked in `imagem` by then.
  SHA512Update(&c, imagem.data(), pos + kPosRsaAssinatura);
  SHA512Update(&c, imagem.data() + pos + kPosMarca2Assinatura,
               imagem.size() - pos - kPosMarca2Assinatura);
  SHA512Final(&c, digest);
}

long LocalizaBlocoAssinatura(std::span<const uint8_t> imagem) {
  uint8_t d[64];
  if (!DigestInicioArquivo(imagem, d)) return -1;
  // The strict comparison demands the byte after the block: one at 2000 needs an image of at least
  // 2353 bytes. The first match ends the search, whether or not its signature holds.
  for (size_t p = kInicioBuscaAssinatura; p + kTamBlocoAssinatura < imagem.size(); ++p)
    if (MarcasNoLugar(imagem, p, d)) return static_cast<long>(p);
  return -1;
}

int VerificaAssinaturaImagem(std::span<const uint8_t> imagem, InfoAssinatura* info) {
  UsoRsa uso;
  if (uso.r != 0) return kAssinaturaSemHeap;
  if (imagem.empty()) return kAssinaturaArquivoVazio;
  const long p = LocalizaBlocoAssinatura(imagem);
  if (p < 0) return kAssinaturaSemBloco;
  const size_t pos = static_cast<size_t>(p);
  if (imagem[pos + kPosVersaoAssinatura] != (kVersaoAssinatura & 0xFF) ||
      imagem[pos + kPosVersaoAssinatura + 1] != (kVersaoAssinatura >> 8))
    return kAssinaturaVersao;

  // Unmasking changes bytes and the caller's image must stay as it is, hence a full copy.
  std::vector<uint8_t> copia;
  try {
    copia.assign(imagem.begin(), imagem.end());
  } catch (const std::bad_alloc&) {
    return kAssinaturaSemMemoria;
  }
  // The result below can be ignored: the block would not have been located in an image under 1024
  // bytes.
  uint8_t d[64];
  (void)DigestInicioArquivo(imagem, d);
  MascaraBlocoAssinatura(copia.data() + pos, d);
  int r = ImportaChaveDoRegistro();
  if (r == kAssinaturaOk) {
    uint8_t digest[64];
    DigestArquivoAssinado(copia, pos, digest);
    if (RsaConfereAssinatura(kHashBruto, digest, sizeof digest, copia.data() + pos + kPosRsaAssinatura,
                             kTamRsaAssinatura) != 0)
      r = kAssinaturaNaoConfere;
  }
  // Filled in only after the signature holds and when the caller asked for version 256; otherwise
  // the structure is untouched, though the result may still be kAssinaturaOk.
  if (r == kAssinaturaOk && info != nullptr && info->pedido == kVersaoAssinatura) {
    info->versao = kVersaoAssinatura;
    std::memcpy(info->info, copia.data() + pos + kPosInfoAssinatura, kTamInfoAssinatura);
  }
  // From the copy onwards failures are kept in r instead of returned, so that this wipe is always
  // reached.
  ApagaMemoria(copia.data(), copia.size());
  return r;
}

int VerificaAssinaturaArquivo(const char* caminho, InfoAssinatura* info) {
  if (caminho == nullptr) return kAssinaturaSemArquivo;
  const int fd = open(caminho, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kAssinaturaSemArquivo;
  struct stat st {};
  int r = kAssinaturaOk;
  std::vector<uint8_t> imagem;
  // The size is taken once: a file that shrinks meanwhile ends in kAssinaturaLeituraCurta, and
  // bytes added after this point are not read.
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    r = kAssinaturaArquivoVazio;
  } else {
    try {
      imagem.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
      r = kAssinaturaSemMemoria;
    }
  }
  size_t lido = 0;
  while (r == kAssinaturaOk && lido < imagem.size()) {
    const ssize_t n = read(fd, imagem.data() + lido, imagem.size() - lido);
    // Zero means the file ended early; a read error gets the same code. A partial read just
    // continues from `lido`.
    if (n <= 0) {
      r = kAssinaturaLeituraCurta;
      break;
    }
    lido += static_cast<size_t>(n);
  }
  close(fd);
  if (r == kAssinaturaOk) r = VerificaAssinaturaImagem(imagem, info);
  return r;
}

int AnexaBlocoAssinatura(std::vector<uint8_t>& imagem, const char* info) {
  if (imagem.size() < kInicioBuscaAssinatura) return -1;
  const size_t pos = imagem.size();
  // Grown before `b` is taken, since a later resize could move the bytes. The zeros fill whatever
  // a short `info` leaves open.
  imagem.resize(pos + kTamBlocoAssinatura + 1, 0);
  imagem.back() = '\n';  // a block that ends the file is not looked for
  uint8_t* b = imagem.data() + pos;
  std::memcpy(b, kMarcaAssinatura1, kTamMarcaAssinatura);
  b[kPosVersaoAssinatura] = kVersaoAssinatura & 0xFF;
  b[kPosVersaoAssinatura + 1] = kVersaoAssinatura >> 8;
  if (info != nullptr)
    std::memcpy(b + kPosInfoAssinatura, info, std::min(std::strlen(info), kTamInfoAssinatura));
  std::memcpy(b + kPosMarca2Assinatura, kMarcaAssinatura2, kTamMarcaAssinatura);
  uint8_t digest[64], d[64];
  // Hashed with the block still in clear, as the check does after unmasking. The signature area is
  // left out, so its zeros do not matter.
  DigestArquivoAssinado(imagem, pos, digest);
  const int r = RsaAssina(kHashBruto, digest, sizeof digest, b + kPosRsaAssinatura, kTamRsaAssinatura);
  (void)DigestInicioArquivo(imagem, d);
  // Masking comes last so that it also covers the new signature. D depends on the first 1024
  // bytes, which lie before the block, so appending did not change it. If signing failed, the
  // image has still grown by 353 bytes.
  MascaraBlocoAssinatura(b, d);
  return r;
}

int RegistroDaChaveCarregada(uint8_t armazenado[kTamRegistroChavePublica]) {
  Apagavel<kTamRegistroChavePublica> aberto;
  std::memcpy(aberto.b, kMarcaRegistro1, kTamMarcaRegistro);
  aberto.b[kPosVersaoRegistro] = kVersaoAssinatura & 0xFF;
  aberto.b[kPosVersaoRegistro + 1] = kVersaoAssinatura >> 8;
  // Lengths are fixed at 128 and 3 bytes, matching what ImportaChaveDoRegistro loads back; on
  // failure `armazenado` is not written.
  if (ExportaChavePublica(aberto.b + kPosModuloRegistro, kTamModuloRegistro,
                          aberto.b + kPosExpoenteRegistro, kTamExpoenteRegistro) != 0)
    return -1;
  std::memcpy(aberto.b + kPosMarca2Registro, kMarcaRegistro2, kTamMarcaRegistro);
  FechaRegistroChavePublica(aberto.b, armazenado);
  return 0;
}

// ---- Text form ---------------------------------------------------------------------------

namespace {

// Walks one field of the text form up to its ';' ('^' takes the next character as it is),
// handing each character to `poe`; the ';' or, without one, null.
template <class Poe>
const char* PercorreCampoTexto(const char* campo, Poe poe) {
  const char* p = campo;
  while (p != nullptr && *p != '\0' && *p != ';') {
    if (*p == '^') {
      // A '^' with nothing after it ends the walk as an unfinished field. By contrast "a^;b;c"
      // yields a;b and the position of the second ';'.
      if (p[1] == '\0') break;
      ++p;
    }
    poe(*p);
    ++p;
  }
  return (p != nullptr && *p == ';') ? p : nullptr;
}

}  // namespace

const char* CopiaCampoTexto(const char* campo, char* saida, size_t tam) {
  size_t n = 0;
  const char* fim = PercorreCampoTexto(campo, [&](char c) {
    // Characters that do not fit are dropped but the walk goes on, so the position returned does
    // not depend on the buffer; a null `saida` simply skips the field.
    if (saida != nullptr && n + 1 < tam) saida[n++] = c;
  });
  if (saida != nullptr && tam > 0) saida[n] = '\0';
  return fim;
}

const char* CopiaCampoTextoFixo(const char* campo, char* saida, size_t tam) {
  // No NUL is added: the field "AB;" with a width of 4 gives AB and two blanks.
  if (saida != nullptr) std::memset(saida, ' ', tam);
  size_t n = 0;
  return PercorreCampoTexto(campo, [&](char c) {
    if (saida != nullptr && n < tam) saida[n++] = c;
  });
}

namespace {

// The next field into a string (the '^' rule applied); false when it has no ';'.
bool ProximoCampo(const char*& p, std::string& campo, size_t limite) {
  // One place more than the limit, plus the NUL, so an overlong field shows as limite + 1
  // characters. That is what lets the size tests on the base64 fields refuse it instead of
  // decoding a cut text.
  campo.assign(limite + 2, '\0');
  const char* fim = CopiaCampoTexto(p, campo.data(), campo.size());
  campo.resize(std::strlen(campo.c_str()));
  if (fim == nullptr) return false;
  // Moved past the ';' only on success; a failed field leaves p where it was.
  p = fim + 1;
  return true;
}

int Numero(const std::string& s) { return LeDecimalSinal(s, s.size()); }

}  // namespace

int VerificaAssinaturaTexto(const char* texto, InfoAssinatura* info, char* saida, size_t tam) {
  // A refusal before the information field leaves the output all zeros. Later refusals, a bad
  // signature included, leave the information in it, so the result must be looked at first.
  if (saida != nullptr && tam > 0) std::memset(saida, 0, tam);
  if (texto == nullptr) return kAssinaturaTextoInvalido;
  const char* p = texto;
  std::string campo;
  if (!ProximoCampo(p, campo, 16)) return kAssinaturaTextoInvalido;
  if (Numero(campo) != kFormatoTextoAssinatura) return kAssinaturaVersao;
  if (!ProximoCampo(p, campo, 16)) return kAssinaturaTextoInvalido;
  // The sender's own error ends the check here, before the remaining fields are parsed.
  if (const int status = Numero(campo); status != 0) return status;
  const char* fim = CopiaCampoTexto(p, saida, saida != nullptr ? tam : 0);
  if (fim == nullptr) return kAssinaturaTextoInvalido;
  p = fim + 1;
  Apagavel<64> digest;
  uint8_t assinatura[kTamRsaAssinatura];
  // 64 bytes take 88 base64 characters, well inside the limit of 128; any other decoded length is
  // refused. The signature below works alike: 128 bytes take 172 of at most 256.
  if (!ProximoCampo(p, campo, 128) || campo.size() > 128 ||
      DecodificaBase64(digest.b, sizeof digest.b, campo) != 64)
    return kAssinaturaTextoInvalido;
  if (!ProximoCampo(p, campo, 16)) return kAssinaturaTextoInvalido;
  const int versao = Numero(campo);
  if (!ProximoCampo(p, campo, 256) || campo.size() > 256 ||
      DecodificaBase64(assinatura, sizeof assinatura, campo) != static_cast<int>(kTamRsaAssinatura))
    return kAssinaturaTextoInvalido;
  // Compared after the signature field is parsed, so a malformed text is reported as such even
  // when its version is wrong too.
  if (versao != kVersaoAssinatura) return kAssinaturaVersao;

  UsoRsa uso;
  if (uso.r != 0) return kAssinaturaSemHeap;
  int r = ImportaChaveDoRegistro();
  if (r == kAssinaturaOk &&
      RsaConfereAssinatura(kHashBruto, digest.b, sizeof digest.b, assinatura, sizeof assinatura) != 0)
    r = kAssinaturaNaoConfere;
  // The information bytes of the structure are not filled here; in the text form that content goes
  // to `saida`.
  if (r == kAssinaturaOk && info != nullptr && info->pedido == kVersaoAssinatura)
    info->versao = kVersaoAssinatura;
  return r;
}

int VerificaAssinaturaTextoSimples(const char* texto, InfoAssinatura* info) {
  return VerificaAssinaturaTexto(texto, info, nullptr, 0);
}
