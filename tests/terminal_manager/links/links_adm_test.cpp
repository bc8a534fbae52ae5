// Administrative request and reply files: requests taken from zelto_tx.*, sent to their
// modules or refused, replies written as zelto_rx.<pseudo-terminal> and nothing else.
#include "tests/terminal_manager/links/links_util.h"

#include <filesystem>

#include "basico/envelope.h"
#include "terminal_manager/links/arquivos_adm.h"
#include "wire/cabecalho_antigo.h"

namespace links_teste {
namespace {

namespace fs = std::filesystem;

// Plays the administrative tool's side of the exchange: requests are dropped into tmp/ under
// raiz_, one pass or the poller picks them up, and the tests then look at the reply and at what is
// left in the directory.
class ArquivosAdmTest : public LinksTest {
 protected:
  // As a tool must: written under another name, then moved into place, so the poller
  // never sees half a request.
  void EscreveTx(const std::string& sufixo, std::span<const uint8_t> msg) {
    // The length word counts only the message, not its own two bytes; LeRx checks replies by the
    // same rule.
    const auto q = ComPalavra(msg, static_cast<uint16_t>(msg.size()));
    raiz_.Escreve("tx.tmp", Texto(q));
    fs::rename(raiz_.raiz() + "/tx.tmp", raiz_.raiz() + "/tmp/zelto_tx." + sufixo);
  }
  bool Existe(const std::string& relativo) const { return fs::exists(raiz_.raiz() + "/" + relativo); }
  // The reply file: its length word checked, the message returned.
  std::vector<uint8_t> LeRx(const std::string& sufixo) const {
    const std::string s = raiz_.Le("tmp/zelto_rx." + sufixo);
    // Too short to hold the length word, so the caller gets an empty message and its own checks
    // fail.
    if (s.size() < 2) return {};
    std::vector<uint8_t> b(s.begin(), s.end());
    EXPECT_EQ(wire::LeU16(b, 0), b.size() - 2);
    return {b.begin() + 2, b.end()};
  }
  // Names in tmp/ other than the monitor files and the queue directory.
  std::vector<std::string> ArquivosTmp() const {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(raiz_.raiz() + "/tmp")) {
      const std::string n = e.path().filename().string();
      if (n != "mailslot" && !n.starts_with("arq_")) nomes.push_back(n);
    }
    // Directory iteration has no defined order; sorting lets the result be compared with a fixed
    // list.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
};

TEST_F(ArquivosAdmTest, ParametrizacaoVaiAoModuloUmEARespostaVoltaEmArquivo) {
  ModuloFalso modulo(1, Diario(1));
  Liga(1);
  auto pedido = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000999", "parametros");
  // Bytes 16-17 are set to nonzero values so that finding them zero in the module's copy shows
  // they were cleared on the way.
  pedido[16] = 'x';
  pedido[17] = 'y';
  EscreveTx("999", pedido);
  EXPECT_EQ(LeArquivosAdmUmaPassada(Modulos()), 1);
  EXPECT_FALSE(Existe("tmp/zelto_tx.999"));
  // The module answers after the pass has returned. Once the reply exists the module must have
  // received the request, so reading Pedidos() below needs this wait.
  ASSERT_TRUE(Espera([&] { return Existe("tmp/zelto_rx.999"); }));

  const auto recebido = modulo.Pedidos().at(0);
  EXPECT_EQ(recebido[16], 0);
  EXPECT_EQ(recebido[17], 0);
  EXPECT_EQ(Campos(recebido)[0], "parametros");
  const auto rx = LeRx("999");
  // The module's reply as it came: the terminal's reply items are not added to it.
  EXPECT_EQ(Tags(rx), "DHII");
  EXPECT_EQ(Texto(std::span<const uint8_t>(rx).subspan(kPosTerminal, 8)), "00000999");
  EXPECT_EQ(ArquivosTmp(), std::vector<std::string>{"zelto_rx.999"});
}

TEST_F(ArquivosAdmTest, ModuloDesligadoRecebeCartaoInvalido) {
  // Summary of network "51" (data bytes 10-11), whose module has no link.
  auto pedido = Mensagem(kClasseConsulta, 0x31, "EMPRESA1", "AB000998", std::string("0123456789") + "51");
  EscreveTx("998", pedido);
  EXPECT_EQ(LeArquivosAdmUmaPassada(Modulos()), 1);
  const auto rx = LeRx("998");
  // 47 is a 30-byte header plus a 17-byte item: length byte, tag 'D' and the 15 characters of the
  // text.
  ASSERT_EQ(rx.size(), 47u);
  EXPECT_EQ(rx[kPosClasse], kClasseRespostaErro);
  EXPECT_EQ(Itens(rx), (std::vector<std::pair<char, std::string>>{{'D', "Cartao Invalido"}}));
  // The request's header otherwise, bytes 16-17 cleared.
  pedido[16] = pedido[17] = 0;
  EXPECT_EQ(Texto(std::span<const uint8_t>(rx).subspan(3, 25)),
            Texto(std::span<const uint8_t>(pedido).subspan(3, 25)));
}

TEST_F(ArquivosAdmTest, AberturaDoResumoVaiATodosOsModulosConectados) {
  ModuloFalso m5(5, Diario(5), {"silencio"});
  ModuloFalso m62(62, Diario(62), {"silencio"});
  Liga(62);
  Liga(5);
  EscreveTx("998", Mensagem(kClasseTransacao, kFuncAberturaTerminal, "EMPRESA1", "00000998", "x"));
  // The result counts the request file, not the modules it went to: one file, two deliveries,
  // still 1.
  EXPECT_EQ(LeArquivosAdmUmaPassada(Modulos()), 1);
  ASSERT_TRUE(Espera([&] { return m5.Pedidos().size() == 1 && m62.Pedidos().size() == 1; }));
  EXPECT_EQ(m5.Pedidos()[0][kPosCodigoFuncao], kFuncAberturaTerminal);
  // The copies differ in function code. Module 62 was linked first, yet module 5 is the one that
  // gets the code as sent, so link order does not decide it.
  EXPECT_EQ(m62.Pedidos()[0][kPosCodigoFuncao], kFuncAberturaModulo);
}

TEST_F(ArquivosAdmTest, PedidosRecusadosSaoApagadosSemResposta) {
  struct Caso {
    const char* nome;
    std::string sufixo;
    std::string conteudo;
  };
  const auto pedido999 = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000999", "x");
  const auto pedido998 = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000998", "x");
  std::string exagerado = Texto(ComPalavra(pedido999, 2000));
  // The first file has 31 bytes: the length word and 29 of the 30 header bytes. The second names
  // terminal 998 inside a file for 999. The third declares 2000 bytes for a 31-byte message. In
  // the last the word agrees with the file, but 24 bytes cannot hold this message's header.
  const Caso casos[] = {
      {"curto", "999", Texto(ComPalavra(pedido999)).substr(0, 31)},
      {"outro pseudo-terminal", "999", Texto(ComPalavra(pedido998, static_cast<uint16_t>(pedido998.size())))},
      {"comprimento alem do arquivo", "999", exagerado},
      {"menos que um cabecalho", "901", Texto(ComPalavra(pedido999, 24)).substr(0, 26)},
  };
  for (const Caso& c : casos) {
    // Written directly because EscreveTx would put a correct length word in front. No poller runs
    // here, so the file needs no rename.
    raiz_.Escreve("tmp/zelto_tx." + c.sufixo, c.conteudo);
    EXPECT_EQ(LeArquivosAdmUmaPassada(Modulos()), 0) << c.nome;
    // An empty list covers both halves: the request was deleted and no reply was written.
    EXPECT_TRUE(ArquivosTmp().empty()) << c.nome;
  }
}

TEST_F(ArquivosAdmTest, NumeroDeModuloDoPedidoELimitado) {
  // Class 1 summary: the module is the first data field; 300 is no module.
  EscreveTx("998", Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000998", "300"));
  // Unlike the malformed files of the previous test, this request counts as handled and gets an
  // error reply.
  EXPECT_EQ(LeArquivosAdmUmaPassada(Modulos()), 1);
  EXPECT_EQ(Itens(LeRx("998")).at(0).second, "Cartao Invalido");
}

TEST_F(ArquivosAdmTest, NomeDoArquivoDeRespostaESempreUmDosTres) {
  // The terminal field comes from the message, so it must only select one of the three fixed names
  // and never become part of a path. The entry with NULs passes its length, 8, because a plain
  // literal would end at the first NUL and lose the "901".
  struct Caso {
    std::string terminal;
    const char* arquivo;  // null: refused
  } casos[] = {
      {"00000999", "zelto_rx.999"},
      {"AB000998", "zelto_rx.998"},
      {"999/../x", "zelto_rx.999"},
      {"../../99", nullptr},
      {"00000950", nullptr},
      {"00001901", "zelto_rx.901"},
      {"0000/901", "zelto_rx.901"},
      {std::string("\0\0\0\0\0901", 8), "zelto_rx.901"},
      {"00000/..", nullptr},
  };
  for (const Caso& c : casos) {
    // Several cases expect the same name, so a reply left by one would hide a failure in the next.
    fs::remove_all(raiz_.raiz() + "/tmp");
    fs::create_directories(raiz_.raiz() + "/tmp");
    // The literal is split because "\x03D" would be read as a single hex escape. The 3 counts the
    // tag and the two letters.
    const auto r = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", c.terminal, "\x03" "Dok");
    EXPECT_EQ(GravaArquivoAdmRx(Modulos(), r), c.arquivo ? 1 : 0) << c.terminal;
    EXPECT_EQ(ArquivosTmp(), c.arquivo ? std::vector<std::string>{c.arquivo} : std::vector<std::string>{})
        << c.terminal;
  }
  EXPECT_TRUE(TemCampos('G', "sem pseudo-terminal"));
  // Nothing escaped the directory.
  EXPECT_FALSE(Existe("x"));
}

TEST_F(ArquivosAdmTest, EscritoresSimultaneosNaoMisturamRespostas) {
  ContextoModulos& ctx = Modulos();
  constexpr int kThreads = 8, kVezes = 25;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&ctx, i] {
      // Replies of different sizes, so a mixed file could not pass for a whole one.
      const auto r = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000999",
                              "\x03" "D" + std::string(1, static_cast<char>('a' + i)) +
                                  std::string(static_cast<size_t>(i) * 40, 'p'));
      for (int k = 0; k < kVezes; ++k) EXPECT_EQ(GravaArquivoAdmRx(ctx, r), 1);
    });
  }
  // The tool's side: whatever it reads is one whole reply.
  std::atomic<bool> fim{false};
  std::thread leitor([&] {
    while (!fim.load()) {
      const std::string s = raiz_.Le("tmp/zelto_rx.999");
      // Before the first reply is written there is nothing to check yet.
      if (s.size() >= 2) {
        std::vector<uint8_t> b(s.begin(), s.end());
        EXPECT_EQ(wire::LeU16(b, 0), b.size() - 2);
        // Skips the length word, the header, the item's length byte and its tag to reach the
        // letter naming the writer. That gives the only size allowed: for 'h', i = 7 and 2 + 30 +
        // 3 + 280 = 315 bytes.
        const int i = b[2 + kPosDados + 2] - 'a';
        EXPECT_EQ(b.size(), 2 + kTamCabecalhoPdv + 3 + static_cast<size_t>(i) * 40);
      }
    }
  });
  // The writers are joined before the flag is set, so the reader keeps reading during all the
  // writes; its loop ends only through the flag.
  for (auto& t : threads) t.join();
  fim.store(true);
  leitor.join();
  // Any temporary file left by a writer would show up here.
  EXPECT_EQ(ArquivosTmp(), std::vector<std::string>{"zelto_rx.999"});
}

TEST_F(ArquivosAdmTest, ConsultaDetalhadaAntigaVoltaAntigaEEmbaralhada) {
  cfg_.EmbaralhaRespostaAdm901 = true;
  // A legacy 22-byte request of version 0x105; module 11 has no link.
  CamposCabecalhoPdv c;
  c.versao = kVersaoAntiga0105;
  c.classe = kClasseTransacao;
  c.codigoFuncao = 0x31;
  c.terminal = "00000901";
  std::vector<uint8_t> antigo;
  ASSERT_EQ(MontaMensagemAntiga(c, wire::ComoBytes("consulta"), antigo), kMsgOk);
  EscreveTx("901", antigo);
  EXPECT_EQ(LeArquivosAdmUmaPassada(Modulos()), 1);

  std::vector<uint8_t> rx = LeRx("901");
  // Same 17-byte item as in a current reply, but behind a 22-byte header: 22 + 17 = 39.
  ASSERT_EQ(rx.size(), 47u - 8);
  // LeRx has already checked the length word in clear, so only the message is scrambled, header
  // included; no field can be read before this call.
  DesembaralhaBytes(rx.data(), rx.size());
  EXPECT_EQ(wire::LeU16(rx, 0), kVersaoAntiga0105);
  EXPECT_EQ(rx[kPosClasse], kClasseRespostaErro);
  EXPECT_EQ(wire::LeU16(rx, kPosTamDadosAntigo), 17);
  // The 2 skips the item's length byte and tag.
  EXPECT_EQ(Texto(std::span<const uint8_t>(rx).subspan(kPosDadosAntigo + 2)), "Cartao Invalido");
}

TEST_F(ArquivosAdmTest, PollerAtendeSozinho) {
  ASSERT_EQ(IniciaLeArquivosAdm(Modulos()), 0);
  EscreveTx("999", Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000999", "x"));
  ASSERT_TRUE(Espera([&] { return Existe("tmp/zelto_rx.999"); }));
  // Checked without waiting: the request must already be gone when its reply appears.
  EXPECT_FALSE(Existe("tmp/zelto_tx.999"));
  // No module is linked in this test, so the poller itself produces the error reply.
  EXPECT_EQ(Itens(LeRx("999")).at(0).second, "Cartao Invalido");
}

}  // namespace
}  // namespace links_teste
