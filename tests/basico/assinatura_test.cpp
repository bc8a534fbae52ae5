// Signature checks of files and of the terminals' text form, with a key pair made in a
// temporary key store, and the key store itself.
#include "basico/assinatura.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basico/chaves_rsa.h"
#include "basico/cripto.h"
#include "basico/os2/perfil.h"
#include "basico/rsa.h"

namespace {

namespace fs = std::filesystem;

// One key pair serves the whole suite, in a directory named after the process id so that parallel
// runs do not meet. The tests share the key store, the public key record and the RSA context, so a
// test that changes one of them must put it back.
class Assinatura : public ::testing::Test {
 protected:
  // The order matters: the directory must be set before the pair is generated into it, and the
  // private key loaded before its public record can be taken. That record is then installed as the
  // one all checks use.
  static void SetUpTestSuite() {
    dir_ = new std::string(fs::temp_directory_path() / ("assinatura_teste_" + std::to_string(getpid())));
    RsaInicia();
    ASSERT_EQ(DefineDiretorioChaves(dir_->c_str()), 0);
    // 16 is the length of the seed text without its terminator.
    ASSERT_EQ(GeraParChaves("semente de teste", 16), 0);
    ASSERT_EQ(CarregaChavePrivada(), 0);
    ASSERT_EQ(RegistroDaChaveCarregada(registro_), 0);
    DefineRegistroChavePublica(registro_);
  }
  static void TearDownTestSuite() {
    RsaTermina();
    fs::remove_all(*dir_);
    delete dir_;
  }
  // The context may hold only a public key after the previous test, and decipherment and export
  // need the loaded pair.
  void SetUp() override { ASSERT_EQ(CarregaChavePrivada(), 0); }

  static std::vector<uint8_t> Conteudo(size_t n) {
    std::vector<uint8_t> v(n);
    // A fixed pattern, 3, 10, 17 and so on, which repeats only after 256 bytes: the same size
    // gives the same content on every run.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
  }
  // `img` signed: its block starts at the old size.
  // Signing needs the private key back: every check leaves only the record's public key in
  // the one RSA context of the process.
  static std::vector<uint8_t> Assinado(std::vector<uint8_t> img, const char* info = "modulo de teste") {
    EXPECT_EQ(CarregaChavePrivada(), 0);
    EXPECT_EQ(AnexaBlocoAssinatura(img, info), 0);
    return img;
  }
  static int Verifica(const std::vector<uint8_t>& img, InfoAssinatura* info = nullptr) {
    const std::string nome = *dir_ + "/arquivo.bin";
    // The stream is a temporary, destroyed at the end of this statement. That closes the file, so
    // all bytes are written before the check opens it.
    std::ofstream(nome, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
    const int r = VerificaAssinaturaArquivo(nome.c_str(), info);
    EXPECT_EQ(r, VerificaAssinaturaImagem(img, nullptr));  // both forms agree
    return r;
  }

  // Builds the text form: format, status, information, digest in Base64, version and signature in
  // Base64, each ended by ';'. `info` goes in as given, so the caller must already have escaped
  // ';' and '^'.
  static std::string TextoDe(const std::vector<uint8_t>& modulo, const std::string& info,
                             int status = 0, int tamDigest = 64, const char* formato = "257",
                             int versao = 256) {
    // One byte more than a SHA-512 digest, set to zero, so that `tamDigest` may be 65 without
    // reading past the array.
    uint8_t digest[65] = {}, assinatura[128];
    SHA512(modulo.data(), modulo.size(), digest);
    EXPECT_EQ(CarregaChavePrivada(), 0);
    // Signs the 64 true digest bytes whatever `tamDigest` says, so a wrong length shows only in
    // the digest field.
    EXPECT_EQ(RsaAssina(kHashBruto, digest, 64, assinatura, sizeof assinatura), 0);
    char d64[TamanhoBase64(65)], s64[TamanhoBase64(128)];
    CodificaBase64(d64, sizeof d64, digest, static_cast<size_t>(tamDigest));
    CodificaBase64(s64, sizeof s64, assinatura, sizeof assinatura);
    return std::string(formato) + ";" + std::to_string(status) + ";" + info + ";" + d64 + ";" +
           std::to_string(versao) + ";" + s64 + ";";
  }

  static std::string* dir_;
  static uint8_t registro_[kTamRegistroChavePublica];
};
std::string* Assinatura::dir_ = nullptr;
uint8_t Assinatura::registro_[kTamRegistroChavePublica];

TEST_F(Assinatura, ArquivoAssinadoEOsSeusDefeitos) {
  const std::vector<uint8_t> base = Conteudo(3000);
  const std::vector<uint8_t> bom = Assinado(base);
  InfoAssinatura info;
  info.pedido = 256;
  ASSERT_EQ(Verifica(bom, &info), kAssinaturaOk);
  EXPECT_EQ(info.versao, 256);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.info)), "modulo de teste");

  // Returns a copy with one bit changed at `pos`; `bom` itself stays good for the other cases.
  auto alterado = [&](size_t pos) {
    std::vector<uint8_t> v = bom;
    v[pos] ^= 0x01;
    return v;
  };
  std::vector<uint8_t> versao = bom;
  // The version is stored low byte first: 256 is 00 01, and a 1 in the first byte makes it 257.
  versao[base.size() + kPosVersaoAssinatura] = 1;  // 257
  // One byte short, so the block no longer fits whole in the file.
  const std::vector<uint8_t> semByteFinal(bom.begin(), bom.end() - 1);
  const std::vector<uint8_t> duasVezes = Assinado(bom);  // the first block no longer covers it
  struct Caso {
    const char* nome;
    std::vector<uint8_t> img;
    int status;
  };
  // A change within the first 1024 bytes keeps the block from being recognised at all, while a
  // change at 2000 leaves it found but failing. Contents of 3000 bytes put both positions before
  // the block.
  const Caso casos[] = {
      {"1023 bytes", Conteudo(1023), kAssinaturaSemBloco},
      {"sem bloco", base, kAssinaturaSemBloco},
      {"bloco no fim do arquivo", semByteFinal, kAssinaturaSemBloco},
      {"byte dos primeiros 1024", alterado(100), kAssinaturaSemBloco},
      {"byte depois de 1024", alterado(2000), kAssinaturaNaoConfere},
      {"byte da assinatura", alterado(base.size() + 200), kAssinaturaNaoConfere},
      {"byte da informacao", alterado(base.size() + 40), kAssinaturaNaoConfere},
      {"versao 257", versao, kAssinaturaVersao},
      {"dois blocos: vale o primeiro", duasVezes, kAssinaturaNaoConfere},
      {"vazio", {}, kAssinaturaArquivoVazio},
  };
  for (const Caso& c : casos) EXPECT_EQ(Verifica(c.img), c.status) << c.nome;
  // A missing file has a status of its own, apart from an empty one.
  EXPECT_EQ(VerificaAssinaturaArquivo((*dir_ + "/nao_existe").c_str(), nullptr), kAssinaturaSemArquivo);
}

TEST_F(Assinatura, RegistroDaChavePublicaConferido) {
  const std::vector<uint8_t> bom = Assinado(Conteudo(2048));
  uint8_t outro[kTamRegistroChavePublica];
  std::memcpy(outro, registro_, sizeof outro);
  // The fault is in the record, so the answer is an invalid key even though the file is good.
  outro[kPosModuloRegistro + 5] ^= 0x10;  // the digest no longer matches the modulus
  DefineRegistroChavePublica(outro);
  EXPECT_EQ(Verifica(bom), kAssinaturaChaveInvalida);
  // The embedded record is the project's key: sound, but not the key of this file.
  uint8_t aberto[kTamRegistroChavePublica];
  // Shows that the embedded record opens, so the mismatch below comes from the key and not from a
  // damaged record.
  EXPECT_TRUE(AbreRegistroChavePublica(kRegistroChavePublicaEmbutido, aberto));
  DefineRegistroChavePublica(kRegistroChavePublicaEmbutido);
  EXPECT_EQ(Verifica(bom), kAssinaturaNaoConfere);
  // Restores the record for the tests that follow; the checks above are EXPECTs, so a failure
  // there still reaches this line.
  DefineRegistroChavePublica(registro_);
  EXPECT_EQ(Verifica(bom), kAssinaturaOk);
}

TEST_F(Assinatura, FormaTexto) {
  const std::vector<uint8_t> modulo = Conteudo(500);
  // '^' escapes the next character: "^;" stands for ';' and "^^" for '^', which gives "pdv;v1^x".
  const std::string bom = TextoDe(modulo, "pdv^;v1^^x");
  char saida[65];
  // Filled with 'z' so that a missing terminator would show in the comparison.
  std::memset(saida, 'z', sizeof saida);
  EXPECT_EQ(VerificaAssinaturaTexto(bom.c_str(), nullptr, saida, sizeof saida), kAssinaturaOk);
  EXPECT_STREQ(saida, "pdv;v1^x");
  // Room for three characters and the terminator: the information is cut, and the check still
  // succeeds.
  char curta[4];
  EXPECT_EQ(VerificaAssinaturaTexto(bom.c_str(), nullptr, curta, sizeof curta), kAssinaturaOk);
  EXPECT_STREQ(curta, "pdv");

  std::string outraAssinatura = bom;
  // Exchanges one Base64 letter for another, so the field still decodes and the failure comes from
  // the signature itself.
  outraAssinatura[bom.size() - 10] = outraAssinatura[bom.size() - 10] == 'A' ? 'B' : 'A';
  struct Caso {
    const char* nome;
    std::string texto;
    int status;
  };
  // A nonzero status in the text is returned as it stands, here -155, although the signature is
  // good. Digests of 63 and 65 bytes make the text invalid, while another format or version number
  // gives the version status.
  const Caso casos[] = {
      {"status -155", TextoDe(modulo, "x", -155), -155},
      {"digest de 63 bytes", TextoDe(modulo, "x", 0, 63), kAssinaturaTextoInvalido},
      {"digest de 65 bytes", TextoDe(modulo, "x", 0, 65), kAssinaturaTextoInvalido},
      {"formato 258", TextoDe(modulo, "x", 0, 64, "258"), kAssinaturaVersao},
      {"versao 257", TextoDe(modulo, "x", 0, 64, "257", 257), kAssinaturaVersao},
      {"sem ';'", "257", kAssinaturaTextoInvalido},
      {"ultimo campo sem ';'", bom.substr(0, bom.size() - 1), kAssinaturaTextoInvalido},
      {"assinatura alterada", outraAssinatura, kAssinaturaNaoConfere},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(VerificaAssinaturaTextoSimples(c.texto.c_str(), nullptr), c.status) << c.nome;
  }
}

TEST_F(Assinatura, CopiaCampoTexto) {
  char fixo[8];
  const char* texto = "ab^;c;resto";
  // The result points at the ';' that ends the field, index 5, not past it; the escaped one at
  // index 3 does not end it.
  EXPECT_EQ(CopiaCampoTextoFixo(texto, fixo, sizeof fixo), texto + 5);
  // The fixed form pads with blanks up to all 8 bytes and writes no terminator, so it must not be
  // read as a C string.
  EXPECT_EQ(std::string(fixo, sizeof fixo), "ab;c    ");
  char saida[8];
  // Without a closing ';' the result is null, but the text has been copied all the same.
  EXPECT_EQ(CopiaCampoTexto("sem fim", saida, sizeof saida), nullptr);
  EXPECT_STREQ(saida, "sem fim");
}

TEST_F(Assinatura, DepositoDeChaves) {
  // The file and its directory are the owner's only.
  struct stat st {};
  ASSERT_EQ(stat(ArquivoChavesRsa(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((*dir_ + "/Chaves").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Round trip: what is loaded again signs what the record verifies.
  uint8_t m1[128], e1[3], m2[128], e2[3];
  ASSERT_EQ(ExportaChavePublica(m1, sizeof m1, e1, sizeof e1), 0);
  // Empties the context first, so the second export can only come from what the file holds.
  RsaLibera();
  ASSERT_EQ(CarregaChavePrivada(), 0);
  ASSERT_EQ(ExportaChavePublica(m2, sizeof m2, e2, sizeof e2), 0);
  EXPECT_EQ(0, std::memcmp(m1, m2, sizeof m1));
  // The exponent comes high byte first: 01 00 01 is 65536 + 1.
  EXPECT_EQ(e2[0] << 16 | e2[1] << 8 | e2[2], 65537);
  EXPECT_EQ(Verifica(Assinado(Conteudo(1500))), kAssinaturaOk);

  // A digest that does not match the numbers: refused.
  const std::string md5 = PerfilLeString(CaminhoResolvido(ArquivoChavesRsa()), "Md5", "Privada");
  ASSERT_TRUE(PerfilGravaString(CaminhoResolvido(ArquivoChavesRsa()), "Md5", "Privada", "AAAAAAAAAAAAAAAAAAAAAA=="));
  EXPECT_EQ(CarregaChavePrivada(), kChavesInvalidas);
  ASSERT_TRUE(PerfilGravaString(CaminhoResolvido(ArquivoChavesRsa()), "Md5", "Privada", md5.c_str()));
  EXPECT_EQ(CarregaChavePrivada(), 0);

  // An empty directory name changes nothing.
  const std::string antes = ArquivoChavesRsa();
  EXPECT_EQ(DefineDiretorioChaves(""), kChavesSemDiretorio);
  EXPECT_EQ(antes, ArquivoChavesRsa());
}

TEST_F(Assinatura, ChaveDeSessao) {
  // 24 bytes and their MD5, padded as block type 2 and enciphered with the public key.
  auto cifra = [](std::vector<uint8_t> claro) {
    // The filler must not be zero, because the first zero after the type byte ends the padding.
    std::vector<uint8_t> bloco(128, 0x5A);
    bloco[0] = 0;
    bloco[1] = 2;
    // For 40 bytes of data the separator falls at 128 - 40 - 1 = 87 and the data fills 88 to 127.
    bloco[128 - claro.size() - 1] = 0;
    std::copy(claro.begin(), claro.end(), bloco.end() - static_cast<long>(claro.size()));
    std::vector<uint8_t> c(128);
    EXPECT_EQ(RsaOperacaoPublica(bloco.data(), 128, c.data(), c.size()), 0);
    return c;
  };
  std::vector<uint8_t> chave(40);
  for (size_t i = 0; i < 24; ++i) chave[i] = static_cast<uint8_t>(0xA0 + i);
  ContextoMd5 c;
  MD5Init(&c);
  MD5Update(&c, chave.data(), 24);
  MD5Final(chave.data() + 24, &c);

  std::vector<uint8_t> bloco = cifra(chave);
  // Deciphers in place: the 40 bytes, key and digest, replace the start of the block, and their
  // count is the result.
  EXPECT_EQ(DecifraChaveSessao(bloco.data()), 40);
  EXPECT_EQ(std::vector<uint8_t>(bloco.begin(), bloco.begin() + 40), chave);

  std::vector<uint8_t> md5Errado = chave;
  // Byte 30 lies in the digest, which takes bytes 24 to 39, so the key itself is intact.
  md5Errado[30] ^= 1;
  std::vector<uint8_t> longo = chave;
  // 41 bytes: the digest still matches the key, and only the length is wrong.
  longo.push_back(0);
  for (const auto& claro : {md5Errado, longo}) {
    std::vector<uint8_t> b = cifra(claro);
    const std::vector<uint8_t> original = b;
    EXPECT_EQ(DecifraChaveSessao(b.data()), kChaveSessaoInvalida);
    // A refused block is left as it came, without any deciphered bytes in it.
    EXPECT_EQ(b, original);
  }
}

}  // namespace
