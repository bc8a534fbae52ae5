// `assinador`: keeps a key pair in a key store and signs files with it, in the block
// format the terminal manager checks (basico/assinatura.h).
//
//   assinador gera DIR [SEMENTE]           new key pair into DIR/Chaves/ChaveRSA.ini
//   assinador registro DIR [SAIDA]         the stored public-key record as hex (to SAIDA)
//   assinador assina DIR ENTRADA SAIDA [INFO]
//                                          SAIDA = ENTRADA + signature block + one byte
//   assinador texto DIR ARQUIVO [INFO]     prints the text form for ARQUIVO
//
// Exit status: 0 done, 1 the key store or a file failed, 64 bad arguments.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "basico/assinatura.h"
#include "basico/chaves_rsa.h"
#include "basico/cripto.h"
#include "basico/rsa.h"

namespace {

int Uso() {
  std::fprintf(stderr,
               "uso: assinador gera DIR [SEMENTE] | registro DIR [SAIDA] | assina DIR ENTRADA SAIDA [INFO]"
               " | texto DIR ARQUIVO [INFO]\n");
  return 64;
}

bool LeArquivo(const char* nome, std::vector<uint8_t>& v) {
  std::ifstream f(nome, std::ios::binary);
  if (!f) return false;
  v.assign(std::istreambuf_iterator<char>(f), {});
  return true;
}

bool GravaArquivo(const char* nome, const std::vector<uint8_t>& v) {
  std::ofstream f(nome, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
  return static_cast<bool>(f);
}

int Registro(const char* saida) {
  uint8_t armazenado[kTamRegistroChavePublica];
  if (CarregaChavePublica() != 0 || RegistroDaChaveCarregada(armazenado) != 0) return 1;
  char hexa[2 * kTamRegistroChavePublica + 1] = {};
  BytesParaHexa(hexa, armazenado, sizeof armazenado);
  if (saida == nullptr) {
    std::printf("%s\n", hexa);
    return 0;
  }
  return GravaArquivo(saida, std::vector<uint8_t>(hexa, hexa + 2 * kTamRegistroChavePublica)) ? 0 : 1;
}

int Assina(const char* entrada, const char* saida, const char* info) {
  std::vector<uint8_t> img;
  if (!LeArquivo(entrada, img) || img.size() < kInicioBuscaAssinatura) {
    std::fprintf(stderr, "assinador: %s ausente ou com menos de 1024 bytes\n", entrada);
    return 1;
  }
  if (CarregaChavePrivada() != 0 || AnexaBlocoAssinatura(img, info) != 0) return 1;
  return GravaArquivo(saida, img) ? 0 : 1;
}

int Texto(const char* arquivo, const char* info) {
  std::vector<uint8_t> img;
  if (!LeArquivo(arquivo, img) || CarregaChavePrivada() != 0) return 1;
  uint8_t digest[64], assinatura[kTamRsaAssinatura];
  SHA512(img.data(), img.size(), digest);
  if (RsaAssina(kHashBruto, digest, sizeof digest, assinatura, sizeof assinatura) != 0) return 1;
  char d64[TamanhoBase64(64)], s64[TamanhoBase64(kTamRsaAssinatura)];
  (void)CodificaBase64(d64, sizeof d64, digest, sizeof digest);
  (void)CodificaBase64(s64, sizeof s64, assinatura, sizeof assinatura);
  std::string texto;
  for (const char* p = info != nullptr ? info : ""; *p != '\0'; ++p) {
    if (*p == ';' || *p == '^') texto += '^';
    texto += *p;
  }
  std::printf("%d;0;%s;%s;%d;%s;\n", kFormatoTextoAssinatura, texto.c_str(), d64, kVersaoAssinatura, s64);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  umask(077);  // the key store holds the private key
  if (argc < 3) return Uso();
  const std::string cmd = argv[1];
  if (DefineDiretorioChaves(argv[2]) != 0) return Uso();
  RsaInicia();
  int r = 64;
  if (cmd == "gera") {
    r = GeraParChaves(argc > 3 ? argv[3] : nullptr, argc > 3 ? std::strlen(argv[3]) : 0) == 0 ? 0 : 1;
  } else if (cmd == "registro") {
    r = Registro(argc > 3 ? argv[3] : nullptr);
  } else if (cmd == "assina" && argc >= 5) {
    r = Assina(argv[3], argv[4], argc > 5 ? argv[5] : nullptr);
  } else if (cmd == "texto" && argc >= 4) {
    r = Texto(argv[3], argc > 4 ? argv[4] : nullptr);
  }
  RsaTermina();
  return r == 64 ? Uso() : r;
}
