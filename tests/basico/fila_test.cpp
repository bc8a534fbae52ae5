/*
 * Exercises the queue calls, which carry messages between processes as datagrams on Unix sockets
 * under the root's tmp/mailslot. A name needs a read end before a writer can open it, so tests
 * create the reader first and then check what arrives byte by byte. The Fila tests work inside one
 * process, some using SocketBruto to see or forge single transport units; the FilaProcessos tests
 * start aux_fila_processo as the other end. Message contents are derived from a seed or from their
 * own header, so the expected bytes can be built again when a message is read.
 */
#include "basico/os2/fila.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <fstream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "basico/os2/caminho.h"
#include "tests/basico/fila_mensagens.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"

namespace {

using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Uses the steady clock, so a change of the system time cannot shorten or stretch a deadline.
long DesdeMs(Relogio::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Relogio::now() - t0).count());
}

// ---- message builders -------------------------------------------------------------

unsigned LeU16(const std::string& s, size_t pos) {
  // The casts keep bytes above 0x7F from turning negative: FF 01 reads as 0x01FF.
  return static_cast<unsigned char>(s[pos]) | (static_cast<unsigned char>(s[pos + 1]) << 8);
}

// Arbitrary bytes whose first word is never the continuation mark.
std::string Bytes(size_t n, uint32_t semente) {
  std::string s(n, '\0');
  // The added 1 keeps seed 0 from giving Proximo a zero state, which would stay zero for good.
  uint32_t x = semente * 2654435761u + 1u;
  for (char& c : s) c = static_cast<char>(Proximo(x) & 0xFF);
  // A capital letter chosen by the seed, so the first byte cannot be 0xFF; seed 27 gives B.
  if (n > 0) s[0] = static_cast<char>('A' + semente % 26);
  return s;
}

// A terminal request of `total` bytes (at least 32): the 30-byte header, then printable
// fields each ended by NUL. The reserved bytes 12-14 carry the terminal number in digits,
// which the module sends back as the first word of its reply.
std::string MensagemPdv(size_t total, unsigned terminal, uint32_t semente) {
  std::string m(30, '\0');
  PoeU16(m, 0, 0x200);
  m[2] = 0x01;  // transaction request
  m[3] = 0x10;  // card sale group
  char digitos[16];
  // Terminal 123 becomes 00000123: all eight digits go to offset 4 and the last three to offset
  // 12. Taking them at digitos + 5 is right only for numbers of at most eight digits.
  std::snprintf(digitos, sizeof digitos, "%08u", terminal);
  std::memcpy(&m[4], digitos, 8);
  std::memcpy(&m[12], digitos + 5, 3);
  PoeU16(m, 18, 0xFFFF);  // no card field
  std::memcpy(&m[20], "EMPRESA1", 8);
  // The header counts at most 65,535 data bytes; the queue does not look at it.
  PoeU16(m, 28, static_cast<unsigned>(std::min<size_t>(total - 30, 0xFFFF)));
  uint32_t x = semente + 77u;
  // Each field has up to 40 printable characters, and the inner test leaves a byte for the closing
  // NUL, so the message ends at exactly total. With total 32, one character and its NUL follow the
  // header.
  while (m.size() < total) {
    size_t campo = 1 + Proximo(x) % 40;
    for (size_t i = 0; i < campo && m.size() + 1 < total; ++i)
      m.push_back(static_cast<char>(0x20 + Proximo(x) % 95));
    m.push_back('\0');
  }
  return m;
}

// Checks a reply of the helper's echo module against the request it answers.
::testing::AssertionResult ConfereResposta(const std::string& pedido, const std::string& r,
                                           unsigned terminal) {
  // A reply is the terminal word, the first 28 bytes of the request, the data count at offset 30
  // and, from offset 32, items whose contents joined together must give the request's data.
  if (r.size() < 32) return ::testing::AssertionFailure() << "resposta curta: " << r.size();
  if (LeU16(r, 0) != terminal)
    return ::testing::AssertionFailure() << "palavra do terminal " << LeU16(r, 0);
  if (r.compare(2, 28, pedido, 0, 28) != 0)
    return ::testing::AssertionFailure() << "cabecalho diferente";
  std::string dados;
  size_t pos = 32;
  while (pos < r.size()) {
    size_t n, inicio;
    if (pos + 1 < r.size() && r[pos + 1] == 'X') {
      if (pos + 4 > r.size()) return ::testing::AssertionFailure() << "item longo cortado";
      n = LeU16(r, pos + 2);
      inicio = pos + 4;
    } else {
      n = static_cast<unsigned char>(r[pos]);
      inicio = pos + 1;
    }
    // Zero has to be refused before n - 1 is computed, as it would wrap, and the end is checked
    // before r[inicio] is read.
    if (n == 0 || inicio + n > r.size())
      return ::testing::AssertionFailure() << "item fora da mensagem em " << pos;
    if (r[inicio] != 'I') return ::testing::AssertionFailure() << "tag " << r[inicio];
    dados.append(r, inicio + 1, n - 1);
    pos = inicio + n;
  }
  if (LeU16(r, 30) != std::min<size_t>(r.size() - 32, 0xFFFF))
    return ::testing::AssertionFailure() << "tamanho dos dados no cabecalho";
  if (dados != pedido.substr(30))
    return ::testing::AssertionFailure()
           << "dados diferentes (" << dados.size() << " de " << pedido.size() - 30 << ")";
  return ::testing::AssertionSuccess();
}

uint32_t LeU32(const std::string& s, size_t pos) {
  uint32_t v = 0;
  // Goes from the highest byte down: each step shifts what is already there, so the byte at pos
  // ends in the low eight bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[pos + i]);
  return v;
}

// ---- queue helpers ----------------------------------------------------------------

std::string NomePedidos(unsigned modulo) { return "\\queues\\pdvwr." + NumeroBase36(modulo); }
std::string NomeRespostas(unsigned modulo) { return "\\queues\\pdvrd." + NumeroBase36(modulo); }

// Must give the same file as the library does: each backslash of the name becomes an underscore,
// so \queues\pdvwr.1f becomes Zelto_queues_pdvwr.1f.
std::string CaminhoSocket(const std::string& nome) {
  std::string arquivo = "Zelto" + nome;
  std::replace(arquivo.begin(), arquivo.end(), '\\', '_');
  return RaizZelto() + "/tmp/mailslot/" + arquivo;
}

// Read end of a queue, held for a scope. It is closed only if creation worked; a test that closes
// h itself sets rc to 1 so that the destructor does not close it again.
struct Leitor {
  HQUEUE h = 0;
  APIRET rc;
  explicit Leitor(const std::string& nome) : rc(DosCreateQueue(&h, QUE_FIFO, nome.c_str())) {}
  ~Leitor() {
    if (rc == 0) DosCloseQueue(h);
  }
};

// Write end held for a scope. A refused open is no failure here: rc keeps the answer for the test
// to check, and h counts only when rc is 0.
struct Escritor {
  HQUEUE h = 0;
  APIRET rc;
  explicit Escritor(const std::string& nome) {
    PID pid = 0;
    rc = DosOpenQueue(&pid, &h, nome.c_str());
  }
  ~Escritor() {
    if (rc == 0) DosCloseQueue(h);
  }
};

// Opens a queue as the services do: again every 200 ms, here for at most `prazoMs`.
APIRET AbreComEspera(const std::string& nome, HQUEUE& h, long prazoMs = 15000) {
  const auto t0 = Relogio::now();
  PID pid = 0;
  for (;;) {
    // The attempt comes before the deadline check, so the queue is tried at least once, even with
    // a limit of 0.
    if (DosOpenQueue(&pid, &h, nome.c_str()) == 0) return 0;
    if (DesdeMs(t0) > prazoMs) return 1;
    std::this_thread::sleep_for(milliseconds(200));
  }
}

// Writes in the services' order: block, give, copy, write, free.
APIRET Escreve(HQUEUE h, const std::string& m) {
  // The result 99 tells a failed allocation from the 1 that the queue calls return on failure.
  void* bloco = nullptr;
  if (DosAllocSharedMem(&bloco, nullptr, static_cast<ULONG>(m.size()),
                        PAG_COMMIT | OBJ_GIVEABLE | PAG_READ | PAG_WRITE) != 0)
    return 99;
  DosGiveSharedMem(bloco, 0, 0);
  if (!m.empty()) std::memcpy(bloco, m.data(), m.size());
  APIRET rc = DosWriteQueue(h, 0, static_cast<ULONG>(m.size()), bloco, 0);
  // Freed whatever the write returned. The reader may not have read yet, so the write must have
  // taken its own copy of the bytes by now.
  DosFreeMem(bloco);
  return rc;
}

// DosReadQueue waits without limit; a test waits at most `prazoMs` and then closes the
// queue, which ends the waiting read.
APIRET Le(HQUEUE h, std::string& msg, long prazoMs = 15000) {
  auto leitura = std::async(std::launch::async, [h] {
    REQUESTDATA req{};
    ULONG tam = 0;
    void* bloco = nullptr;
    BYTE prio = 0;
    APIRET rc = DosReadQueue(h, &req, &tam, &bloco, 0, DCWW_WAIT, &prio, 0);
    std::string s;
    // A failed read leaves bloco as it was, so there is nothing to copy or free.
    if (rc == 0) {
      s.assign(static_cast<const char*>(bloco), tam);
      DosFreeMem(bloco);
    }
    return std::make_pair(rc, s);
  });
  if (leitura.wait_for(milliseconds(prazoMs)) != std::future_status::ready) {
    ADD_FAILURE() << "nenhuma mensagem em " << prazoMs << " ms";
    // Without this close, get() below would wait for the blocked read for good.
    DosCloseQueue(h);
  }
  auto [rc, s] = leitura.get();
  msg = std::move(s);
  return rc;
}

// A raw datagram socket on a queue's socket file: a writer that breaks the rules, or a
// reader that shows the transport units as they travel.
class SocketBruto {
 public:
  SocketBruto() : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    // Limits of five seconds in both directions turn a lost unit into a failed check instead of a
    // hang.
    timeval t{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
  }
  ~SocketBruto() {
    if (fd_ >= 0) close(fd_);
  }
  // bind creates the socket file and fails if one is already there. Closing the descriptor does
  // not remove the file, which is how a test leaves a dead reader's socket behind.
  bool Liga(const std::string& caminho) {
    sockaddr_un a = Endereco(caminho);
    return bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  bool Conecta(const std::string& caminho) {
    sockaddr_un a = Endereco(caminho);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  // One call is one datagram; an empty string goes out as a unit of zero bytes.
  bool Envia(const std::string& u) {
    return send(fd_, u.data(), u.size(), 0) == static_cast<ssize_t>(u.size());
  }
  // One unit, or "?" after 5 s without one.
  std::string Recebe() {
    // Has to be larger than the units the tests expect, since a datagram socket throws away what
    // does not fit. An empty result is a real unit of zero bytes, not a failure.
    std::string b(70000, '\0');
    ssize_t n = recv(fd_, b.data(), b.size(), 0);
    if (n < 0) return "?";
    b.resize(static_cast<size_t>(n));
    return b;
  }

 private:
  static sockaddr_un Endereco(const std::string& caminho) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // Copying one byte less than the field keeps its last zero as terminator. The path has to fit,
    // or it would be cut and name another file.
    std::strncpy(a.sun_path, caminho.c_str(), sizeof a.sun_path - 1);
    return a;
  }
  int fd_;
};

// aux_fila_processo with these arguments, killed (by its pid) at the latest when the
// object goes.
class ProcessoAux : public ProcessoTeste {
 public:
  explicit ProcessoAux(const std::vector<std::string>& args) : ProcessoTeste(0) {
    std::vector<std::string> tudo = {std::string(ZELTO_AUX_DIR) + "/aux_fila_processo"};
    tudo.insert(tudo.end(), args.begin(), args.end());
    std::string erro;
    // ASSERT cannot be used in a constructor, so the failure is recorded and iniciado() tells a
    // test whether to go on.
    if (!Inicia(tudo, {}, erro)) ADD_FAILURE() << erro;
  }
  bool iniciado() const { return pid() > 0; }
};

// ---- one process --------------------------------------------------------------------

TEST(Fila, NumeroBase36) {
  // Digits run 0-9 then a-z, without padding: 125 = 3 * 36 + 17 gives 3h, and 46655, one less than
  // 36 * 36 * 36, is the largest number of three digits.
  const std::pair<unsigned, const char*> casos[] = {
      {0, "0"},   {1, "1"},    {9, "9"},    {10, "a"},   {35, "z"},     {36, "10"},
      {51, "1f"}, {125, "3h"}, {249, "6x"}, {901, "p1"}, {46655, "zzz"}};
  for (const auto& [n, texto] : casos) EXPECT_EQ(NumeroBase36(n), texto) << n;
}

TEST(Fila, CriacaoAberturaEFechamento) {
  RaizTemporaria t;
  const std::string nome = NomePedidos(51);
  {
    Escritor antes(nome);
    EXPECT_EQ(antes.rc, 1u);  // no reader yet
  }
  EXPECT_FALSE(FilaTemLeitor(nome.c_str()));
  auto leitor = std::make_unique<Leitor>(nome);
  ASSERT_EQ(leitor->rc, 0u);
  EXPECT_TRUE(FilaTemLeitor(nome.c_str()));

  // Spelled out instead of taken from CaminhoSocket, so the real file name is pinned here.
  const std::string sock = t.raiz() + "/tmp/mailslot/Zelto_queues_pdvwr.1f";
  struct stat st {};
  ASSERT_EQ(lstat(sock.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  ASSERT_EQ(stat((t.raiz() + "/tmp/mailslot").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(access((sock + ".lck").c_str(), F_OK), 0);

  Escritor escritor(nome);
  ASSERT_EQ(escritor.rc, 0u);
  Leitor segundo(nome);
  EXPECT_EQ(segundo.rc, 1u);  // one reader per name

  ASSERT_EQ(Escreve(escritor.h, "ab-1"), 0u);
  std::string m;
  ASSERT_EQ(Le(leitor->h, m), 0u);
  EXPECT_EQ(m, "ab-1");

  // Once the reader has closed, the queue is gone: old write ends fail, opening fails,
  // and the name can be created again.
  leitor.reset();
  EXPECT_FALSE(FilaTemLeitor(nome.c_str()));
  EXPECT_EQ(Escreve(escritor.h, "ab-2"), 1u);
  EXPECT_EQ(Escritor(nome).rc, 1u);
  Leitor novo(nome);
  ASSERT_EQ(novo.rc, 0u);
  EXPECT_TRUE(FilaTemLeitor(nome.c_str()));
  Escritor outro(nome);
  ASSERT_EQ(outro.rc, 0u);
  ASSERT_EQ(Escreve(outro.h, "ab-3"), 0u);
  ASSERT_EQ(Le(novo.h, m), 0u);
  EXPECT_EQ(m, "ab-3");
}

TEST(Fila, NomesRecusados) {
  RaizTemporaria t;
  // "\\.\mailslot\Zelto" has 18 characters; the joined name may have 67.
  const std::string limite = "\\" + std::string(48, 'q');
  // One backslash and 48 letters make 49, and 18 + 49 = 67 is exactly the limit; the extra q below
  // makes 68.
  Leitor cabe(limite);
  EXPECT_EQ(cabe.rc, 0u);
  EXPECT_EQ(Leitor(limite + "q").rc, 1u);
  EXPECT_EQ(Escritor(limite + "q").rc, 1u);
  // The name becomes part of a file path, so one with both .. and a slash must be refused.
  EXPECT_EQ(Leitor("\\queues\\..\\..\\x/y").rc, 1u);
  HQUEUE h = 0;
  PID pid = 0;
  EXPECT_EQ(DosCreateQueue(&h, QUE_FIFO, nullptr), 1u);
  EXPECT_EQ(DosOpenQueue(&pid, &h, nullptr), 1u);
}

TEST(Fila, SocketAbandonadoESubstituido) {
  RaizTemporaria t;
  const std::string nome = "\\queues\\zltrd.7";
  {
    Leitor primeiro(nome);  // makes the directory
    ASSERT_EQ(primeiro.rc, 0u);
  }
  {
    SocketBruto morto;  // a reader that died: its file stays, nobody listens
    ASSERT_TRUE(morto.Liga(CaminhoSocket(nome)));
  }
  ASSERT_EQ(access(CaminhoSocket(nome).c_str(), F_OK), 0);
  EXPECT_EQ(Escritor(nome).rc, 1u);
  // Creation has to get rid of the stale file first, as bind refuses a path that exists.
  Leitor leitor(nome);
  ASSERT_EQ(leitor.rc, 0u);
  Escritor escritor(nome);
  ASSERT_EQ(escritor.rc, 0u);
  ASSERT_EQ(Escreve(escritor.h, "vivo"), 0u);
  std::string m;
  ASSERT_EQ(Le(leitor.h, m), 0u);
  EXPECT_EQ(m, "vivo");
}

TEST(Fila, FecharAcordaLeituraEmEspera) {
  RaizTemporaria t;
  Leitor leitor("\\queues\\pdvwr.2");
  ASSERT_EQ(leitor.rc, 0u);
  // An address that is no queue block: if the failed read wrote to bloco, the comparison at the
  // end would show it.
  void* sentinela = &leitor;
  auto leitura = std::async(std::launch::async, [&] {
    REQUESTDATA req{};
    ULONG tam = 123;
    void* bloco = sentinela;
    BYTE prio = 0;
    APIRET rc = DosReadQueue(leitor.h, &req, &tam, &bloco, 0, DCWW_WAIT, &prio, 0);
    return std::make_tuple(rc, tam, bloco);
  });
  // A read that returned early would fail here; the 200 ms also give it time to be waiting when
  // the close comes.
  EXPECT_EQ(leitura.wait_for(milliseconds(200)), std::future_status::timeout);
  DosCloseQueue(leitor.h);
  ASSERT_EQ(leitura.wait_for(milliseconds(5000)), std::future_status::ready);
  auto [rc, tam, bloco] = leitura.get();
  EXPECT_EQ(rc, 1u);
  EXPECT_EQ(tam, 0u);
  EXPECT_EQ(bloco, sentinela);  // not written on failure
  leitor.rc = 1;                // already closed
}

TEST(Fila, MensagensDeQualquerTamanhoChegamIguais) {
  RaizTemporaria t;
  Leitor leitor("\\queues\\pdvrd.1f");
  ASSERT_EQ(leitor.rc, 0u);
  Escritor escritor("\\queues\\pdvrd.1f");
  ASSERT_EQ(escritor.rc, 0u);
  // Sizes around the points where a message needs another unit. A unit holds 16384 bytes and a
  // marked one gives 2 of them to the mark, so k units carry up to 2 + 16382 * k bytes: 16384,
  // 32766 and 49148 are the last sizes for one, two and three units.
  const size_t tamanhos[] = {2,     3,     100,   16383, 16384, 16385,  16386,
                             32765, 32766, 32767, 49148, 49149, 100000, kTamMaxMensagemQueue};
  // All written before any is read: the reader keeps them in order meanwhile.
  for (size_t i = 0; i < std::size(tamanhos); ++i)
    ASSERT_EQ(Escreve(escritor.h, Bytes(tamanhos[i], static_cast<uint32_t>(i))), 0u) << tamanhos[i];
  for (size_t i = 0; i < std::size(tamanhos); ++i) {
    std::string m;
    ASSERT_EQ(Le(leitor.h, m), 0u);
    EXPECT_TRUE(m == Bytes(tamanhos[i], static_cast<uint32_t>(i)))
        << "tamanho " << tamanhos[i] << ", lido " << m.size();
  }
}

TEST(Fila, UnidadesDeTransporte) {
  RaizTemporaria t;
  const std::string nome = "\\queues\\zltwr.b";
  {
    Leitor cria(nome);  // makes the directory
  }
  SocketBruto fio;  // stands as the reader, to see each unit
  // Works only because the reader above removed its socket file on closing; bind would refuse an
  // existing path.
  ASSERT_TRUE(fio.Liga(CaminhoSocket(nome)));
  Escritor escritor(nome);
  ASSERT_EQ(escritor.rc, 0u);

  const std::string marca("\xFF\xFF", 2);
  struct Caso {
    size_t tamanho;
    std::vector<std::pair<size_t, bool>> unidades;  // size, marked
  } casos[] = {
      {16384, {{16384, false}}},
      {16385, {{16384, true}, {3, false}}},
      {32766, {{16384, true}, {16384, false}}},
      {32767, {{16384, true}, {16384, true}, {3, false}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tamanho);
    const std::string m = Bytes(c.tamanho, static_cast<uint32_t>(c.tamanho));
    ASSERT_EQ(Escreve(escritor.h, m), 0u);
    // Starts at 2 because the message's own first word travels in the last piece, the others
    // having the mark in its place. For 16385 bytes, the first unit is FF FF and bytes 2 to 16383;
    // the second is bytes 0 and 1, then byte 16384.
    size_t pos = 2;
    for (const auto& [tam, marcada] : c.unidades) {
      std::string u = fio.Recebe();
      ASSERT_EQ(u.size(), tam);
      // A message that fits one unit travels as it is, so pos plays no part.
      if (c.unidades.size() == 1) {
        EXPECT_TRUE(u == m);
        continue;
      }
      EXPECT_EQ(u.substr(0, 2), marcada ? marca : m.substr(0, 2));
      EXPECT_TRUE(u.substr(2) == m.substr(pos, tam - 2));
      pos += tam - 2;
    }
    if (c.unidades.size() > 1) {
      EXPECT_EQ(pos, m.size());
    }
  }
}

TEST(Fila, MensagemCurtaComMarcaSeJuntaComAProxima) {
  RaizTemporaria t;
  Leitor leitor("\\queues\\pdvwr.3");
  ASSERT_EQ(leitor.rc, 0u);
  Escritor escritor("\\queues\\pdvwr.3");
  ASSERT_EQ(escritor.rc, 0u);
  // The reader cannot tell this from the first piece of a long message, so it goes on to an
  // unmarked unit: the mark is dropped, XY from the next message takes its place, and rest goes at
  // the end. A message of its own must therefore not begin with FF FF.
  ASSERT_EQ(Escreve(escritor.h, std::string("\xFF\xFF", 2) + "abcdefgh"), 0u);
  ASSERT_EQ(Escreve(escritor.h, "XYrest"), 0u);
  ASSERT_EQ(Escreve(escritor.h, "depois"), 0u);
  std::string m;
  ASSERT_EQ(Le(leitor.h, m), 0u);
  EXPECT_EQ(m, "XYabcdefghrest");
  ASSERT_EQ(Le(leitor.h, m), 0u);
  EXPECT_EQ(m, "depois");
}

TEST(Fila, EntradaRuimDeUmEscritorNaoEstragaAFila) {
  RaizTemporaria t;
  const std::string nome = "\\queues\\pdvwr.4";
  Leitor leitor(nome);
  ASSERT_EQ(leitor.rc, 0u);
  Escritor escritor(nome);
  ASSERT_EQ(escritor.rc, 0u);
  SocketBruto ruim;
  ASSERT_TRUE(ruim.Conecta(CaminhoSocket(nome)));

  // A full marked unit, 2 + 16382 bytes. The content of 64 of them is 1,048,448 bytes, just under
  // 1 MiB (1,048,576); that of 65 is 1,064,830.
  const std::string marcada = std::string("\xFF\xFF", 2) + Bytes(16382, 9);
  // Begins with a letter, so it is unmarked and ends the message: the limit is passed only at this
  // last step.
  const std::string ultimaCheia = Bytes(16384, 10);
  struct Caso {
    const char* oque;
    std::vector<std::string> unidades;
  } casos[] = {
      {"unidades de 0 e 1 byte", {"", "x"}},
      {"unidade maior que o maximo", {Bytes(20000, 3)}},
      // 65 marked pieces already pass 1 MiB; the last piece ends the skipped message.
      {"juntada acima de 1 MiB",
       [&] {
         std::vector<std::string> v(65, marcada);
         v.push_back("ZZz");
         return v;
       }()},
      // 64 marked pieces stay below; the last piece brings it over.
      {"ultima peca passa de 1 MiB",
       [&] {
         std::vector<std::string> v(64, marcada);
         v.push_back(ultimaCheia);
         return v;
       }()},
  };
  uint32_t seq = 100;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.oque);
    for (const std::string& u : c.unidades) ASSERT_TRUE(ruim.Envia(u));
    // The seed changes each time, so a leftover of an earlier case cannot pass for this message.
    // Its 40000 bytes take three units.
    const std::string boa = Bytes(40000, ++seq);  // a pieced message right behind
    ASSERT_EQ(Escreve(escritor.h, boa), 0u);
    std::string m;
    ASSERT_EQ(Le(leitor.h, m), 0u);
    EXPECT_TRUE(m == boa) << "lido " << m.size() << " bytes";
  }
  // The limit itself still passes.
  const std::string maxima = Bytes(kTamMaxMensagemQueue, 7);
  ASSERT_EQ(Escreve(escritor.h, maxima), 0u);
  std::string m;
  ASSERT_EQ(Le(leitor.h, m), 0u);
  EXPECT_TRUE(m == maxima);
}

TEST(Fila, EscritaRecusaOQueNaoEMensagem) {
  RaizTemporaria t;
  Leitor leitor("\\queues\\pdvwr.5");
  ASSERT_EQ(leitor.rc, 0u);
  Escritor escritor("\\queues\\pdvwr.5");
  ASSERT_EQ(escritor.rc, 0u);
  const std::string grande(kTamMaxMensagemQueue + 1, 'g');
  // Sizes 0 and 1 are refused: a message needs at least its first word, where the mark would be.
  EXPECT_EQ(DosWriteQueue(escritor.h, 0, 0, "", 0), 1u);
  EXPECT_EQ(DosWriteQueue(escritor.h, 0, 1, "x", 0), 1u);
  EXPECT_EQ(DosWriteQueue(escritor.h, 0, static_cast<ULONG>(grande.size()), grande.data(), 0), 1u);
  EXPECT_EQ(DosWriteQueue(escritor.h, 0, 10, nullptr, 0), 1u);
  EXPECT_EQ(DosWriteQueue(leitor.h, 0, 2, "ab", 0), 1u);  // a read end
  EXPECT_EQ(DosWriteQueue(0xFFFFFFF0u, 0, 2, "ab", 0), 1u);
  ULONG tam = 5;
  void* bloco = nullptr;
  // The opposite misuse, reading from a write end, must fail even with DCWW_WAIT instead of
  // waiting, and set the size to 0.
  EXPECT_EQ(DosReadQueue(escritor.h, nullptr, &tam, &bloco, 0, DCWW_WAIT, nullptr, 0), 1u);
  EXPECT_EQ(tam, 0u);
  // Nothing of the refused writes reached the reader.
  ASSERT_EQ(Escreve(escritor.h, "ok"), 0u);
  std::string m;
  ASSERT_EQ(Le(leitor.h, m), 0u);
  EXPECT_EQ(m, "ok");
}

struct Liberado {
  size_t tamanho = 0;
  bool zerado = false;
  int vezes = 0;
};
// Global because the hook is a plain function and can carry no state of its own.
Liberado gLiberado;

void ObservaLiberacao(const void* bloco, size_t tamanho) {
  const auto* p = static_cast<const unsigned char*>(bloco);
  gLiberado.tamanho = tamanho;
  // The block is examined inside the hook call; once DosFreeMem has returned, its memory may no
  // longer be touched.
  gLiberado.zerado = std::all_of(p, p + tamanho, [](unsigned char c) { return c == 0; });
  ++gLiberado.vezes;
}

// Scope of the hook: starts from a zeroed record and takes the hook out again even when an ASSERT
// leaves the test early.
struct GanchoLiberacao {
  GanchoLiberacao() {
    gLiberado = {};
    DefineGanchoDosFreeMem(ObservaLiberacao);
  }
  ~GanchoLiberacao() { DefineGanchoDosFreeMem(nullptr); }
};

TEST(Fila, DosFreeMemZeraOBlocoInteiro) {
  RaizTemporaria t;
  {
    GanchoLiberacao g;
    void* bloco = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&bloco, nullptr, 100, PAG_COMMIT), 0u);
    EXPECT_EQ(DosGiveSharedMem(bloco, 1234, 0), 0u);
    // Filled with non-zero bytes, so the zeros the hook sees must come from DosFreeMem.
    std::memset(bloco, 0xAB, 100);
    EXPECT_EQ(DosFreeMem(bloco), 0u);
    EXPECT_EQ(gLiberado.vezes, 1);
    EXPECT_GE(gLiberado.tamanho, 100u);
    EXPECT_TRUE(gLiberado.zerado);
    // Null is refused with 1 and does not reach the hook, so the count stays at 1.
    EXPECT_EQ(DosFreeMem(nullptr), 1u);
    EXPECT_EQ(gLiberado.vezes, 1);
  }
  // The block of a read holds more than the message; all of it is cleared.
  Leitor leitor("\\queues\\pdvwr.6");
  ASSERT_EQ(leitor.rc, 0u);
  Escritor escritor("\\queues\\pdvwr.6");
  ASSERT_EQ(escritor.rc, 0u);
  for (size_t tam : {size_t{10}, size_t{100000}}) {
    ASSERT_EQ(DosWriteQueue(escritor.h, 0, static_cast<ULONG>(tam), Bytes(tam, 1).data(), 0), 0u);
    REQUESTDATA req{};
    ULONG lido = 0;
    void* bloco = nullptr;
    ASSERT_EQ(DosReadQueue(leitor.h, &req, &lido, &bloco, 0, DCWW_WAIT, nullptr, 0), 0u);
    ASSERT_EQ(lido, tam);
    // Installed after the read, so blocks freed during the write or the read are not counted.
    GanchoLiberacao g;
    EXPECT_EQ(DosFreeMem(bloco), 0u);
    EXPECT_EQ(gLiberado.vezes, 1);
    // Even a 10-byte message comes in a block larger than a whole unit; for 100000 bytes the
    // message size decides.
    EXPECT_GE(gLiberado.tamanho, std::max(tam, kTamUnidadeQueue + 1));
    EXPECT_TRUE(gLiberado.zerado);
  }
}

// Checks the messages of several writers read from one queue: each intact, and each
// writer's messages in its own order.
void ConfereEscritores(HQUEUE leitor,
                       const std::map<uint32_t, std::pair<uint32_t, size_t>>& esperado) {
  // Next sequence expected of each writer; operator[] starts a writer not seen before at 0.
  std::map<uint32_t, uint32_t> proximo;
  size_t total = 0;
  for (const auto& [escritor, qt] : esperado) total += qt.first;
  // Reads exactly the expected number, so a lost message shows as Le running out of time.
  for (size_t i = 0; i < total; ++i) {
    std::string m;
    ASSERT_EQ(Le(leitor, m), 0u);
    ASSERT_GE(m.size(), 14u);
    const uint32_t escritor = LeU32(m, 2), seq = LeU32(m, 6);
    auto it = esperado.find(escritor);
    ASSERT_NE(it, esperado.end()) << "escritor " << escritor;
    ASSERT_EQ(m.size(), it->second.second);
    EXPECT_TRUE(m == MensagemEscritor(escritor, seq, m.size()))
        << "mensagem misturada do escritor " << escritor << " seq " << seq;
    EXPECT_EQ(seq, proximo[escritor]++) << "escritor " << escritor;
  }
}

TEST(Fila, EscritoresConcorrentesNaoMisturamPedacos) {
  RaizTemporaria t;
  const std::string nome = "\\queues\\pdvrd.7";
  Leitor leitor(nome);
  ASSERT_EQ(leitor.rc, 0u);
  Escritor compartilhado(nome);  // two threads on one handle, two on their own
  ASSERT_EQ(compartilhado.rc, 0u);
  constexpr uint32_t kPorEscritor = 15;
  constexpr size_t kTam = 40000;
  // Counted here and checked after the join, since a fatal assertion on another thread would leave
  // only that thread's function, not the test.
  std::atomic<int> falhas{0};
  std::vector<std::thread> threads;
  for (uint32_t w = 1; w <= 4; ++w) {
    threads.emplace_back([&, w] {
      std::unique_ptr<Escritor> proprio;
      HQUEUE h = compartilhado.h;
      if (w > 2) {
        proprio = std::make_unique<Escritor>(nome);
        h = proprio->h;
      }
      for (uint32_t s = 0; s < kPorEscritor; ++s)
        if (Escreve(h, MensagemEscritor(w, s, kTam)) != 0) ++falhas;
    });
  }
  // All writing ends before the first read, so the read end has to take in 4 * 15 = 60 messages of
  // three units each meanwhile.
  for (auto& th : threads) th.join();
  EXPECT_EQ(falhas.load(), 0);
  ConfereEscritores(leitor.h, {{1, {kPorEscritor, kTam}},
                               {2, {kPorEscritor, kTam}},
                               {3, {kPorEscritor, kTam}},
                               {4, {kPorEscritor, kTam}}});
}

// ---- separate processes --------------------------------------------------------------

TEST(FilaProcessos, PedidosERespostasEntreProcessos) {
  RaizTemporaria t;
  constexpr unsigned kModulo = 51;
  Leitor respostas(NomeRespostas(kModulo));  // the terminal manager's side
  ASSERT_EQ(respostas.rc, 0u);
  EXPECT_EQ(Escritor(NomePedidos(kModulo)).rc, 1u);  // module not started yet

  ProcessoAux modulo({"eco", std::to_string(kModulo), "0"});
  ASSERT_TRUE(modulo.iniciado());
  HQUEUE pedidos = 0;
  ASSERT_EQ(AbreComEspera(NomePedidos(kModulo), pedidos), 0u);

  // Each name has one reader, whichever process asks.
  EXPECT_EQ(Leitor(NomePedidos(kModulo)).rc, 1u);
  // With cria the exit code is the answer: 1 while this test holds the name, 0 further down once
  // it is free.
  ProcessoAux outro({"cria", NomeRespostas(kModulo), "0"});
  EXPECT_EQ(outro.EsperaFim(20000), 1);

  // A reply is longer than its request (a 32-byte header against 30, plus a length and a tag for
  // each item), so sizes just under a unit boundary test the two directions differently.
  const size_t tamanhos[] = {32, 16382, 16384, 16385, 32764, 32766, 100000};
  for (size_t tam : tamanhos) {
    SCOPED_TRACE(tam);
    const std::string pedido = MensagemPdv(tam, 123, static_cast<uint32_t>(tam));
    ASSERT_EQ(pedido.size(), tam);
    ASSERT_EQ(Escreve(pedidos, pedido), 0u);
    std::string resposta;
    ASSERT_EQ(Le(respostas.h, resposta), 0u);
    EXPECT_TRUE(ConfereResposta(pedido, resposta, 123));
  }
  DosCloseQueue(pedidos);

  // With the terminal manager's queue closed, another process may create it.
  DosCloseQueue(respostas.h);
  respostas.rc = 1;
  ProcessoAux depois({"cria", NomeRespostas(kModulo), "0"});
  EXPECT_EQ(depois.EsperaFim(20000), 0);
}

TEST(FilaProcessos, LeitorMortoELeitorReiniciado) {
  RaizTemporaria t;
  constexpr unsigned kModulo = 125;
  Leitor respostas(NomeRespostas(kModulo));
  ASSERT_EQ(respostas.rc, 0u);
  auto modulo =
      std::make_unique<ProcessoAux>(std::vector<std::string>{"eco", std::to_string(kModulo), "0"});
  HQUEUE pedidos = 0;
  ASSERT_EQ(AbreComEspera(NomePedidos(kModulo), pedidos), 0u);
  std::string pedido = MensagemPdv(64, 7, 1), resposta;
  ASSERT_EQ(Escreve(pedidos, pedido), 0u);
  ASSERT_EQ(Le(respostas.h, resposta), 0u);
  EXPECT_TRUE(ConfereResposta(pedido, resposta, 7));

  EXPECT_TRUE(FilaTemLeitor(NomePedidos(kModulo).c_str()));
  modulo.reset();  // killed by its pid: its lock goes with it
  EXPECT_FALSE(FilaTemLeitor(NomePedidos(kModulo).c_str()));
  // The 64-byte message is one unit and the 50000-byte one below needs four: both must fail on the
  // handle opened before the kill.
  EXPECT_EQ(Escreve(pedidos, pedido), 1u);
  EXPECT_EQ(Escreve(pedidos, MensagemPdv(50000, 7, 2)), 1u);
  EXPECT_EQ(access(CaminhoSocket(NomePedidos(kModulo)).c_str(), F_OK), 0);  // stale file
  EXPECT_EQ(Escritor(NomePedidos(kModulo)).rc, 1u);
  DosCloseQueue(pedidos);

  // Asking again and again while the new reader starts never makes its start fail.
  std::atomic<bool> pergunta{true};
  std::thread perguntador([&] {
    while (pergunta.load()) (void)FilaTemLeitor(NomePedidos(kModulo).c_str());
  });
  ProcessoAux reiniciado({"eco", std::to_string(kModulo), "0"});
  // Kept for later instead of asserted here: leaving the test with perguntador still joinable
  // would call std::terminate.
  const APIRET abriu = AbreComEspera(NomePedidos(kModulo), pedidos);
  pergunta.store(false);
  perguntador.join();
  ASSERT_EQ(abriu, 0u);
  EXPECT_TRUE(FilaTemLeitor(NomePedidos(kModulo).c_str()));
  pedido = MensagemPdv(40000, 7, 3);
  ASSERT_EQ(Escreve(pedidos, pedido), 0u);
  ASSERT_EQ(Le(respostas.h, resposta), 0u);
  EXPECT_TRUE(ConfereResposta(pedido, resposta, 7));
  DosCloseQueue(pedidos);
}

TEST(FilaProcessos, LeitorOcupadoNaoSeguraEscritores) {
  RaizTemporaria t;
  constexpr unsigned kModulo = 8;
  Leitor respostas(NomeRespostas(kModulo));
  ASSERT_EQ(respostas.rc, 0u);
  ProcessoAux modulo({"eco", std::to_string(kModulo), "2000"});  // reads after 2 s
  HQUEUE pedidos = 0;
  ASSERT_EQ(AbreComEspera(NomePedidos(kModulo), pedidos), 0u);

  // A socket alone holds about ten datagrams; without the reader's drain the eleventh
  // write would wait for the send time-out and fail.
  std::vector<std::string> enviados;
  long maisLenta = 0;
  const auto t0 = Relogio::now();
  for (unsigned i = 0; i < 50; ++i) {
    // Seven of the 50 (i = 6, 13 and so on up to 48) take three units, the rest one.
    const size_t tam = i % 7 == 6 ? 40000 : 200 + i;
    enviados.push_back(MensagemPdv(tam, 100 + i, i));
    const auto ti = Relogio::now();
    ASSERT_EQ(Escreve(pedidos, enviados.back()), 0u) << i;
    maisLenta = std::max(maisLenta, DesdeMs(ti));
  }
  const long totalMs = DesdeMs(t0);
  // The helper starts reading only after 2000 ms, so a write held up until then would pass this
  // bound.
  EXPECT_LT(maisLenta, 1500) << "uma escrita esperou pelo leitor";
  std::printf("50 escritas em %ld ms (mais lenta %ld ms)\n", totalMs, maisLenta);

  // Replies must come in the order of the requests. Their first word carries only the last three
  // digits of the terminal number, hence the remainder by 1000.
  for (unsigned i = 0; i < 50; ++i) {
    std::string resposta;
    ASSERT_EQ(Le(respostas.h, resposta, 20000), 0u) << i;
    EXPECT_TRUE(ConfereResposta(enviados[i], resposta, (100 + i) % 1000)) << i;
  }
  DosCloseQueue(pedidos);
}

TEST(FilaProcessos, LeitorCongeladoFazAEscritaFalhar) {
  RaizTemporaria t;
  constexpr unsigned kModulo = 9;
  Leitor respostas(NomeRespostas(kModulo));
  ASSERT_EQ(respostas.rc, 0u);
  ProcessoAux modulo({"eco", std::to_string(kModulo), "0"});
  HQUEUE pedidos = 0;
  ASSERT_EQ(AbreComEspera(NomePedidos(kModulo), pedidos), 0u);
  modulo.Sinal(SIGSTOP);
  // The signal is not instant: until the helper has really stopped, it could go on emptying the
  // socket.
  ASSERT_TRUE(modulo.EsperaParado(10000));

  // The socket fills, then a write gives up after the send time-out instead of hanging.
  const auto t0 = Relogio::now();
  int escritas = 0;
  APIRET rc = 0;
  // The bound of 100 ends the loop if no write ever fails; rc is then still 0 and the check below
  // reports it.
  while (rc == 0 && escritas < 100) {
    rc = Escreve(pedidos, MensagemPdv(100, 5, static_cast<uint32_t>(escritas)));
    ++escritas;
  }
  EXPECT_EQ(rc, 1u);
  EXPECT_LT(DesdeMs(t0), 30000);
  std::printf("falhou na escrita %d apos %ld ms\n", escritas, DesdeMs(t0));
  modulo.Mata();
  DosCloseQueue(pedidos);
}

TEST(FilaProcessos, EscritoresDeOutrosProcessosNaoMisturamPedacos) {
  RaizTemporaria t;
  const std::string nome = "\\queues\\zltrd.p1";
  Leitor leitor(nome);
  ASSERT_EQ(leitor.rc, 0u);
  constexpr uint32_t kPorEscritor = 12;
  constexpr size_t kTam = 50000;
  // The arguments are the queue name, the number of messages, their size and the writer number put
  // in each header. The read end already exists, so the helpers can open it.
  ProcessoAux a({"escreve", nome, std::to_string(kPorEscritor), std::to_string(kTam), "11"});
  ProcessoAux b({"escreve", nome, std::to_string(kPorEscritor), std::to_string(kTam), "12"});
  Escritor proprio(nome);
  ASSERT_EQ(proprio.rc, 0u);
  // Writes as number 13 while the helpers may be writing as 11 and 12; with four units per
  // message, pieces of different writers can arrive between each other.
  for (uint32_t s = 0; s < kPorEscritor; ++s)
    ASSERT_EQ(Escreve(proprio.h, MensagemEscritor(13, s, kTam)), 0u);
  ConfereEscritores(
      leitor.h,
      {{11, {kPorEscritor, kTam}}, {12, {kPorEscritor, kTam}}, {13, {kPorEscritor, kTam}}});
  EXPECT_EQ(a.EsperaFim(20000), 0);
  EXPECT_EQ(b.EsperaFim(20000), 0);
}

}  // namespace
