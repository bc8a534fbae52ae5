#include "basico/cripto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/comum/hexa_util.h"

namespace {

// Test-side codecs, independent of the ones under test.
std::vector<uint8_t> Bytes(const std::string& hexa) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < hexa.size(); i += 2) {
    v.push_back(static_cast<uint8_t>(std::stoi(hexa.substr(i, 2), nullptr, 16)));
  }
  return v;
}


std::vector<uint8_t> Texto(const std::string& s) { return {s.begin(), s.end()}; }

const std::vector<uint8_t> kChaveDes = Bytes("0123456789ABCDEF");
// Three-key example of NIST SP 800-67.
const std::vector<uint8_t> kK1 = Bytes("0123456789ABCDEF");
const std::vector<uint8_t> kK2 = Bytes("23456789ABCDEF01");
const std::vector<uint8_t> kK3 = Bytes("456789ABCDEF0123");

}  // namespace

// ---- DES and 3DES -----------------------------------------------------------------

TEST(CriptoDes, ValorConhecidoIdaEVolta) {
  auto bloco = Texto("Now is t");
  uint8_t cifrado[8];
  CifraBlocoDes(kDesCifra, bloco.data(), kChaveDes.data(), cifrado);
  EXPECT_EQ(Hexa(cifrado, 8), "3FA40E8A984D4815");

  uint8_t claro[8];
  CifraBlocoDes(7, cifrado, kChaveDes.data(), claro);  // any non-zero direction deciphers
  EXPECT_EQ(std::string(claro, claro + 8), "Now is t");

  // In place, and with the parity bits of every key byte flipped: same block.
  auto sem_paridade = Bytes("0022446688AACCEE");
  CifraBlocoDes(kDesCifra, bloco.data(), sem_paridade.data(), bloco.data());
  EXPECT_EQ(Hexa(bloco), "3FA40E8A984D4815");
}

TEST(CriptoTripleDes, RegraDaCauda) {
  struct Caso {
    std::string claro;
    std::string cifrado;  // hex; empty = the buffer is left as it was
  };
  const Caso casos[] = {
      {"", ""},
      {"Now is ", ""},  // 7 bytes: nothing to do
      {"Now is t", "314F8327FA7A09A8"},
      // 12 bytes: bytes 0-7 enciphered, then bytes 4-11 of the result.
      {"Now is the t", "314F83272230D4198092FDBC"},
      {"Now is the time ", "314F8327FA7A09A84362760CC13BA7DA"},
      {"The qufck brown fox jump", "A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.claro);
    auto buf = Texto(c.claro);
    CifraTripleDes(buf.data(), buf.size(), kK1.data(), kK2.data(), kK3.data());
    EXPECT_EQ(Hexa(buf), c.cifrado.empty() ? Hexa(Texto(c.claro)) : c.cifrado);
    DecifraTripleDes(buf.data(), buf.size(), kK1.data(), kK2.data(), kK3.data());
    EXPECT_EQ(std::string(buf.begin(), buf.end()), c.claro);
  }
}

TEST(CriptoTripleDes, TresChavesIguaisSaoDesSimples) {
  auto buf = Texto("Now is t");
  const uint8_t* k = kChaveDes.data();
  CifraTripleDes(buf.data(), buf.size(), k, k, k);
  EXPECT_EQ(Hexa(buf), "3FA40E8A984D4815");
}

// ---- Digests ------------------------------------------------------------------------

namespace {

const std::string kMsg112 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
    "mnopqrsmnopqrstnopqrstu";

std::string Md5(const std::string& s) {
  ContextoMd5 ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, s.data(), s.size());
  uint8_t d[kTamMd5];
  MD5Final(d, &ctx);
  return Hexa(d, sizeof d);
}
std::string Sha512(const std::string& s) {
  uint8_t d[kTamSha512];
  SHA512(s.data(), s.size(), d);
  return Hexa(d, sizeof d);
}
std::string Sha256(const std::string& s) {
  uint8_t d[kTamSha256];
  SHA256(s.data(), s.size(), d);
  return Hexa(d, sizeof d);
}

}  // namespace

TEST(CriptoResumo, ValoresConhecidos) {
  EXPECT_EQ(Md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Md5(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Sha512("abc"),
            "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A"
            "2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F");
  EXPECT_EQ(Sha256("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(Sha256(kMsg112), "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1");
}

// Pieces that straddle the 64- and 128-byte blocks; a copied context forks the digest.
TEST(CriptoResumo, EmPedacosEContextoCopiado) {
  const size_t cortes[] = {0, 1, 63, 64, 65, 100, 112};
  ContextoMd5 md5;
  ContextoSha512 sha;
  MD5Init(&md5);
  SHA512Init(&sha);
  ContextoMd5 md5_metade{};
  for (size_t i = 0; i + 1 < std::size(cortes); ++i) {
    const char* p = kMsg112.data() + cortes[i];
    const size_t n = cortes[i + 1] - cortes[i];
    MD5Update(&md5, p, n);
    SHA512Update(&sha, p, n);
    if (cortes[i + 1] == 64) md5_metade = md5;
  }
  uint8_t d5[kTamMd5], d512[kTamSha512];
  MD5Final(d5, &md5);
  SHA512Final(&sha, d512);
  EXPECT_EQ(Hexa(d5, sizeof d5), "03DD8807A93175FB062DFB55DC7D359C");
  EXPECT_EQ(Hexa(d512, sizeof d512),
            "8E959B75DAE313DA8CF4F72814FC143F8F7779C6EB9F7FA17299AEADB6889018"
            "501D289E4900F7E4331B99DEC4B5433AC7D329EEB6DD26545E96E55B874BE909");

  MD5Final(d5, &md5_metade);
  EXPECT_EQ(Hexa(d5, sizeof d5), Md5(kMsg112.substr(0, 64)));
}

// ---- CRC-16 ---------------------------------------------------------------------------

TEST(CriptoCrc16, ValoresConhecidos) {
  struct Caso {
    std::string dados;
    uint16_t crc;
  };
  std::string todos;
  for (int i = 0; i < 256; ++i) todos += static_cast<char>(i);
  const Caso casos[] = {{"", 0}, {"123456789", 0x31C3}, {"A", 0x58E5}, {todos, 0x7E55}};
  for (const auto& c : casos) {
    EXPECT_EQ(CalculaCrc16(c.dados.data(), c.dados.size()), c.crc) << c.dados.size();
  }
}

// ---- Base64 ---------------------------------------------------------------------------

TEST(CriptoBase64, CodificaValoresConhecidos) {
  const std::pair<std::string, std::string> casos[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [claro, b64] : casos) {
    std::vector<char> txt(TamanhoBase64(claro.size()), 'x');
    EXPECT_EQ(CodificaBase64(txt.data(), txt.size(), claro.data(), claro.size()),
              static_cast<int>(b64.size()));
    EXPECT_STREQ(txt.data(), b64.c_str());

    uint8_t volta[8] = {};
    EXPECT_EQ(DecodificaBase64(volta, sizeof volta, b64), static_cast<int>(claro.size()));
    EXPECT_EQ(std::string(volta, volta + claro.size()), claro);
  }
}

TEST(CriptoBase64, IdaEVoltaDeTodosOsBytes) {
  std::vector<uint8_t> dados(256);
  for (int i = 0; i < 256; ++i) dados[i] = static_cast<uint8_t>(255 - i);
  for (size_t n : {1u, 2u, 3u, 64u, 255u, 256u}) {
    std::vector<char> txt(TamanhoBase64(n));
    ASSERT_EQ(CodificaBase64(txt.data(), txt.size(), dados.data(), n),
              static_cast<int>(txt.size() - 1));
    std::vector<uint8_t> volta(n);
    ASSERT_EQ(DecodificaBase64(volta.data(), volta.size(), txt.data()), static_cast<int>(n));
    EXPECT_EQ(volta, std::vector<uint8_t>(dados.begin(), dados.begin() + n));
  }
}

TEST(CriptoBase64, CodificaSemEspacoRecusa) {
  char txt[8];
  std::memset(txt, 'x', sizeof txt);
  EXPECT_EQ(CodificaBase64(txt, 8, "abcdef", 6), -1);  // needs 9 with the NUL
  EXPECT_STREQ(txt, "");
  EXPECT_EQ(CodificaBase64(txt, 0, "", 0), -1);
}

TEST(CriptoBase64, DecodificaRecusas) {
  const char* recusas[] = {
      "Zm9vY",         // 5 characters
      "Zm9",           // 3 characters
      "Zg=A",          // "=" in third place not followed by another
      "Z===",          // padding too long
      "====",
      "Zg==Zm8=",      // padding in the middle
      "Zm9=Zm9v",
      "Zm9v!A==",      // outside the alphabet
      "Zm9 ",          // space
      "Zm9\n",         // line break
      "-_8=",          // URL-safe alphabet is not ours
      "Zm9v\xC3\xA9==",
  };
  for (const char* r : recusas) {
    uint8_t dados[16];
    std::memset(dados, 0xAA, sizeof dados);
    EXPECT_EQ(DecodificaBase64(dados, sizeof dados, r), -1) << r;
    EXPECT_EQ(dados[0], 0xAA) << r;  // nothing written
  }
  uint8_t d[4];
  EXPECT_EQ(DecodificaBase64(d, sizeof d, static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(DecodificaBase64(d, sizeof d, ""), 0);
  // A NUL inside a length-delimited text is outside the alphabet.
  EXPECT_EQ(DecodificaBase64(d, sizeof d, std::string_view("Zm\0v", 4)), -1);
}

TEST(CriptoBase64, DecodificaRespeitaCapacidade) {
  uint8_t dados[8];
  std::memset(dados, 0xAA, sizeof dados);
  EXPECT_EQ(DecodificaBase64(dados, 5, "Zm9vYmFy"), -1);  // 6 bytes into 5
  EXPECT_EQ(dados[0], 0xAA);
  EXPECT_EQ(DecodificaBase64(dados, 6, "Zm9vYmFy"), 6);
  EXPECT_EQ(dados[6], 0xAA);
  // Padding counts: "Zm8=" is 2 bytes and fits in 2.
  EXPECT_EQ(DecodificaBase64(dados, 2, "Zm8="), 2);
  EXPECT_EQ(DecodificaBase64(dados, 1, "Zm8="), -1);
  EXPECT_EQ(DecodificaBase64(nullptr, 0, "Zg=="), -1);
}

// ---- Hex -------------------------------------------------------------------------------

TEST(CriptoHexa, ParaBytes) {
  struct Caso {
    std::string texto;
    size_t n;
    int resultado;
    std::string bytes;  // hex of what is written
  };
  const Caso casos[] = {
      {"0aFf", 2, 0, "0AFF"},
      {"zz", 1, 0, "00"},         // not a digit: 0
      {"1g", 1, 0, "10"},
      {"g1", 1, 0, "01"},
      {"ABC", 1, 0, "AB"},        // odd last character left over
      {"ABC", 2, -1, ""},         // fewer than 2n characters
      {"", 1, -1, ""},
      {"", 0, 0, ""},
      {"0123456789abcdefABCDEF", 11, 0, "0123456789ABCDEFABCDEF"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto + " n=" + std::to_string(c.n));
    std::vector<uint8_t> saida(16, 0xAA);
    EXPECT_EQ(HexaParaBytes(saida.data(), c.texto, c.n), c.resultado);
    EXPECT_EQ(Hexa(saida.data(), c.bytes.size() / 2), c.bytes);
    EXPECT_EQ(saida[c.bytes.size() / 2], 0xAA);  // nothing beyond
  }
}

TEST(CriptoHexa, ParaTextoMaiusculasSemTerminador) {
  const uint8_t dados[] = {0x00, 0x9F, 0xA0, 0xFF};
  char texto[10];
  std::memset(texto, '#', sizeof texto);
  BytesParaHexa(texto, dados, sizeof dados);
  EXPECT_EQ(std::string(texto, 10), "009FA0FF##");
}

// ---- Small routines ------------------------------------------------------------------------

TEST(CriptoRotinas, LeDecimalSinal) {
  const struct {
    std::string texto;
    size_t n;
    int valor;
  } casos[] = {
      {"-12", 3, -12}, {"123", 2, 12}, {"42", 5, 42}, {"-", 1, 0},
      {"", 3, 0},      {"1a", 2, 59},  // unchecked: 'a' adds 49
      {"2147483648", 10, static_cast<int>(0x80000000u)},  // wraps, no trap
  };
  for (const auto& c : casos) EXPECT_EQ(LeDecimalSinal(c.texto, c.n), c.valor) << c.texto;
}

TEST(CriptoRotinas, SomaPonderada) {
  const struct {
    std::vector<uint8_t> dados;
    int valor;
  } casos[] = {
      {{}, 0},
      {{7}, 21},
      {{1, 2}, 6 + 53 * 3},
      {{1, 2, 3}, 9 + 53 * 165 + 41 * 3},
      {{255, 255}, 765 + 53 * (765 & 0xFF)},  // history keeps the low byte only
      // All five weights: history 246, 242, 102, 159, 3 gives
      // 53*246 + 41*242 + 31*102 + 23*159 + 11*3.
      {{1, 0, 0, 0, 0, 0}, 29812},
      {{1, 0, 0, 0, 0, 0, 0}, 27831},  // the oldest value has left the history
  };
  for (const auto& c : casos) EXPECT_EQ(SomaPonderada(c.dados.data(), c.dados.size()), c.valor);
}

TEST(CriptoRotinas, EmbaralhaEDesembaralha) {
  std::vector<uint8_t> orig(256);
  for (int i = 0; i < 256; ++i) orig[i] = static_cast<uint8_t>(i);
  auto buf = orig;
  EmbaralhaTexto(buf.data(), buf.size());
  EXPECT_NE(buf, orig);
  // Chained: changing the first byte changes every byte after it.
  auto outro = orig;
  outro[0] ^= 1;
  EmbaralhaTexto(outro.data(), outro.size());
  size_t iguais = 0;
  for (size_t i = 0; i < buf.size(); ++i) iguais += buf[i] == outro[i];
  EXPECT_LT(iguais, 8u);
  DesembaralhaTexto(buf.data(), buf.size());
  EXPECT_EQ(buf, orig);
}

// ---- Private heap ---------------------------------------------------------------------------

TEST(CriptoHeapPrivado, ContagemDeUsos) {
  EXPECT_EQ(AlocaHeapPrivado(8), nullptr);  // no heap yet
  ASSERT_EQ(IniciaHeapPrivado(), 0);
  ASSERT_EQ(IniciaHeapPrivado(), 0);
  void* a = AlocaHeapPrivado(16);
  ASSERT_NE(a, nullptr);
  LiberaHeapPrivado();
  void* b = AlocaHeapPrivado(16);  // still alive after one release
  ASSERT_NE(b, nullptr);
  DesalocaHeapPrivado(b);
  LiberaHeapPrivado();  // destroys it, with block a still in it (ASan checks the free)
  EXPECT_EQ(AlocaHeapPrivado(8), nullptr);
  EXPECT_EQ(RealocaHeapPrivado(nullptr, 8), nullptr);

  // A release too many leaves the count at 0: one start makes it live again.
  LiberaHeapPrivado();
  ASSERT_EQ(IniciaHeapPrivado(), 0);
  EXPECT_NE(AlocaHeapPrivado(1), nullptr);
  LiberaHeapPrivado();
  EXPECT_EQ(AlocaHeapPrivado(1), nullptr);
}

TEST(CriptoHeapPrivado, BlocosZeradosERealocacao) {
  ASSERT_EQ(IniciaHeapPrivado(), 0);
  auto* p = static_cast<uint8_t*>(AlocaHeapPrivado(32));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
  std::memset(p, 0x5C, 32);

  p = static_cast<uint8_t*>(RealocaHeapPrivado(p, 100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], 0x5C) << i;
  for (int i = 32; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;  // growth zero-filled

  p = static_cast<uint8_t*>(RealocaHeapPrivado(p, 4));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[3], 0x5C);

  // A pointer that is not a block of the heap is refused, not freed.
  uint8_t local[4];
  EXPECT_EQ(RealocaHeapPrivado(local, 8), nullptr);
  DesalocaHeapPrivado(local);
  DesalocaHeapPrivado(nullptr);

  void* q = RealocaHeapPrivado(nullptr, 0);  // a zero-size block is still a block
  EXPECT_NE(q, nullptr);
  DesalocaHeapPrivado(q);
  DesalocaHeapPrivado(p);
  LiberaHeapPrivado();
}
