/*
 * Exercises the envelope code from both ends: messages are built byte by byte, wrapped or
 * scrambled by the send side, handed to the receive side, and compared with the original. Helper
 * buffers are allocated to the exact size, so an access beyond the message shows up under a memory
 * checker. Some tests only need the round trip; others rebuild the wire bytes step by step from
 * the lower-level CRC, scramble, permutation, key and DES calls, so a change made alike on both
 * sides is still noticed. The cipher values are shared by the whole process and replaced by
 * CarregaChaveEnvelope, so tests that configure them must restore the built-in ones before the
 * next test runs.
 */
#include "basico/envelope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "basico/cripto.h"
#include "tests/comum/hexa_util.h"
#include "tests/comum/raiz_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Test-side message builders (independent of the terminal manager's) ----------------

void PoeU16(Bytes& m, size_t pos, uint16_t v) {
  // Low byte first, whatever the host's byte order: 0x0200 at position 0 is stored as 00 02.
  m[pos] = static_cast<uint8_t>(v & 0xFF);
  m[pos + 1] = static_cast<uint8_t>(v >> 8);
}

// Copies the characters without a terminating NUL and without a bounds check, so the text must fit
// between pos and the end of m, and must not be longer than its field or it runs into the next
// one.
void PoeTexto(Bytes& m, size_t pos, const std::string& t) {
  std::memcpy(m.data() + pos, t.data(), t.size());
}

// Header below 0x400: terminal at 4, card-field offset at 18, company at 20, data length at
// 28, then the data.
Bytes Mensagem(uint16_t versao, uint8_t classe, uint8_t funcao, const Bytes& dados,
               const std::string& terminal = "00001234", const std::string& empresa = "EMPR0001") {
  // Zero filled, so header bytes that no line below sets stay 0. The length stored at 28 keeps
  // only 16 bits, so dados must stay under 65,536 bytes for it to be true.
  Bytes m(30 + dados.size(), 0);
  PoeU16(m, 0, versao);
  m[2] = classe;
  m[3] = funcao;
  PoeTexto(m, 4, terminal);
  PoeTexto(m, 12, "000");
  // 0xFFFF is -1 when read as a signed 16-bit offset, the same value the random generator below
  // uses for one of its two kinds of card offset.
  PoeU16(m, 18, 0xFFFF);
  PoeTexto(m, 20, empresa);
  PoeU16(m, 28, static_cast<uint16_t>(dados.size()));
  if (!dados.empty()) std::memcpy(m.data() + 30, dados.data(), dados.size());
  return m;
}

// Header of version 0x400: function code (16-bit) at 3, module at 5, company at 10,
// terminal at 18.
Bytes Mensagem0400(uint16_t versao, uint8_t classe, uint16_t funcao, const Bytes& dados,
                   const std::string& terminal = "00001234",
                   const std::string& empresa = "EMPR0001") {
  Bytes m(30 + dados.size(), 0);
  PoeU16(m, 0, versao);
  m[2] = classe;
  PoeU16(m, 3, funcao);
  PoeU16(m, 5, 51);
  PoeTexto(m, 10, empresa);
  PoeTexto(m, 18, terminal);
  if (!dados.empty()) std::memcpy(m.data() + 30, dados.data(), dados.size());
  return m;
}

// The same size and seed give the same bytes on each run, so a failing case can be repeated from
// its trace alone.
Bytes Corpo(size_t n, uint32_t semente) {
  std::mt19937 g(semente);
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>(g());
  return b;
}

// Takes the string's whole range, so embedded NULs are kept; a copy through a C string would stop
// at the first one.
Bytes Texto(const std::string& s) { return {s.begin(), s.end()}; }

// A heap buffer of exactly `capacidade` bytes holding `conteudo`, so that the sanitizer
// catches any access past it.
struct Buffer {
  // Owns the bytes. A vector could hold spare capacity past its size, which would hide a small
  // overrun.
  std::unique_ptr<uint8_t[]> p;
  size_t capacidade;
  Buffer(const Bytes& conteudo, size_t cap) : p(new uint8_t[cap]), capacidade(cap) {
    // Content longer than the capacity is cut, which the capacity test relies on when it asks for
    // one byte less than the message. Bytes past the content stay uninitialised, so a test must
    // not compare them before the code has written them.
    if (!conteudo.empty()) std::memcpy(p.get(), conteudo.data(), std::min(conteudo.size(), cap));
  }
  explicit Buffer(const Bytes& conteudo) : Buffer(conteudo, conteudo.size()) {}
  Bytes Ate(size_t n) const { return Bytes(p.get(), p.get() + n); }
};

// Envelopes `m` (capacity just enough) and returns the bytes written.
Bytes Envelopa(const Bytes& m, ModoResposta modo) {
  Buffer b(m, m.size() + kTamPrefixoEnvelope);
  const int n = AplicaModoEnvelope(b.p.get(), m.size(), b.capacidade, modo);
  EXPECT_GT(n, 0);
  return b.Ate(static_cast<size_t>(n));
}

// Same shape as Envelopa, but through the reply entry point, which chooses the envelope digit from
// the message as well as the mode. Asking for 0x82 here yields digit '1', while Envelopa writes
// the form it is told to.
Bytes Cifra(const Bytes& m, ModoResposta modo) {
  Buffer b(m, m.size() + kTamPrefixoEnvelope);
  const int n = CifraMensagemPdv(b.p.get(), m.size(), b.capacidade, modo);
  EXPECT_GT(n, 0);
  return b.Ate(static_cast<size_t>(n));
}

// tamanho is the raw return value: a length, or an error code such as kEnvelopeDanificado. msg is
// filled only when that value is positive, so an empty msg can mean a refusal.
struct Recebida {
  int tamanho;
  ModoResposta modo;
  Bytes msg;
};

// Receive side on an exact-size buffer.
Recebida Decifra(const Bytes& m) {
  Buffer b(m);
  // A value no test expects, so a receive call that forgot to set the mode would fail the
  // comparison instead of passing by luck.
  ModoResposta modo = -77;
  const int n = DecifraMensagemPdv(b.p.get(), m.size(), &modo);
  return {n, modo, n > 0 ? b.Ate(static_cast<size_t>(n)) : Bytes{}};
}

// Sizes on and next to multiples of 8 (blocks of mode '1') and 12 (groups of mode '2'), such as
// 23, 24, 25 and 35, 36, 37, since the tail handling changes there. 0 leaves a bare header, and
// 257 goes past one byte's range.
const size_t kCorpos[] = {0,  1,  7,  8,  9,  11, 12, 13, 15, 16, 17, 23, 24, 25, 31,  32, 33,
                          35, 36, 37, 39, 40, 41, 47, 48, 49, 57, 60, 61, 72, 73, 100, 257};

}  // namespace

// ---- Both sides -----------------------------------------------------------------------

TEST(Envelope, MensagemAbaixoDe30BytesPassaIntactaNosDoisSentidos) {
  // From n = 9 on, the text holds a complete prefix, yet it must still be returned as an ordinary
  // message: length is judged before content. The mode is left as the caller had it, hence the odd
  // starting value 0x1234.
  for (size_t n = 0; n < kTamMinimoEnvelope; ++n) {
    const std::string base = std::string("[Zelto-1]\x01\x02") + std::string(40, 'x');
    const Bytes m = Texto(base.substr(0, n));
    Buffer b(m);
    ModoResposta modo = 0x1234;
    EXPECT_EQ(DecifraMensagemPdv(b.p.get(), n, &modo), static_cast<int>(n));
    EXPECT_EQ(modo, 0x1234) << n;
    // The buffer has no spare byte, so even the modes that normally add a prefix must return n and
    // not the no-space error.
    for (ModoResposta cifra : {0, 1, 5, 0x80, 0x81, 0x82, 0x8001}) {
      EXPECT_EQ(CifraMensagemPdv(b.p.get(), n, b.capacidade, cifra), static_cast<int>(n));
    }
    EXPECT_EQ(b.Ate(n), m);
  }
}

// Every form the receive side knows, around the block sizes of both enciphered modes, in
// both header layouts: the plain message, its length and the form come back.
TEST(Envelope, IdaEVoltaEmTodosOsModos) {
  // One form: the mode given to the sender, the mode the receiver reports, and the growth in
  // bytes. 5 comes back as 1 because the scrambled bytes do not say which nonzero value asked for
  // them. The 13 bytes are 9 of prefix plus 4 of CRC pair.
  struct Forma {
    ModoResposta aplica;
    ModoResposta recebe;
    size_t acrescimo;
  };
  const Forma formas[] = {{0, 0, 0},        {1, 1, 0},        {5, 1, 0},
                          {0x80, 0x80, 13}, {0x81, 0x81, 13}, {0x82, 0x82, 13}};
  uint32_t semente = 1;
  for (bool cabecalho0400 : {false, true}) {
    for (size_t corpo : kCorpos) {
      const Bytes dados = Corpo(corpo, semente++);
      const Bytes m =
          cabecalho0400 ? Mensagem0400(0x400, 1, 0x30, dados) : Mensagem(0x200, 1, 0x30, dados);
      for (const Forma& f : formas) {
        SCOPED_TRACE("corpo " + std::to_string(corpo) + " modo " + std::to_string(f.aplica) +
                     (cabecalho0400 ? " v0400" : " v0200"));
        const Bytes env = Envelopa(m, f.aplica);
        // Must stop the test on failure, because the comparison below reads 30 bytes from offset
        // 13 and would run past a shorter result.
        ASSERT_EQ(env.size(), m.size() + f.acrescimo);
        if (f.aplica == 0x81 || f.aplica == 0x82) {
          // The header never travels as it is.
          EXPECT_NE(std::memcmp(env.data() + 13, m.data(), 30), 0);
        }
        const Recebida r = Decifra(env);
        ASSERT_EQ(r.tamanho, static_cast<int>(m.size()));
        EXPECT_EQ(r.modo, f.recebe);
        EXPECT_EQ(r.msg, m);
      }
    }
  }
}

// In the table, mode 0x80 gives '0'. The higher modes give '1', except that below version 0x400
// function 21, or fewer than 32 data bytes, brings them back to '0'; the 31 and 32 rows pin that
// edge.
TEST(Envelope, RespostaEscolheODigitoDoEnvelope) {
  struct Caso {
    uint16_t versao;
    uint8_t funcao;
    size_t tamDados;
    ModoResposta modo;
    char digito;
  };
  const Caso casos[] = {
      {0x200, 21, 40, 0x81, '0'},  // card query
      {0x200, 21, 40, 0x82, '0'},
      {0x200, 0x30, 31, 0x81, '0'},  // short data
      {0x200, 0x30, 31, 0x82, '0'},
      {0x200, 0x30, 32, 0x81, '1'},
      {0x200, 0x30, 32, 0x82, '1'},  // '2' is never written
      {0x300, 0x30, 100, 0x80, '0'},
      {0x300, 0x30, 100, 0x180, '1'},  // any higher value with the envelope bit
      {0x400, 21, 5, 0x82, '1'},       // 0x400: whatever its code and length
      {0x400, 0x30, 0, 0x81, '1'},
      {0x400, 21, 5, 0x80, '0'},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.versao) + "/" + std::to_string(c.funcao) + "/" +
                 std::to_string(c.tamDados) + "/" + std::to_string(c.modo));
    const Bytes dados = Corpo(c.tamDados, c.funcao);
    const Bytes m = c.versao >= 0x400 ? Mensagem0400(c.versao, 1, c.funcao, dados)
                                      : Mensagem(c.versao, 1, c.funcao, dados);
    const Bytes env = Cifra(m, c.modo);
    ASSERT_EQ(env.size(), m.size() + 13);
    EXPECT_EQ(std::string(env.begin(), env.begin() + 9), std::string("[Zelto-") + c.digito + "]");
    const Recebida r = Decifra(env);
    EXPECT_EQ(r.msg, m);
    // The receiver reports what the digit says, not what was asked of the sender: a reply sent
    // with 0x82 reads back as 0x81, or as 0x80 when the digit fell to '0'.
    EXPECT_EQ(r.modo, c.digito == '0' ? 0x80 : 0x81);
  }
}

TEST(Envelope, RespostaPlanaOuEmbaralhadaConformeOModo) {
  // The explicit length 9 keeps the final NUL, which the one-argument string constructor would
  // drop.
  const Bytes m = Mensagem(0x200, 2, 0x15, Texto(std::string("resposta\0", 9)));
  EXPECT_EQ(Cifra(m, 0), m);
  Bytes embaralhada = m;
  EmbaralhaBytes(embaralhada.data(), embaralhada.size());
  // Without this check, a scramble that changed nothing would let the loop below pass while
  // proving nothing.
  EXPECT_NE(embaralhada, m);
  // Nonzero values without the 0x80 bit give the same scrambled bytes and no prefix; 0x7F is the
  // last one before the envelope bit.
  for (ModoResposta modo : {1, 5, 0x40, 0x7F}) EXPECT_EQ(Cifra(m, modo), embaralhada) << modo;
}

// ---- Wire layout shared with the terminals --------------------------------------------

TEST(EnvelopeFormato, EnvelopeZeroLevaOParDeCrcEAMensagemAberta) {
  const Bytes m = Mensagem(0x200, 1, 0x30, Corpo(7, 9));  // 37 bytes: halves of 18 and 19
  const Bytes env = Envelopa(m, 0x80);
  EXPECT_EQ(std::string(env.begin(), env.begin() + 9), "[Zelto-0]");
  const uint16_t a = CalculaCrc16(m.data(), 18), b = CalculaCrc16(m.data() + 18, 19);
  // Each CRC travels low byte first, the first half's at 9 and 10, the second half's at 11 and 12.
  // With 37 bytes the halves differ in length, so a swapped pair or a split rounded up would be
  // seen.
  EXPECT_EQ(env[9] | env[10] << 8, a);
  EXPECT_EQ(env[11] | env[12] << 8, b);
  EXPECT_EQ(Bytes(env.begin() + 13, env.end()), m);
}

namespace {

// Block of an envelope as it was before encipherment: CRC pair + message.
Bytes BlocoClaro(const Bytes& m) {
  Bytes bloco(4 + m.size());
  // Rounds down, so an odd message gives its extra byte to the second half: 37 bytes split into 18
  // and 19. Sender and receiver must split alike or the pair never matches.
  const size_t h = m.size() / 2;
  const uint16_t a = CalculaCrc16(m.data(), h), b = CalculaCrc16(m.data() + h, m.size() - h);
  bloco[0] = static_cast<uint8_t>(a), bloco[1] = static_cast<uint8_t>(a >> 8);
  bloco[2] = static_cast<uint8_t>(b), bloco[3] = static_cast<uint8_t>(b >> 8);
  std::memcpy(bloco.data() + 4, m.data(), m.size());
  return bloco;
}

// Runs one 8-byte block into a new vector and leaves the input as it was, so expected values can
// be taken from a buffer that is still needed.
Bytes Des(int direcao, const uint8_t* entrada, const uint8_t* chave) {
  Bytes s(8);
  CifraBlocoDes(direcao, entrada, chave, s.data());
  return s;
}

}  // namespace

// The bytes a terminal on the built-in values exchanges for one message: any change to
// the values or the steps breaks every terminal that uses these forms.
TEST(EnvelopeFormato, BytesFixosDosValoresEmbutidos) {
  // The 17-byte body leaves a remainder in both enciphered modes: two blocks of 8 and one byte, or
  // one group of 12 and five bytes. The 47-byte message thus gives 60 bytes on the wire, tail step
  // included.
  const Bytes m = Mensagem(0x200, 1, 0x30, Texto("abcdefghijklmnopq"));
  const std::string esperado1 =
      "5B5A656C746F2D315D9A20C0518DC78E628E188E628FD08E668A6F8A568AB07556CF5ED25CB05C565D904C"
      "66B8FE0D61AE5B946277FFC0531D590EF5";
  const std::string esperado2 =
      "5B5A656C746F2D325D9A49C0518D858E628E7A8E628FC18E668A6F8A568AB07556CF5ED25CB05C565D904C"
      "66B85D6761EB5293627130AE53E8303FF5";
  const Bytes um = Envelopa(m, 0x81), dois = Envelopa(m, 0x82);
  EXPECT_EQ(Hexa(um.data(), um.size()), esperado1);
  EXPECT_EQ(Hexa(dois.data(), dois.size()), esperado2);
  Bytes e = m;
  EmbaralhaBytes(e.data(), e.size());
  EXPECT_EQ(Hexa(e.data(), e.size()),
            "DC02DF33DF33DF33DE30DF37DB37DB07DB0724079E0F830DE10DE10CC11DA01EA119A01AA115A016A111"
            "A012A10DA0");
}

TEST(EnvelopeFormato, ModoUmComCorpoCurtoSoEmbaralhaEPermuta) {
  // Seven bytes do not fill one DES block, so no encipherment takes place. The expected block is
  // the CRC pair and header (4 + 30 = 34 bytes) scrambled, then the body permuted by itself, with
  // no outer permutation over the whole.
  const Bytes m = Mensagem(0x200, 1, 0x30, Corpo(7, 3));
  Bytes esperado = BlocoClaro(m);
  EmbaralhaBytes(esperado.data(), 34);
  PermutaBytes(esperado.data() + 34, 7);
  const Bytes env = Envelopa(m, 0x81);
  EXPECT_EQ(Bytes(env.begin() + 9, env.end()), esperado);
}

TEST(EnvelopeFormato, ModoUmCifraOsBlocosNaOrdemDasJanelasECauda) {
  // Body of 49 bytes: six whole blocks and a tail of one byte.
  const Bytes m = Mensagem(0x200, 1, 0x30, Corpo(49, 4));
  const Bytes claro = BlocoClaro(m);
  uint8_t k[kTamChaveEnvelope];
  // The key is derived from the clear block, CRC pair included, so this must run before anything
  // is scrambled or permuted. Another message gives other input to the key.
  ASSERT_EQ(GeraChaveEnvelope(k, claro.data(), claro.size()), 0);
  Bytes corpo(claro.begin() + 34, claro.end());
  // The sender permutes the body before enciphering it, so the expected DES input is the permuted
  // body and not the original one.
  PermutaBytes(corpo.data(), corpo.size());

  const Bytes env = Envelopa(m, 0x81);
  Bytes bloco(env.begin() + 9, env.end());
  PermutaBytes(bloco.data(), bloco.size());  // undoes the outer permutation
  Bytes primeira = Bytes(claro.begin(), claro.begin() + 34);
  EmbaralhaBytes(primeira.data(), 34);
  EXPECT_EQ(Bytes(bloco.begin(), bloco.begin() + 34), primeira);

  // The tail: the last 8 bytes enciphered once more with the derived bytes 16-23.
  const size_t L = bloco.size();
  // The block is 83 bytes long, so its last 8 start at 75 and overlap the sixth block (74 to 81)
  // by seven bytes. This extra step was applied last and must be undone first; the result is
  // written back so that the sixth block can be compared below.
  const Bytes cauda = Des(kDesDecifra, bloco.data() + L - 8, k + 16);
  std::memcpy(bloco.data() + L - 8, cauda.data(), 8);
  EXPECT_EQ(bloco[L - 1], corpo[48]);

  // Blocks 1-5 enciphered with the windows 0, 4, 8, 12, 16; the sixth deciphered with
  // the refreshed key at 0.
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(Bytes(bloco.begin() + 34 + 8 * i, bloco.begin() + 42 + 8 * i),
              Des(kDesCifra, corpo.data() + 8 * i, k + 4 * i))
        << "bloco " << i + 1;
  // Changes k in place, so the checks on the tail and on the first five blocks, which need the
  // derived key, have to come before this call.
  RenovaChaveEnvelope(k);
  EXPECT_EQ(Bytes(bloco.begin() + 74, bloco.begin() + 82), Des(kDesDecifra, corpo.data() + 40, k));
}

TEST(EnvelopeFormato, ModoDoisQuartoGrupoUsaAChaveRenovada) {
  const Bytes m = Mensagem(0x400, 1, 0x30, Corpo(48, 5));  // four whole groups
  const Bytes claro = BlocoClaro(m);
  uint8_t k[kTamChaveEnvelope];
  ASSERT_EQ(GeraChaveEnvelope(k, claro.data(), claro.size()), 0);
  Bytes corpo(claro.begin() + 34, claro.end());
  PermutaBytes(corpo.data(), corpo.size());

  const Bytes env = Envelopa(m, 0x82);
  Bytes bloco(env.begin() + 9, env.end());
  PermutaBytes(bloco.data(), bloco.size());
  // Group 4 starts deciphering (directions alternate per group), windows 0, 4, 8 of the
  // refreshed key; undo its three steps in reverse.
  RenovaChaveEnvelope(k);
  // The fourth group starts at 34 + 3 * 12 = 70. Its three DES steps work on 8 bytes each at
  // offsets 0, 2 and 4, so together they cover 12 bytes and overlap. Undoing them in any order but
  // last to first would feed a step bytes that a later one had changed.
  uint8_t* g = bloco.data() + 34 + 36;
  CifraBlocoDes(kDesCifra, g + 4, k + 8, g + 4);
  CifraBlocoDes(kDesDecifra, g + 2, k + 4, g + 2);
  CifraBlocoDes(kDesCifra, g, k, g);
  EXPECT_EQ(Bytes(g, g + 12), Bytes(corpo.begin() + 36, corpo.end()));
}

TEST(EnvelopeFormato, PermutacaoTrocaPelosPassosEDesfazASiMesma) {
  // n = 10: m = 4, the stride is b[4] mod 7 + 1.
  Bytes b = {0, 1, 2, 3, 0, 5, 6, 7, 8, 9};  // stride 1: pairs (1,9) (2,8) (3,7)
  // With n = 10 the middle index is (10 - 1) / 2 = 4. b[4] is 0, so the stride is 0 mod 7 + 1 = 1
  // and the indices 1, 2 and 3 trade places with 9, 8 and 7.
  PermutaBytes(b.data(), b.size());
  EXPECT_EQ(b, (Bytes{0, 9, 8, 7, 0, 5, 6, 3, 2, 1}));
  // b[4] is now 9, so the stride is 9 mod 7 + 1 = 3. After index 1 the next would be 4, the middle
  // itself, and the walk ends.
  b = {0, 1, 2, 3, 9, 5, 6, 7, 8, 9};  // stride 3: pair (1,9) only
  PermutaBytes(b.data(), b.size());
  EXPECT_EQ(b, (Bytes{0, 9, 2, 3, 9, 5, 6, 7, 8, 1}));

  for (size_t n : {0u, 1u, 4u, 5u, 6u, 33u, 34u, 100u}) {
    Bytes b = Corpo(n, static_cast<uint32_t>(n) + 100);
    const Bytes original = b;
    Buffer exato(b);
    PermutaBytes(exato.p.get(), n);
    // Up to four bytes there is no index between the first and the middle, so nothing moves. In
    // longer buffers the middle byte must stay put: it sets the stride, and the second call has to
    // find the same one to undo the first.
    if (n <= 4) {
      EXPECT_EQ(exato.Ate(n), original);
    } else {
      EXPECT_EQ(exato.p[0], original[0]);
      EXPECT_EQ(exato.p[(n - 1) / 2], original[(n - 1) / 2]);
    }
    PermutaBytes(exato.p.get(), n);
    EXPECT_EQ(exato.Ate(n), original) << n;
  }
}

// ---- Damage ---------------------------------------------------------------------------

// Any one byte changed from the mode digit to the end is refused. For '0' the CRC pair
// catches it outright; for '1' and '2' a change garbles whole blocks, which the pair
// catches with odds of 1 in 65,536 or better: every case here is caught.
TEST(EnvelopeDanificado, UmByteMudadoEmQualquerPosicaoERecusado) {
  for (ModoResposta modo : {0x80, 0x81, 0x82}) {
    for (size_t corpo : {0u, 7u, 9u, 12u, 17u, 48u, 61u}) {
      const Bytes env = Envelopa(Mensagem(0x200, 1, 0x30, Corpo(corpo, 40 + corpo)), modo);
      // Position 7 is the digit and 8 the closing bracket. Flipping with 0x01 turns '0' into '1',
      // '1' into '0' and '2' into '3', so both a wrong known form and an unknown one are tried.
      for (size_t pos = 7; pos < env.size(); ++pos) {
        for (uint8_t x : {uint8_t{0x01}, uint8_t{0xFF}}) {
          Bytes mudado = env;
          mudado[pos] ^= x;
          const Recebida r = Decifra(mudado);
          EXPECT_EQ(r.tamanho, kEnvelopeDanificado)
              << "modo " << modo << " corpo " << corpo << " pos " << pos << " x " << int(x);
          // A refused envelope still sets the mode, to the scrambled form, so the caller has a
          // defined form for whatever it answers.
          EXPECT_EQ(r.modo, kModoEmbaralhado);
        }
      }
    }
  }
}

TEST(EnvelopeDanificado, PrefixoSemOQueAnunciaERecusadoSemLerAlem) {
  // 21 bytes after the 9-byte prefix make exactly 30, the least length at which a prefix is looked
  // at. An enciphered block needs 34 bytes for the CRC pair and header, so 21, 25 and 33 are all
  // too short.
  const std::string resto21(21, 'A');
  const std::string casos[] = {
      "[Zelto-1]" + resto21,                            // enciphered block of 21 bytes
      "[Zelto-1]" + resto21 + "BBBB",                   // 25
      "[Zelto-2]" + std::string(33, 'C'),               // 33: one short
      "[Zelto-9]" + resto21,                            // unknown digit
      "[Zelto-0" + std::string(22, 'D'),                // no "]" at all
      "[Zelto-0" + std::string(19, 'E') + "]\x01\x02",  // block shorter than the CRC pair
      "[Zelto-0" + std::string(18, 'E') + "]\x01\x02\x03",
  };
  for (const std::string& c : casos) {
    const Recebida r = Decifra(Texto(c));
    EXPECT_EQ(r.tamanho, kEnvelopeDanificado) << c;
    EXPECT_EQ(r.modo, kModoEmbaralhado) << c;
  }
}

TEST(EnvelopeDanificado, EnvelopeIntegroDeMensagemCurtaDevolveOTamanhoEModoUm) {
  const Bytes curta = Texto("mensagem curta!!!");  // 17 bytes: the envelope is 30
  // Built by hand because the reply side passes messages under 30 bytes through without a prefix.
  // 9 + 4 + 17 = 30 is just long enough to be opened, and the mode reported is then the scrambled
  // one, not 0x80.
  Bytes env = Texto("[Zelto-0]");
  const Bytes bloco = BlocoClaro(curta);
  env.insert(env.end(), bloco.begin(), bloco.end());
  ASSERT_EQ(env.size(), 30u);
  const Recebida r = Decifra(env);
  EXPECT_EQ(r.tamanho, 17);
  EXPECT_EQ(r.modo, kModoEmbaralhado);
  EXPECT_EQ(r.msg, curta);
}

// ---- Capacity -------------------------------------------------------------------------

TEST(EnvelopeCapacidade, NuncaEscreveAlemDaCapacidade) {
  const Bytes m = Mensagem(0x200, 1, 0x30, Corpo(40, 8));
  struct Caso {
    ModoResposta modo;
    size_t capacidade;
    int esperado;
  };
  // n is 70 here, so mode 0x81 needs 83 bytes and must refuse 82, while 0x8001 needs 81 and must
  // refuse 80. Plain and scrambled replies need no extra room.
  const size_t n = m.size();
  const Caso casos[] = {
      {0x81, n + 12, kEnvelopeSemEspaco},
      {0x81, n + 13, static_cast<int>(n + 13)},
      {0x80, n, kEnvelopeSemEspaco},
      {0x8001, n + 10, kEnvelopeSemEspaco},
      {0x8001, n + 11, static_cast<int>(n + 11)},
      {1, n, static_cast<int>(n)},
      {0, n, static_cast<int>(n)},
      {1, n - 1, kEnvelopeSemEspaco},
  };
  for (const Caso& c : casos) {
    Buffer b(m, c.capacidade);
    EXPECT_EQ(CifraMensagemPdv(b.p.get(), n, c.capacidade, c.modo), c.esperado)
        << c.modo << " " << c.capacidade;
    // A refusal must come before the first write, so the caller still holds the intact message.
    // The last case has room for 69 of the 70 bytes, hence the smaller of the two lengths.
    if (c.esperado < 0) {
      const size_t k = std::min(n, c.capacidade);
      EXPECT_EQ(b.Ate(k), Bytes(m.begin(), m.begin() + k));
    }
  }
  // The lower-level function has to check the capacity itself, as it is also called directly and
  // not only through CifraMensagemPdv.
  Buffer b(m, n + 12);
  EXPECT_EQ(AplicaModoEnvelope(b.p.get(), n, n + 12, 0x82), kEnvelopeSemEspaco);
  EXPECT_EQ(b.Ate(n), m);
}

// ---- Plain or scrambled ---------------------------------------------------------------

namespace {

char Alfanumerico(std::mt19937& g, bool espaco) {
  static const std::string kChars =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (espaco && g() % 8 == 0) return ' ';
  return kChars[g() % kChars.size()];
}

// Gives eight characters, the width of the terminal field: digits only for one form in six,
// letters and digits with some blanks for another, without blanks for the rest. On request, about
// one code in ten starts with '?'.
std::string Codigo(std::mt19937& g, bool interrogacao) {
  std::string c;
  const int forma = g() % 6;
  for (int i = 0; i < 8; ++i) {
    if (forma == 0)
      c += static_cast<char>('0' + g() % 10);  // numeric, the usual
    else
      c += Alfanumerico(g, forma == 1);
  }
  if (interrogacao && g() % 10 == 0) c[0] = '?';
  return c;
}

// Each branch yields exactly eight characters, the size of the company field; a longer text would
// overwrite the header bytes after it.
std::string Empresa(std::mt19937& g) {
  switch (g() % 6) {
    case 0: return "********";
    case 1: return "00000000";
    case 2: return "?" + Codigo(g, false).substr(1);
    case 3: {
      std::string ip = "&";  // the terminal's address in base 36
      for (int i = 0; i < 7; ++i) ip += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[g() % 36];
      return ip;
    }
    default: return Codigo(g, false);
  }
}

// A genuine plain message: any class and function code, plausible codes, a card-field
// offset, NUL-separated text fields.
Bytes MensagemPlanaAleatoria(std::mt19937& g) {
  static const uint16_t kVersoes[] = {0x200, 0x205, 0x300, 0x400, 0x401, 0x410};
  const uint16_t versao = kVersoes[g() % std::size(kVersoes)];
  Bytes dados;
  const int campos = g() % 6;
  // Up to five fields of 0 to 23 printable characters (0x20 to 0x7E), each closed by a NUL. With
  // no field at all the message is the bare 30-byte header, still long enough for the receiver to
  // examine.
  for (int i = 0; i < campos; ++i) {
    const int n = g() % 24;
    for (int j = 0; j < n; ++j) dados.push_back(static_cast<uint8_t>(0x20 + g() % 0x5F));
    dados.push_back(0);
  }
  const auto classe = static_cast<uint8_t>(g());
  Bytes m = versao >= 0x400 ? Mensagem0400(versao, classe, static_cast<uint16_t>(g()), dados,
                                           Codigo(g, true), Empresa(g))
                            : Mensagem(versao, classe, static_cast<uint8_t>(g()), dados,
                                       Codigo(g, true), Empresa(g));
  // About a third of the older headers get -1 and the others an offset from 0 to 299. The 0x400
  // layout has no such field here; instead, the bytes its builder leaves at zero are filled at
  // random, so detection cannot lean on them.
  if (versao < 0x400) {
    const int16_t cartao = g() % 3 == 0 ? -1 : static_cast<int16_t>(g() % 300);
    PoeU16(m, 18, static_cast<uint16_t>(cartao));
  } else {
    for (size_t i : {7u, 8u, 9u, 26u, 27u, 28u, 29u}) m[i] = static_cast<uint8_t>(g());
  }
  return m;
}

}  // namespace

// The receiver has to tell the two forms apart from the bytes alone, as neither carries a prefix.
// Each random message is therefore tried both as it is and scrambled, and the first wrong guess
// stops the test and prints the 30 header bytes.
TEST(EnvelopeDeteccao, MensagemPlanaNuncaELidaComoEmbaralhadaNemOContrario) {
  std::mt19937 g(20240611);
  for (int i = 0; i < 20000; ++i) {
    const Bytes m = MensagemPlanaAleatoria(g);
    const Recebida plana = Decifra(m);
    ASSERT_EQ(plana.tamanho, static_cast<int>(m.size())) << Hexa(m.data(), 30);
    ASSERT_EQ(plana.modo, kModoPlano) << Hexa(m.data(), 30);
    ASSERT_EQ(plana.msg, m);

    Bytes e = m;
    EmbaralhaBytes(e.data(), e.size());
    const Recebida volta = Decifra(e);
    ASSERT_EQ(volta.modo, kModoEmbaralhado) << Hexa(m.data(), 30);
    ASSERT_EQ(volta.msg, m);
  }
}

// ---- Extended reply form --------------------------------------------------------------

namespace {
// Each field gets its own NUL, the last one included, so "CripExt=" takes 9 bytes and not 8.
Bytes Campos(std::initializer_list<std::string> campos) {
  Bytes d;
  for (const std::string& c : campos) {
    d.insert(d.end(), c.begin(), c.end());
    d.push_back(0);
  }
  return d;
}
}  // namespace

TEST(EnvelopeCripExt, AberturaDeTerminalComCampoCripExt) {
  // The wanted field starts after 4 + 7 = 11 bytes with 25 still left, well above the 10 the walk
  // needs. In the case with "Emv12345" it starts at 9 with only 9 left, so it is not found.
  const Bytes comCampo = Campos({"Emv", "MAID:1", "CripExt=1", "HabDadosCartao"});
  struct Caso {
    const char* nome;
    Bytes msg;
    ModoResposta esperado;
  };
  const Caso casos[] = {
      {"abertura", Mensagem(0x200, 1, 1, comCampo), kModoCripExt},
      {"valor nao examinado", Mensagem(0x205, 1, 1, Campos({"CripExt=xyz"})), kModoCripExt},
      {"classe 2", Mensagem(0x200, 2, 1, comCampo), kModoPlano},
      {"funcao 2", Mensagem(0x200, 1, 2, comCampo), kModoPlano},
      {"versao 0x400", Mensagem0400(0x400, 1, 1, comCampo), kModoPlano},
      // The walk stops when fewer than 10 data bytes remain.
      {"campo nos ultimos 9 bytes", Mensagem(0x200, 1, 1, Campos({"Emv12345", "CripExt="})),
       kModoPlano},
      {"dados curtos", Mensagem(0x200, 1, 1, Campos({"CripExt="})), kModoPlano},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(Decifra(c.msg).modo, c.esperado) << c.nome;
  }
  // Also when the request came scrambled or in an envelope.
  const Bytes abertura = Mensagem(0x200, 1, 1, comCampo);
  // The extended form takes the place of the scrambled or enveloped mode the receiver would
  // otherwise report, so the field must be looked for after the message has been opened.
  Bytes e = abertura;
  EmbaralhaBytes(e.data(), e.size());
  EXPECT_EQ(Decifra(e).modo, kModoCripExt);
  EXPECT_EQ(Decifra(Envelopa(abertura, 0x81)).modo, kModoCripExt);
}

TEST(EnvelopeCripExt, TamanhoDeDadosMaiorQueOsBytesRecebidos) {
  // Only 16 data bytes are held. If the walk trusted the announced 65,535 it would go on past the
  // second field, and the exact-size buffer would expose the read.
  Bytes m = Mensagem(0x200, 1, 1, Campos({"Emv", "XXXXXXXXXXX"}));
  PoeU16(m, 28, 0xFFFF);  // announces far more than held: the walk stays inside
  const Recebida r = Decifra(m);
  EXPECT_EQ(r.tamanho, static_cast<int>(m.size()));
  EXPECT_EQ(r.modo, kModoPlano);
}

TEST(EnvelopeCripExt, RespostaLevaOPrefixoEmbaralhadoJunto) {
  const Bytes resposta = Mensagem(0x200, 1, 1, Campos({"resposta da abertura"}));
  const Bytes env = Cifra(resposta, kModoCripExt);
  ASSERT_EQ(env.size(), resposta.size() + 11);
  EXPECT_NE(std::string(env.begin(), env.begin() + 11), "[CripExt=2]");
  // The prefix goes on first and the scramble then covers both, so a receiver must unscramble from
  // byte 0 over the full length before it can see the prefix.
  Bytes claro = env;
  DesembaralhaBytes(claro.data(), claro.size());
  EXPECT_EQ(std::string(claro.begin(), claro.begin() + 11), "[CripExt=2]");
  EXPECT_EQ(Bytes(claro.begin() + 11, claro.end()), resposta);
}

// ---- Settings of the cipher values ----------------------------------------------------

namespace {

// The built-in values, written out: the terminals carry the same ones.
const char kIniEmbutido[] =
    "[EnvelopePdv]\r\n"
    "ChaveEnvelope=ZeltoEnvPdv#2004\r\n"
    "ValorInicialChave=7E3A91C5\r\n"
    "MascaraChave=6B\r\n"
    "ConstanteEmbaralhaA=5C\r\n"
    "ConstanteEmbaralhaB=80\r\n"
    "ModuloPermutacao=7\r\n";

// Puts the process-wide cipher values back after each test. The file must be removed before the
// reload, or the reload would pick up the configured values again and the other tests, which
// expect the built-in ones, would fail.
class EnvelopeChave : public ::testing::Test {
 protected:
  void TearDown() override {
    std::filesystem::remove(raiz_.raiz() + "/config/envelope.ini");
    EXPECT_EQ(CarregaChaveEnvelope(), kChaveEnvelopePadrao);
  }
  // Only writes the file; nothing changes until CarregaChaveEnvelope is called.
  void Ini(const std::string& texto) { raiz_.Escreve("config/envelope.ini", texto); }

  RaizTemporaria raiz_;
  // Six whole blocks in mode '1' and four groups in mode '2': the refreshed key (and so the
  // key text) takes part in both.
  const Bytes msg_ = Mensagem(0x200, 1, 0x30, Corpo(53, 77));
};

}  // namespace

TEST_F(EnvelopeChave, SemArquivoValemOsValoresEmbutidos) {
  // The results under the built-in values are taken first, before the file exists. Loading the
  // same values from the file must then change the return code and no byte.
  ASSERT_EQ(CarregaChaveEnvelope(), kChaveEnvelopePadrao);
  const Bytes um = Envelopa(msg_, 0x81), dois = Envelopa(msg_, 0x82);
  Bytes emb = msg_;
  EmbaralhaBytes(emb.data(), emb.size());

  Ini(kIniEmbutido);
  ASSERT_EQ(CarregaChaveEnvelope(), kChaveEnvelopeConfigurada);
  EXPECT_EQ(Envelopa(msg_, 0x81), um);
  EXPECT_EQ(Envelopa(msg_, 0x82), dois);
  Bytes emb2 = msg_;
  EmbaralhaBytes(emb2.data(), emb2.size());
  EXPECT_EQ(emb2, emb);
}

TEST_F(EnvelopeChave, ValorConfiguradoSubstituiOEmbutido) {
  const Bytes padrao = Envelopa(msg_, 0x81);
  const std::string linhas[] = {
      "ChaveEnvelope=OutraChave123456",
      "ChaveEnvelope=\"  chave branca  \"",  // quoted: the blanks count
      "ValorInicialChave=1",
      "MascaraChave=0",
      "ModuloPermutacao=13",
  };
  for (const std::string& l : linhas) {
    SCOPED_TRACE(l);
    // The file holds a single entry, so each round also shows that the values left out keep their
    // built-in setting. Both key texts, the quoted one with its blanks, are 16 characters long.
    Ini("[EnvelopePdv]\r\n" + l + "\r\n");
    ASSERT_EQ(CarregaChaveEnvelope(), kChaveEnvelopeConfigurada);
    const Bytes outro = Envelopa(msg_, 0x81);
    EXPECT_NE(outro, padrao);
    const Recebida r = Decifra(outro);
    EXPECT_EQ(r.msg, msg_);
    EXPECT_EQ(r.modo, 0x81);

    // A terminal still on the built-in values is not understood.
    std::filesystem::remove(raiz_.raiz() + "/config/envelope.ini");
    // Goes back to the built-in values with outro still in hand, so the message is opened with
    // other values than it was made with. It also leaves the next round a clean start.
    ASSERT_EQ(CarregaChaveEnvelope(), kChaveEnvelopePadrao);
    EXPECT_EQ(Decifra(outro).tamanho, kEnvelopeDanificado);
  }
}

TEST_F(EnvelopeChave, ConstantesDeEmbaralhamentoConfiguradas) {
  Ini("[EnvelopePdv]\r\nConstanteEmbaralhaA=C5\r\nConstanteEmbaralhaB=0\r\n");
  ASSERT_EQ(CarregaChaveEnvelope(), kChaveEnvelopeConfigurada);
  Bytes e = msg_;
  EmbaralhaBytes(e.data(), e.size());
  // msg_[0] is 0x00, the low byte of version 0x200, so with a second constant of 0 the first
  // scrambled byte is simply 0xC5.
  EXPECT_EQ(e[0], static_cast<uint8_t>(msg_[0] ^ 0xC5));
  const Recebida r = Decifra(e);
  EXPECT_EQ(r.modo, kModoEmbaralhado);
  EXPECT_EQ(r.msg, msg_);
  EXPECT_EQ(Decifra(msg_).modo, kModoPlano);
}

TEST_F(EnvelopeChave, ArquivoComValorMalFormadoOuParInseguroERecusadoPorInteiro) {
  const Bytes padrao = Envelopa(msg_, 0x81);
  struct Caso {
    std::string linhas;
    int esperado;
  };
  // The key text must have 16 characters (15 and 18 are refused), the mask at most two hex digits,
  // the initial value at most eight without 0x, and the modulus must lie in 1 to 255. The scramble
  // constants are judged as a pair: a second constant of 0 is refused with 5C but accepted with C5
  // in the test above.
  const Caso casos[] = {
      {"ChaveEnvelope=Curta0123456789\r\n", kChaveEnvelopeInvalida},  // 15
      {"ChaveEnvelope=Longa0123456789ABC\r\n", kChaveEnvelopeInvalida},
      {"ChaveEnvelope=OutraChave123456\r\nMascaraChave=G1\r\n", kChaveEnvelopeInvalida},
      {"MascaraChave=123\r\n", kChaveEnvelopeInvalida},
      {"ValorInicialChave=123456789\r\n", kChaveEnvelopeInvalida},
      {"ValorInicialChave=0x12\r\n", kChaveEnvelopeInvalida},
      {"ModuloPermutacao=0\r\n", kChaveEnvelopeInvalida},
      {"ModuloPermutacao=256\r\n", kChaveEnvelopeInvalida},
      {"ModuloPermutacao=7x\r\n", kChaveEnvelopeInvalida},
      // Pairs that would let a plain message read as scrambled.
      {"ConstanteEmbaralhaA=5C\r\nConstanteEmbaralhaB=0\r\n", kChaveEnvelopeInsegura},
      {"ConstanteEmbaralhaB=11\r\n", kChaveEnvelopeInsegura},
      {"ConstanteEmbaralhaA=DC\r\n", kChaveEnvelopeInsegura},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linhas);
    Ini("[EnvelopePdv]\r\n" + c.linhas);
    EXPECT_EQ(CarregaChaveEnvelope(), c.esperado);
    // One bad entry discards the good ones too: in the third case the key text is valid, yet the
    // envelope still equals the one made with the built-in values.
    EXPECT_EQ(Envelopa(msg_, 0x81), padrao);
    Bytes e = msg_;
    EmbaralhaBytes(e.data(), e.size());
    // The envelope alone does not name the constants, so the first byte is checked as well: (0x00
    // ^ 0x5C) + 0x80 = 0xDC. The cast is needed because the sum is an int and can exceed one byte.
    EXPECT_EQ(e[0], static_cast<uint8_t>((msg_[0] ^ 0x5C) + 0x80));
  }
}
