/*
 * Keeps the RSA key pair in an ini file and moves it to and from the RSA context, which also opens
 * session keys. DefineDiretorioChaves sets the path in g_arquivo and has to run before the store
 * is read or written. GeraParChaves saves both halves through GravaMetade, and the load functions
 * bring them back through LeMetade, which checks each half against its MD5. Import, export,
 * DecifraChaveSessao and Md5ExpoentePrivado work on the context alone and leave the file
 * untouched.
 */
#include "basico/chaves_rsa.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "basico/cripto.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "basico/rsa.h"

namespace {

std::string g_arquivo;

// The store's path is the caller's own Linux path, never one below the product root.
CaminhoResolvido Arquivo() { return CaminhoResolvido(g_arquivo); }

constexpr char kSecaoMd5[] = "Md5";
constexpr char kSecaoChaves[] = "Chaves";
constexpr size_t kMaxNumero = 512;

// Holds one key number and wipes it on scope exit, which covers the early returns and continues in
// the loops below.
struct Buffer {
  uint8_t b[kMaxNumero]{};
  ~Buffer() { ApagaMemoria(b, sizeof b); }
};

// Two digits with a leading zero, 7 giving "07"; valid for 0 to 99.
std::string NomeNumero(int i) {
  char t[3];
  t[0] = static_cast<char>('0' + i / 10);
  t[1] = static_cast<char>('0' + i % 10);
  t[2] = '\0';
  return t;
}

// Passing d again as third key makes this two-key 3DES. The length is kept, and a number under 8
// bytes passes unchanged: exponent 65537, bytes 01 00 01, is stored as plain Base64 "AQAB".
void Cifra(uint8_t* p, size_t n, const uint8_t d[16], bool cifra) {
  if (cifra)
    CifraTripleDes(p, n, d, d + 8, d);
  else
    DecifraTripleDes(p, n, d, d + 8, d);
}

bool CriaDiretorio(const std::string& d) {
  return mkdir(d.c_str(), 0700) == 0 || errno == EEXIST;
}

// Reads [Chaves] de..ate-1 into the context (absent or empty: the number stays 0) and
// compares the running MD5 with [Md5] `nome`.
int LeMetade(const char* nome, int de, int ate) {
  uint8_t digest[16];
  const std::string md5 = PerfilLeString(Arquivo(), kSecaoMd5, nome);
  // These 16 bytes serve twice, as the key that opens this half's numbers and as the MD5 expected
  // at the end.
  if (md5.size() > 32 || DecodificaBase64(digest, sizeof digest, md5) != 16) return kChavesInvalidas;
  ContextoMd5 c;
  MD5Init(&c);
  for (int i = de; i < ate; ++i) {
    std::string texto = PerfilLeString(Arquivo(), kSecaoChaves, NomeNumero(i));
    if (texto.empty()) continue;
    Buffer num;
    const int n = DecodificaBase64(num.b, sizeof num.b, texto);
    ApagaMemoria(texto.data(), texto.size());
    if (n <= 0) return kChavesInvalidas;
    Cifra(num.b, static_cast<size_t>(n), digest, false);
    // Numbers enter the context before the MD5 is compared, so the context may be relied on only
    // after a result of 0.
    if (RsaGravaNumero(i, num.b, static_cast<size_t>(n)) != 0) return kChavesInvalidas;
    MD5Update(&c, num.b, static_cast<size_t>(n));
  }
  uint8_t lido[16];
  MD5Final(lido, &c);
  return std::memcmp(lido, digest, 16) == 0 ? 0 : kChavesInvalidas;
}

// Two passes are needed: the cipher key is the MD5 of all the plain numbers of the half, known
// only once the last one has been read.
void GravaMetade(const char* nome, int de, int ate) {
  uint8_t digest[16];
  ContextoMd5 c;
  MD5Init(&c);
  for (int i = de; i < ate; ++i) {
    Buffer num;
    size_t n = 0;
    if (RsaLeNumero(i, num.b, sizeof num.b, &n) == 0) MD5Update(&c, num.b, n);
  }
  MD5Final(digest, &c);
  for (int i = de; i < ate; ++i) {
    Buffer num;
    size_t n = 0;
    if (RsaLeNumero(i, num.b, sizeof num.b, &n) != 0) {
      (void)PerfilGravaString(Arquivo(), kSecaoChaves, NomeNumero(i).c_str(), nullptr);
      continue;
    }
    if (n == 0) continue;  // a zero number leaves its entry as it was
    Cifra(num.b, n, digest, true);
    char texto[TamanhoBase64(kMaxNumero)];
    (void)CodificaBase64(texto, sizeof texto, num.b, n);
    (void)PerfilGravaString(Arquivo(), kSecaoChaves, NomeNumero(i).c_str(), texto);
  }
  char texto[TamanhoBase64(16)];
  (void)CodificaBase64(texto, sizeof texto, digest, 16);
  (void)PerfilGravaString(Arquivo(), kSecaoMd5, nome, texto);
  // The writes above may create the file, so its mode is set after them.
  chmod(g_arquivo.c_str(), 0600);
}

}  // namespace

int DefineDiretorioChaves(const char* diretorio) {
  if (diretorio == nullptr || *diretorio == '\0') return kChavesSemDiretorio;
  std::string d = diretorio;
  for (char& c : d)
    if (c == '\\') c = '/';
  // The closing slash lets the loop create the last level too: "/a/b" becomes "/a/b/", giving "/a"
  // and then "/a/b". The search starts at 1 to skip the root's own slash.
  if (d.back() != '/') d += '/';
  for (size_t p = d.find('/', 1); p != std::string::npos; p = d.find('/', p + 1))
    (void)CriaDiretorio(d.substr(0, p));
  d += "Chaves";
  (void)CriaDiretorio(d);
  // mkdir leaves the mode of an existing directory alone, so it is set here in either case.
  chmod(d.c_str(), 0700);
  g_arquivo = d + "/ChaveRSA.ini";
  return 0;
}

const char* ArquivoChavesRsa() { return g_arquivo.c_str(); }

int CarregaChavePublica() {
  // LeMetade skips absent entries, so the context is released first to keep a former key's numbers
  // from staying in it.
  RsaLibera();
  if (int r = LeMetade("Publica", 0, kNumerosPublicosRsa); r != 0) return r;
  RsaDefineTamanho(kTamChaveRsa);
  return RsaConfereChavePublica();
}

int CarregaChavePrivada() {
  // The public half must come first, because its load starts by releasing the context and would
  // discard private numbers already read.
  if (int r = CarregaChavePublica(); r != 0) return r;
  if (int r = LeMetade("Privada", kNumerosPublicosRsa, kNumerosRsa); r != 0) return r;
  return RsaConfereChavePrivada();
}

int ImportaChavePublica(const uint8_t* modulo, size_t tamModulo, const uint8_t* expoente,
                        size_t tamExpoente) {
  RsaLibera();
  if (RsaGravaNumero(0, modulo, tamModulo) != 0 || RsaGravaNumero(1, expoente, tamExpoente) != 0)
    return kChavesInvalidas;
  RsaDefineTamanho(kTamChaveRsa);
  return RsaConfereChavePublica();
}

int ExportaChavePublica(uint8_t* modulo, size_t tamModulo, uint8_t* expoente, size_t tamExpoente) {
  Buffer m, e;
  size_t nm = 0, ne = 0;
  if (RsaLeNumero(0, m.b, sizeof m.b, &nm) != 0 || RsaLeNumero(1, e.b, sizeof e.b, &ne) != 0 ||
      nm > tamModulo || ne > tamExpoente)
    return -1;
  // Big-endian, right-aligned in the caller's fields.
  std::memset(modulo, 0, tamModulo);
  std::memset(expoente, 0, tamExpoente);
  // Shorter numbers get leading zeros: exponent 01 00 01 in a 4-byte field becomes 00 01 00 01.
  std::memcpy(modulo + tamModulo - nm, m.b, nm);
  std::memcpy(expoente + tamExpoente - ne, e.b, ne);
  return 0;
}

int GeraParChaves(const char* semente, size_t tamSemente) {
  if (g_arquivo.empty()) return kChavesSemDiretorio;
  const int r = RsaGeraChave(1024, 65537, semente, semente != nullptr ? tamSemente : 0);
  if (r != 0) return r;
  GravaMetade("Publica", 0, kNumerosPublicosRsa);
  GravaMetade("Privada", kNumerosPublicosRsa, kNumerosRsa);
  return 0;
}

int DecifraChaveSessao(uint8_t bloco[128]) {
  uint8_t claro[kTamChaveRsa];
  size_t n = 0;
  int r = kChaveSessaoInvalida;
  if (RsaDecifraPkcs1(bloco, claro, sizeof claro, &n) == 0 && n == kTamChaveSessao) {
    uint8_t d[16];
    ContextoMd5 c;
    MD5Init(&c);
    MD5Update(&c, claro, 24);
    MD5Final(d, &c);
    // The plain text reaches bloco only after its length and MD5 both match; only the first 40
    // bytes are replaced.
    if (std::memcmp(d, claro + 24, 16) == 0) {
      std::memcpy(bloco, claro, kTamChaveSessao);
      r = kTamChaveSessao;
    }
  }
  ApagaMemoria(claro, sizeof claro);
  return r;
}

void Md5ExpoentePrivado(uint8_t digest[16]) {
  Buffer d;
  size_t n = 0;
  ContextoMd5 c;
  MD5Init(&c);
  // If the number cannot be read, nothing is added and the digest is the MD5 of empty input.
  if (RsaLeNumero(2, d.b, sizeof d.b, &n) == 0) MD5Update(&c, d.b, n);
  MD5Final(digest, &c);
}
