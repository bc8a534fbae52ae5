// The file-based terminal interface on temporary request and reply directories
// ("C:\pdv" and "C:\resp" on the test root's drive, prefix "\req").
#include "terminal_manager/files/interface_arquivos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "basico/os2/semaforo.h"
#include "tests/comum/raiz_util.h"

namespace fs = std::filesystem;

namespace {

// Frames a message the way these tests write both requests and replies: a two-byte length, low
// byte first, counting only what follows it. "PEDIDO" becomes 06 00 and its six characters, eight
// bytes in the file.
std::string Quadro(const std::string& msg) {
  std::string q(2, '\0');
  q[0] = static_cast<char>(msg.size() & 0xFF);
  q[1] = static_cast<char>(msg.size() >> 8);
  return q + msg;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The order of a directory iteration is unspecified, so the names are sorted before the exact
// comparisons. Directories are listed as well, which is why the expected lists hold "secundar".
std::vector<std::string> Nomes(const std::string& dir) {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// A transport whose deletes of requests fail, as on a share that refuses them.
class TransporteSemApagar : public TransporteArquivosPdv {
 public:
  using TransporteArquivosPdv::TransporteArquivosPdv;
  // Counts the delete calls, which tells a request that is merely skipped from one whose delete is
  // tried again at each scan.
  int tentativas = 0;

 protected:
  int ApagaPedido(const std::string&) override {
    ++tentativas;
    // EACCES is 13 on Linux, the "rc = 13" of the expected console text.
    return EACCES;
  }
};

class InterfaceArquivos : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DosCreateMutexSem(nullptr, &mtx_, 0, 0), 0u);
    // Creates the parent directories along with the "secundar" ones, so both pairs exist in each
    // test and only cfg_.dual decides whether the second is served.
    for (const char* d : {"/pdv/secundar", "/resp/secundar"}) fs::create_directories(raiz_.base() + d);
    cfg_.diretorioRequisicao = "C:\\pdv";
    cfg_.prefixo = "\\req";
    cfg_.diretorioResposta = "C:\\resp";
  }
  // The transports are locals of the test bodies, so they are gone before the semaphore they were
  // given is closed.
  void TearDown() override { DosCloseMutexSem(mtx_); }

  // Replaces a file of the same name. The temporary stream closes at the end of the statement, so
  // the content is complete on disk before the transport looks at it. It also plants files on the
  // reply side.
  void Pedido(const std::string& relativo, const std::string& conteudo) const {
    std::ofstream(raiz_.base() + "/" + relativo, std::ios::binary) << conteudo;
  }
  // A file that does not exist reads as an empty string, so an expected non-empty content also
  // proves that the file is there.
  std::string Le(const std::string& relativo) const {
    std::ifstream f(raiz_.base() + "/" + relativo, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string Pdv() const { return raiz_.base() + "/pdv"; }
  std::string Resp() const { return raiz_.base() + "/resp"; }

  // Sets the two fields that place a reply: the terminal number gives the file's extension (12 is
  // "012", 1012 is "1012") and the flag picks the primary directory or "secundar".
  SessaoPdv Sessao(int32_t numero, bool primario = true) const {
    SessaoPdv s;
    s.numeroTerminal = numero;
    s.diretorioPrimario = primario ? 1 : 0;
    return s;
  }

  RaizTemporaria raiz_;
  HMTX mtx_ = 0;
  ConfigArquivosPdv cfg_;
};

// Each digit becomes the letter that many places after 'A', and the first two letters change
// places: "345" gives D, E, F and is written "EDF". Decoding undoes both steps, so the swap must
// stay the same on the two sides.
TEST(SufixoArquivo, TodosOsDigitosViramLetrasEVoltam) {
  struct Caso {
    const char* digitos;
    const char* letras;
  } casos[] = {{"012", "BAC"}, {"999", "JJJ"}, {"1012", "ABBC"}, {"101", "ABB"}, {"345", "EDF"}};
  for (const auto& c : casos) {
    EXPECT_EQ(CodificaSufixo(c.digitos), c.letras);
    std::string d;
    ASSERT_TRUE(DecodificaSufixo(c.letras, d));
    EXPECT_EQ(d, c.digitos);
  }
  std::string d;
  EXPECT_TRUE(DecodificaSufixo("bac", d));  // lower case is read too
  EXPECT_EQ(d, "012");
  // Rejected in turn: letters past 'J', two letters, five letters, a digit among the letters, and
  // nothing at all. Three and four letters are the lengths read above.
  for (const char* ruim : {"XYZ", "BA", "BABCD", "BA1", ""}) EXPECT_FALSE(DecodificaSufixo(ruim, d)) << ruim;
  EXPECT_EQ(CodificaSufixo("01a"), "");
}

TEST_F(InterfaceArquivos, PedidoLidoApagadoERespostaNoLugar) {
  TransporteArquivosPdv t(cfg_, mtx_);
  Pedido("pdv/req.012", Quadro("PEDIDO"));
  PedidoArquivo p;
  ASSERT_TRUE(t.LeArquivoPdv(p));
  EXPECT_EQ(std::string(p.mensagem.begin(), p.mensagem.end()), "PEDIDO");
  EXPECT_EQ(p.numeroTerminal, 12);
  EXPECT_TRUE(p.primario);
  EXPECT_EQ(Nomes(Pdv()), std::vector<std::string>{"secundar"});
  EXPECT_FALSE(t.LeArquivoPdv(p));

  const std::string q = Quadro("RESPOSTA");
  // The value returned counts the whole frame, its two length bytes included.
  EXPECT_EQ(t.GravaArquivoPdv(Sessao(12), Bytes(q)), q.size());
  EXPECT_EQ(Le("resp/req.012"), q);
  // A reply the terminal has not taken is replaced by the next one.
  const std::string q2 = Quadro("OUTRA");
  EXPECT_EQ(t.GravaArquivoPdv(Sessao(12), Bytes(q2)), q2.size());
  EXPECT_EQ(Le("resp/req.012"), q2);
  // The exact listing also shows that no temporary "reqtmp" file is left beside the reply.
  EXPECT_EQ(Nomes(Resp()), (std::vector<std::string>{"req.012", "secundar"}));
}

TEST_F(InterfaceArquivos, NomesSemTerminalSaoApagadosEOsSeguintesLidos) {
  TransporteArquivosPdv t(cfg_, mtx_);
  Pedido("pdv/req.abc", Quadro("X"));
  Pedido("pdv/req.000", Quadro("X"));
  Pedido("pdv/req", Quadro("X"));
  Pedido("pdv/req.7", Quadro("SETE"));
  Pedido("pdv/outro.008", Quadro("X"));  // not the prefix: not ours
  PedidoArquivo p;
  // One call gets past the three unusable names, deleting them on the way, and still returns a
  // request. An extension without leading zeros is read as a number, so "7" is terminal 7.
  ASSERT_TRUE(t.LeArquivoPdv(p));
  EXPECT_EQ(p.numeroTerminal, 7);
  EXPECT_FALSE(t.LeArquivoPdv(p));
  EXPECT_EQ(Nomes(Pdv()), (std::vector<std::string>{"outro.008", "secundar"}));
}

// Requests still being written, and matches that cannot be requests, are passed over
// without being deleted; the requests behind them still run.
TEST_F(InterfaceArquivos, IncompletosEDiretoriosNaoSeguramOsOutros) {
  TransporteArquivosPdv t(cfg_, mtx_);
  Pedido("pdv/req.001", std::string("\x05", 1));             // one byte so far
  Pedido("pdv/req.002", "\x02\x00");                          // the length word alone
  Pedido("pdv/req.003", std::string("\x10\x00" "ABC", 5));    // promises 16 bytes
  fs::create_directory(Pdv() + "/req.004");
  Pedido("pdv/req.005", Quadro("CINCO"));
  PedidoArquivo p;
  ASSERT_TRUE(t.LeArquivoPdv(p));
  EXPECT_EQ(p.numeroTerminal, 5);
  EXPECT_FALSE(t.LeArquivoPdv(p));
  EXPECT_EQ(Nomes(Pdv()), (std::vector<std::string>{"req.001", "req.002", "req.003", "req.004", "secundar"}));

  // The writer finishes: the request is taken whole.
  Pedido("pdv/req.003", Quadro(std::string(16, 'Z')));
  // The file now holds the 2 + 16 bytes that its length word promises, so the same name that was
  // passed over before is accepted.
  ASSERT_TRUE(t.LeArquivoPdv(p));
  EXPECT_EQ(p.numeroTerminal, 3);
  EXPECT_EQ(p.mensagem.size(), 16u);
}

TEST_F(InterfaceArquivos, PedidoQueNaoSeApagaRodaUmaVezSo) {
  TransporteSemApagar t(cfg_, mtx_);
  Pedido("pdv/req.012", Quadro("VENDA"));
  Pedido("pdv/req.013", Quadro("OUTRA"));
  testing::internal::CaptureStdout();
  PedidoArquivo p;
  ASSERT_TRUE(t.LeArquivoPdv(p));
  EXPECT_EQ(p.numeroTerminal, 12);
  ASSERT_TRUE(t.LeArquivoPdv(p));
  EXPECT_EQ(p.numeroTerminal, 13);
  // Both files are still in the directory, yet neither is returned again: a request that was
  // handed out once is remembered although its delete failed.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(t.LeArquivoPdv(p));
  const std::string saida = testing::internal::GetCapturedStdout();
  // Two requests over five calls: one delete attempt for each, with no retry in the later scans.
  EXPECT_EQ(t.tentativas, 2);
  EXPECT_EQ(saida, "Falha no DosDelete: rc = 13\nFalha no DosDelete: rc = 13\n");
  // A new request under the same name is a new file: it runs.
  fs::remove(Pdv() + "/req.012");
  Pedido("pdv/req.012", Quadro("NOVA VENDA"));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(t.LeArquivoPdv(p));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(p.mensagem.begin(), p.mensagem.end()), "NOVA VENDA");
}

TEST_F(InterfaceArquivos, ServidorDualRespondeDoLadoDoPedido) {
  Pedido("pdv/secundar/req.005", Quadro("DO SECUNDARIO"));
  {
    TransporteArquivosPdv simples(cfg_, mtx_);
    PedidoArquivo p;
    EXPECT_FALSE(simples.LeArquivoPdv(p));  // the second pair is served in dual mode only
  }
  cfg_.dual = true;
  TransporteArquivosPdv t(cfg_, mtx_);
  Pedido("pdv/req.006", Quadro("DO PRIMARIO"));
  PedidoArquivo p;
  // Terminal 6 comes before terminal 5, so the primary directory is served first whatever the
  // numbers are.
  ASSERT_TRUE(t.LeArquivoPdv(p));
  EXPECT_EQ(p.numeroTerminal, 6);
  EXPECT_TRUE(p.primario);
  ASSERT_TRUE(t.LeArquivoPdv(p));
  EXPECT_EQ(p.numeroTerminal, 5);
  EXPECT_FALSE(p.primario);
  const std::string q = Quadro("R");
  ASSERT_EQ(t.GravaArquivoPdv(Sessao(5, false), Bytes(q)), q.size());
  ASSERT_EQ(t.GravaArquivoPdv(Sessao(6, true), Bytes(q)), q.size());
  EXPECT_EQ(Le("resp/secundar/req.005"), q);
  EXPECT_EQ(Le("resp/req.006"), q);
}

TEST_F(InterfaceArquivos, VarreduraTerminaRenomeacoesDeCadaTerminal) {
  TransporteArquivosPdv t(cfg_, mtx_);
  Pedido("resp/reqtmp.BAC", "doze");
  Pedido("resp/reqtmp.ABBC", "mil e doze");
  Pedido("resp/reqtmp.XYZ", "alheio");
  Pedido("resp/req.012", "antiga");
  // The letters after "reqtmp." name the terminal: BAC is 012 and ABBC is 1012. Each file takes
  // its final name, replacing an older reply already there, while XYZ decodes to no number and is
  // left alone.
  t.RenomeiaRespostasPendentes(false);
  EXPECT_EQ(Nomes(Resp()), (std::vector<std::string>{"req.012", "req.1012", "reqtmp.XYZ", "secundar"}));
  EXPECT_EQ(Le("resp/req.012"), "doze");
  EXPECT_EQ(Le("resp/req.1012"), "mil e doze");

  // Terminal 1012's reply is written and found under its own four digits.
  const std::string q = Quadro("MIL");
  ASSERT_EQ(t.GravaArquivoPdv(Sessao(1012), Bytes(q)), q.size());
  EXPECT_EQ(Le("resp/req.1012"), q);
  // Guards against a number cut to three digits, which would put terminal 1012's reply under
  // terminal 101.
  EXPECT_FALSE(fs::exists(Resp() + "/req.101"));
}

TEST_F(InterfaceArquivos, RespostaSemDiretorioSePerde) {
  cfg_.diretorioResposta = "C:\\naoexiste";
  TransporteArquivosPdv t(cfg_, mtx_);
  // A reply that cannot be written is reported by a count of zero, not by an exception.
  EXPECT_EQ(t.GravaArquivoPdv(Sessao(12), Bytes(Quadro("R"))), 0u);
}

}  // namespace
