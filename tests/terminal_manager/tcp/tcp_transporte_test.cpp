// The TCP transport on loopback: listeners on free ports, the terminal stand-in as the
// peer, an echo in place of the intake.
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "standins/terminal/terminal_pdv.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/tcp/tcp_transporte.h"

namespace {

using namespace std::chrono_literals;
using terminal_pdv::ConexaoTerminal;
using terminal_pdv::Leitura;
using terminal_pdv::Resposta;
using terminal_pdv::TipoPorta;

// The predicate runs with m held, so it may read what the recorders keep but must not lock m
// itself. It is tested before the first wait, so an event that came earlier counts too. On timeout
// the result is the predicate's last value.
template <typename Pred>
bool Aguarda(std::mutex& m, std::condition_variable& cv, int ms, Pred pred) {
  std::unique_lock<std::mutex> trava(m);
  return cv.wait_for(trava, std::chrono::milliseconds(ms), pred);
}

// The reply frame of a message: u16 little-endian length + the message.
std::vector<uint8_t> QuadroResposta(const std::vector<uint8_t>& msg) {
  // The length counts the message alone: 248 bytes give F8 00 and a frame of 250. Two bytes hold
  // at most 65535.
  std::vector<uint8_t> q(msg.size() + 2);
  q[0] = static_cast<uint8_t>(msg.size() & 0xFF);
  q[1] = static_cast<uint8_t>(msg.size() >> 8);
  std::copy(msg.begin(), msg.end(), q.begin() + 2);
  return q;
}

// The message comes out at 30 + dados bytes: with 10, nine 'd' and the field's closing NUL follow
// the 30-byte header, 40 in all. Tests rely on this to hit exact frame sizes.
std::vector<uint8_t> MensagemTeste(const std::string& terminal, size_t dados = 10) {
  terminal_pdv::Mensagem m;
  m.classe = 1;
  m.funcao = 0x10;
  m.terminal = terminal;
  m.empresa = "EMPRESA1";
  m.campos = {std::string(dados > 0 ? dados - 1 : 0, 'd')};
  return terminal_pdv::MontaMensagem(m);
}

// Stands in for the intake: keeps what it got and, when asked, echoes each message back
// to its connection as the reply.
class ReceptorEco : public ReceptorMensagensPdv {
 public:
  struct Recebida {
    DadosConexaoPdv conexao;
    EstadoPortaPdv porta;
    std::vector<uint8_t> mensagem;
    // Taken from the live buffer, since the copy kept in mensagem need not have the same capacity.
    size_t capacidade;
  };

  // Must be set before the first message arrives while eco is on, because the echo goes out
  // through it.
  TransporteTcpPdv* transporte = nullptr;
  // Atomic because it is read outside the lock, on whichever thread delivers the message.
  std::atomic<bool> eco{true};
  // This and empresaDoEndereco are read without the lock, so tests set them before the connection
  // they are meant for.
  ConversaoEndereco conversao = ConversaoEndereco::Aceita;
  std::array<char, 8> empresaDoEndereco{};

  // Guards recebidas, liberadas and envios. cv is notified after each addition to them.
  std::mutex m;
  std::condition_variable cv;
  std::vector<Recebida> recebidas;
  std::vector<IdConexao> liberadas;
  std::vector<int> envios;  // results of the echoes

  ConversaoEndereco ConverteEnderecoPdv(DadosConexaoPdv& d) override {
    d.empresaEndereco = empresaDoEndereco;
    return conversao;
  }

  // The message is recorded before the echo is sent, so a test that has read its reply can call
  // Ultima at once. The echo's result is recorded only after the send returns, which may be later
  // than the terminal's read, so tests wait for envios.
  void RecebeMensagemPdv(const DadosConexaoPdv& d, const EstadoPortaPdv& porta,
                         std::vector<uint8_t>& mensagem) override {
    {
      std::lock_guard<std::mutex> g(m);
      recebidas.push_back({d, porta, mensagem, mensagem.capacity()});
    }
    cv.notify_all();
    if (!eco) return;
    DestinoRespostaPdv destino;
    destino.conexao = d.conexao;
    destino.porta = porta;
    // Sent on the calling thread with m released: a send to a terminal that has stopped reading
    // can block, and holding m would then block the other connections' deliveries and the test's
    // own waits.
    int r = transporte->EnviaRespostaPdv(destino, QuadroResposta(mensagem));
    {
      std::lock_guard<std::mutex> g(m);
      envios.push_back(r);
    }
    cv.notify_all();
  }

  void LiberaSessoesConexao(IdConexao id) override {
    {
      std::lock_guard<std::mutex> g(m);
      liberadas.push_back(id);
    }
    cv.notify_all();
  }

  bool AguardaRecebidas(size_t n, int ms = 5000) {
    return Aguarda(m, cv, ms, [&] { return recebidas.size() >= n; });
  }
  // Looks through the whole list, since other connections may have been released before or after
  // this one.
  bool AguardaLiberada(IdConexao id, int ms = 5000) {
    return Aguarda(m, cv, ms, [&] {
      for (IdConexao l : liberadas)
        if (l == id) return true;
      return false;
    });
  }
  // Needs at least one recorded message, as back() on an empty vector is undefined. Returns a
  // copy, so later deliveries cannot change what the test examines.
  Recebida Ultima() {
    std::lock_guard<std::mutex> g(m);
    return recebidas.back();
  }
  size_t Quantas() {
    std::lock_guard<std::mutex> g(m);
    return recebidas.size();
  }
};

// Keeps the monitor messages, console lines and audit records.
class AvisosGravados : public AvisosTcp {
 public:
  struct Registro {
    uint8_t tipo;
    std::vector<uint8_t> dados;
    bool sobMutex;
  };
  // While this is 0 the ownership probe is skipped and records carry sobMutex as false.
  HMTX mutexPedidos = 0;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> monitor, console;
  std::vector<Registro> audit;
  // The death tests match the child's stderr, so there the texts must be printed as well as kept.
  bool ecoStderr = false;

  void MsgMonitor(const std::string& texto) override {
    if (ecoStderr) std::fprintf(stderr, "monitor: %s\n", texto.c_str());
    Guarda(monitor, texto);
  }
  void Console(const std::string& texto) override {
    // Printed without adding a line end, unlike the monitor text.
    if (ecoStderr) std::fprintf(stderr, "console: %s", texto.c_str());
    Guarda(console, texto);
  }
  void GravaAudit(uint8_t tipo, std::span<const uint8_t> dados, IdConexao, int32_t) override {
    // Whether the calling thread holds the request mutex, as every record must be written.
    bool sobMutex = false;
    if (mutexPedidos != 0) {
      // A zero timeout makes this a probe that does not wait. The already-owned result means the
      // caller holds the mutex. A result of 0 means the probe itself has just taken it, so it is
      // given back at once, or the transport would find its request mutex held.
      APIRET rc = TentaMutexSemSemRegra(mutexPedidos, 0);
      sobMutex = rc == kSemJaDoChamador;
      if (rc == 0) LiberaMutexSemSemRegra(mutexPedidos);
    }
    std::lock_guard<std::mutex> g(m);
    audit.push_back({tipo, {dados.begin(), dados.end()}, sobMutex});
    cv.notify_all();
  }

  // Matches any part of any text kept so far, so a message that came before the call is found too,
  // and a repeated text cannot be told from its first occurrence.
  bool AguardaMonitor(const std::string& texto, int ms = 5000) {
    return Aguarda(m, cv, ms, [&] { return Tem(monitor, texto); });
  }
  bool AguardaConsole(const std::string& texto, int ms = 5000) {
    return Aguarda(m, cv, ms, [&] { return Tem(console, texto); });
  }
  bool AguardaAudit(uint8_t tipo, int ms = 5000) {
    return Aguarda(m, cv, ms, [&] {
      for (auto& r : audit)
        if (r.tipo == tipo) return true;
      return false;
    });
  }
  std::vector<Registro> Audit(uint8_t tipo) {
    std::lock_guard<std::mutex> g(m);
    std::vector<Registro> r;
    for (auto& a : audit)
      if (a.tipo == tipo) r.push_back(a);
    return r;
  }

 private:
  void Guarda(std::vector<std::string>& v, const std::string& texto) {
    std::lock_guard<std::mutex> g(m);
    v.push_back(texto);
    cv.notify_all();
  }
  // Takes no lock: it is called from predicates that Aguarda runs with m already held.
  static bool Tem(const std::vector<std::string>& v, const std::string& texto) {
    for (auto& s : v)
      if (s.find(texto) != std::string::npos) return true;
    return false;
  }
};

// A test first adjusts p, then calls Inicia, then connects terminals with Conecta. The recorders
// live in the fixture, and the transport calls them from its own threads until t is destroyed.
class TransporteTcp : public ::testing::Test {
 protected:
  TransporteTcp() { p.PortaLanvek = 0; }

  // Starts the transport with the settings in `p` and one listener per type asked.
  void Inicia(std::initializer_list<int32_t> tipos = {kPortaPrincipal}) {
    t = std::make_unique<TransporteTcpPdv>(p, receptor, avisos);
    // Set before a listener opens, since from then on a message can arrive and be echoed.
    receptor.transporte = t.get();
    for (int32_t tipo : tipos) {
      std::string erro;
      // Port 0 lets the system pick a free port, and the one chosen is returned, so tests do not
      // compete for fixed numbers.
      int porta = t->IniciaEscuta(tipo, 0, erro);
      ASSERT_GT(porta, 0) << erro;
      portas[tipo] = static_cast<uint16_t>(porta);
    }
  }

  void Conecta(ConexaoTerminal& c) {
    std::string erro;
    // The terminal's own type selects the port, so TipoPorta and the kPorta constants must share
    // their numeric values. A failed ASSERT here leaves this helper only, and the test carries on.
    ASSERT_EQ(c.Conecta("127.0.0.1", portas[static_cast<int>(c.tipo())], 5000, erro), 0) << erro;
  }

  // Sends `msg` and expects it back as the reply.
  void EcoFunciona(ConexaoTerminal& c, const std::vector<uint8_t>& msg) {
    // One message is outstanding at a time, and a successful return means that the intake has
    // already recorded it. Tests use this as a marker that everything sent earlier on the same
    // line has been dealt with.
    ASSERT_TRUE(c.EnviaMensagem(msg));
    Resposta r;
    ASSERT_EQ(c.RecebeQuadro(r, 5000), Leitura::Quadro);
    EXPECT_EQ(r.mensagem, msg);
  }

  ParametrosTcp p;
  ReceptorEco receptor;
  AvisosGravados avisos;
  // Indexed by the kPorta constants. An entry stays 0 if no listener of that type was started.
  uint16_t portas[3] = {};
  std::unique_ptr<TransporteTcpPdv> t;  // last: stopped before the objects it calls
};

TEST_F(TransporteTcp, MainPortFrameReachesTheIntakeAndTheReplyComesBack) {
  Inicia();
  ConexaoTerminal c;
  Conecta(c);
  auto msg = MensagemTeste("00000001");
  EcoFunciona(c, msg);

  auto r = receptor.Ultima();
  EXPECT_GT(r.conexao.conexao, 0);
  EXPECT_STREQ(r.conexao.enderecoTexto, "127.0.0.1");
  // The address is kept in network byte order, hence htonl on the expected value.
  EXPECT_EQ(r.conexao.endereco, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(r.conexao.numeroConexao, 1);
  EXPECT_EQ(r.conexao.tipoPorta, kPortaPrincipal);
  EXPECT_EQ(r.porta.tipoPorta, kPortaPrincipal);
  // The message is only 40 bytes long, so this checks the spare room in the buffer handed on, not
  // the data.
  EXPECT_GE(r.capacidade, 1024u);
  EXPECT_TRUE(avisos.AguardaConsole("Conectado Terminal 127.0.0.1\n"));

  // A second connection of the listener gets the next number and an id of its own.
  ConexaoTerminal d;
  Conecta(d);
  EcoFunciona(d, msg);
  auto r2 = receptor.Ultima();
  EXPECT_EQ(r2.conexao.numeroConexao, 2);
  EXPECT_NE(r2.conexao.conexao, r.conexao.conexao);

  // The largest frame is read; the buffer handed on has room beyond it.
  auto maior = MensagemTeste("00000001", 0x7FFF - 30);
  // 32737 data bytes and the 30-byte header make 32767. One more would be 0x8000, which the length
  // check refuses.
  ASSERT_EQ(maior.size(), 0x7FFFu);
  EcoFunciona(c, maior);
  EXPECT_GE(receptor.Ultima().capacidade, 0x7FFFu + 128);
}

TEST_F(TransporteTcp, NacFrameIsUnwrappedAndTheReplyCarriesTheSwappedHeader) {
  Inicia({kPortaNac});
  ConexaoTerminal c(TipoPorta::Nac);
  Conecta(c);
  // Outer length 0x002F, header 60 00 01 00 02, inner length 40, 40 message bytes.
  auto msg = MensagemTeste("00000007", 10);
  ASSERT_EQ(msg.size(), 40u);
  std::vector<uint8_t> quadro = {0x00, 0x2F, 0x60, 0x00, 0x01, 0x00, 0x02, 0x28, 0x00};
  quadro.insert(quadro.end(), msg.begin(), msg.end());
  ASSERT_TRUE(c.EnviaBytes(quadro));

  std::vector<uint8_t> resposta(2 + 5 + 2 + 40);
  ASSERT_EQ(c.RecebeBytes(resposta, 5000), Leitura::Quadro);
  // The two pairs after 0x60 change places: 00 01 00 02 goes back as 00 02 00 01. The lengths and
  // the message stay the same.
  std::vector<uint8_t> esperada = {0x00, 42 + 5, 0x60, 0x00, 0x02, 0x00, 0x01, 40, 0x00};
  esperada.insert(esperada.end(), msg.begin(), msg.end());
  EXPECT_EQ(resposta, esperada);

  auto r = receptor.Ultima();
  EXPECT_EQ(r.mensagem, msg);
  EXPECT_EQ(r.conexao.tipoPorta, kPortaNac);
  EXPECT_EQ(r.porta.tipoPorta, kPortaNac);
  // The state keeps the header as it arrived. The echo passes this state on unchanged, so the swap
  // is made when the reply is sent.
  EXPECT_EQ(r.porta.cabecalhoNac, (std::array<uint8_t, 5>{0x60, 0x00, 0x01, 0x00, 0x02}));
}

TEST_F(TransporteTcp, MegaNacTakes21ByteHeadersAnd5ForEnvelopedMessages) {
  Inicia({kPortaMegaNac});
  ConexaoTerminal c(TipoPorta::MegaNac);
  Conecta(c);
  const terminal_pdv::CabecalhoNac cab = {0x61, 0x00, 0x0A, 0x00, 0x0B};

  auto simples = MensagemTeste("00000003");
  ASSERT_TRUE(c.EnviaMensagem(simples, cab));  // 21-byte header
  Resposta r;
  ASSERT_EQ(c.RecebeQuadro(r, 5000), Leitura::Quadro);
  EXPECT_EQ(r.mensagem, simples);
  EXPECT_EQ(r.cabecalhoNac, (terminal_pdv::CabecalhoNac{0x61, 0x00, 0x0B, 0x00, 0x0A}));

  // The opening of the text marks an envelope. Both messages use the same port and header, so the
  // unwrapping has to look into the body to choose between 21 and 5 bytes.
  std::string env = "[Zelto-0]0102030405 enveloped message bytes";
  std::vector<uint8_t> envelopada(env.begin(), env.end());
  ASSERT_TRUE(c.EnviaMensagem(envelopada, cab));  // the stand-in uses 5 bytes here
  ASSERT_EQ(c.RecebeQuadro(r, 5000), Leitura::Quadro);
  EXPECT_EQ(r.mensagem, envelopada);
  EXPECT_EQ(receptor.Ultima().mensagem, envelopada);
  EXPECT_EQ(receptor.Ultima().porta.tipoPorta, kPortaMegaNac);
}

TEST_F(TransporteTcp, RefusedNacBodyIsDroppedAndAuditedAndTheLineGoesOn) {
  p.HabilitaAuditComunicacaoNAC = true;
  Inicia({kPortaMegaNac});
  ConexaoTerminal c(TipoPorta::MegaNac);
  Conecta(c);
  // 22 bytes: long enough to be read, shorter than a 21-byte header and its length word.
  std::vector<uint8_t> curto = {0x00, 22};
  curto.resize(2 + 22, 0x41);
  ASSERT_TRUE(c.EnviaBytes(curto));
  auto msg = MensagemTeste("00000004");
  // Frames on a line are handled in order, so this reply shows that the short frame is finished
  // with, and the checks below need no wait.
  EcoFunciona(c, msg);
  EXPECT_EQ(receptor.Quantas(), 1u);

  auto registros = avisos.Audit('x');
  ASSERT_EQ(registros.size(), 3u);  // two raw frames, one refusal
  // The raw record holds the body without its two length bytes, and it is written before the body
  // is refused.
  EXPECT_EQ(registros[0].dados, std::vector<uint8_t>(curto.begin() + 2, curto.end()));
  std::string recusa = "127.0.0.1";
  // The count is passed because append would otherwise stop at the first NUL and lose three of the
  // four bytes.
  recusa.append("\x02\0\0\0", 4);
  EXPECT_EQ(std::string(registros[1].dados.begin(), registros[1].dados.end()), recusa);
}

TEST_F(TransporteTcp, IdleNacLineGetsKeepAlivesAndStaysOpenTheMainPortGetsNone) {
  p.TempoEsperaMensagemNacMegaNac = 1;
  // Created unowned, and before Inicia, so that the transport starts with the handle in its
  // settings.
  ASSERT_EQ(DosCreateMutexSem(nullptr, &p.mutexPedidos, 0, 0), 0u);
  // The recorder gets the same handle, which lets it probe on the writing thread whether the mutex
  // is held.
  avisos.mutexPedidos = p.mutexPedidos;
  Inicia({kPortaPrincipal, kPortaNac});
  ConexaoTerminal nac(TipoPorta::Nac), principal;
  Conecta(nac);
  Conecta(principal);

  // A second keep-alive on the same connection shows that the first did not end it.
  for (int i = 0; i < 2; ++i) {
    Resposta r;
    ASSERT_EQ(nac.RecebeQuadro(r, 5000), Leitura::KeepAlive) << i;
    // An outer length of 5 and five zero bytes: a header with no inner length and no message.
    EXPECT_EQ(r.bruto, (std::vector<uint8_t>{0x00, 0x05, 0, 0, 0, 0, 0}));
  }
  EcoFunciona(nac, MensagemTeste("00000005"));
  // The main line has been idle while two keep-alives went out on the other, so a single waiting
  // byte here would be one sent unasked.
  EXPECT_EQ(principal.BytesDisponiveis(), 0);
  EcoFunciona(principal, MensagemTeste("00000006"));
  auto registros = avisos.Audit('0');
  // A lower bound, since a further keep-alive may have been written by now.
  ASSERT_GE(registros.size(), 2u);
  EXPECT_EQ(registros[0].dados, (std::vector<uint8_t>{0x00, 0x05, 0, 0, 0, 0, 0}));
  for (const auto& r : registros) EXPECT_TRUE(r.sobMutex);
  // The transport is stopped before the mutex is closed, because its threads may still use the
  // handle. Leaving this to the fixture's destructor would be too late.
  t.reset();
  EXPECT_EQ(DosCloseMutexSem(p.mutexPedidos), 0u);
}

TEST_F(TransporteTcp, ZeroOrOversizeLengthEndsTheConnection) {
  Inicia({kPortaPrincipal, kPortaNac});
  struct Caso {
    TipoPorta tipo;
    std::vector<uint8_t> palavra;
    std::string console;
  };
  // The same 32768 is 00 80 on the main port and 80 00 on NAC, so each pair of bytes also tests
  // the byte order. A zero length passes the size check and is reported as a short read instead.
  // The texts end in the port type.
  const Caso casos[] = {
      {TipoPorta::Principal, {0x00, 0x80}, "Mensagem com tamanho invalido (32768), IP= 127.0.0.1/0\n"},
      {TipoPorta::Principal, {0xFF, 0xFF}, "Mensagem com tamanho invalido (65535), IP= 127.0.0.1/0\n"},
      {TipoPorta::Principal, {0x00, 0x00},
       "Mensagem recebida com tamanho menor que o esperado\nRecebido= -1, Esperado= 0, IP= 127.0.0.1/0\n"},
      {TipoPorta::Nac, {0x80, 0x00}, "Mensagem com tamanho invalido (32768), IP= 127.0.0.1/1\n"},
      {TipoPorta::Nac, {0x00, 0x00},
       "Mensagem recebida com tamanho menor que o esperado\nRecebido= -1, Esperado= 0, IP= 127.0.0.1/1\n"},
  };
  // Counts the releases already seen, so each case waits for one of its own and not for an earlier
  // one.
  size_t liberadasAntes = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.console);
    ConexaoTerminal c(caso.tipo);
    Conecta(c);
    ASSERT_TRUE(c.EnviaBytes(caso.palavra));
    EXPECT_TRUE(c.AguardaFechamento(5000));
    EXPECT_TRUE(avisos.AguardaConsole(caso.console));
    // The predicate moves the count on when it succeeds. That is sound because it runs under
    // receptor.m and is not called again once it has returned true.
    EXPECT_TRUE(Aguarda(receptor.m, receptor.cv, 5000, [&] {
      if (receptor.liberadas.size() <= liberadasAntes) return false;
      liberadasAntes = receptor.liberadas.size();
      return true;
    }));
  }
  EXPECT_EQ(receptor.Quantas(), 0u);
  // Read without waiting, so this relies on a connection leaving the table before its release is
  // announced.
  EXPECT_EQ(t->conexoes().Quantidade(), 0u);
}

TEST_F(TransporteTcp, ShortBodyIsDroppedAndTheNextFrameIsRead) {
  Inicia();
  ConexaoTerminal c;
  Conecta(c);
  // The body is sent whole, matching its length of 21, so the reader can drop it and still find
  // the next length word in the right place.
  std::vector<uint8_t> curto = {21, 0};
  curto.resize(2 + 21, 'x');
  ASSERT_TRUE(c.EnviaBytes(curto));
  auto msg = MensagemTeste("00000008");
  EcoFunciona(c, msg);
  EXPECT_EQ(receptor.Quantas(), 1u);
  EXPECT_EQ(receptor.Ultima().mensagem, msg);
}

TEST_F(TransporteTcp, FirstMessageLimitClosesSilentLinesOnly) {
  p.TempoMaximoEsperaPrimeiraMensagem = 1;
  Inicia();
  ConexaoTerminal calada, ativa;
  Conecta(calada);
  Conecta(ativa);
  // This exchange takes the line out of the first-message limit before the silent one runs into
  // it.
  EcoFunciona(ativa, MensagemTeste("00000009"));

  EXPECT_TRUE(calada.AguardaFechamento(5000));
  EXPECT_TRUE(avisos.AguardaMonitor("Conexao sem msg no IP =127.0.0.1/0"));
  // The line that sent a frame waits without limit from then on.
  std::this_thread::sleep_for(1500ms);
  EcoFunciona(ativa, MensagemTeste("00000009"));
  // A 21-byte body does not count as the first frame.
  ConexaoTerminal curta;
  Conecta(curta);
  std::vector<uint8_t> q = {21, 0};
  q.resize(23, 'y');
  ASSERT_TRUE(curta.EnviaBytes(q));
  EXPECT_TRUE(curta.AguardaFechamento(5000));
}

TEST_F(TransporteTcp, TwoTerminalsAtOnceAndOneDroppingMidFrame) {
  Inicia();
  ConexaoTerminal a, b, quebrada;
  Conecta(a);
  Conecta(b);
  Conecta(quebrada);
  // Half a frame on one line leaves the others alone.
  std::vector<uint8_t> metade = {100, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_TRUE(quebrada.EnviaBytes(metade));

  // Different terminals and sizes, so that a reply delivered to the wrong line cannot pass as the
  // right one.
  auto ma = MensagemTeste("0000000A", 50), mb = MensagemTeste("0000000B", 60);
  std::thread ta([&] {
    for (int i = 0; i < 50; ++i) EcoFunciona(a, ma);
  });
  std::thread tb([&] {
    for (int i = 0; i < 50; ++i) EcoFunciona(b, mb);
  });
  ta.join();
  tb.join();

  quebrada.Fecha();
  // The close cuts off the pending read, and the text still gives the announced 100 as the length
  // expected.
  EXPECT_TRUE(avisos.AguardaConsole("Recebido= -1, Esperado= 100, IP= 127.0.0.1/0"));
  EcoFunciona(a, ma);
  EcoFunciona(b, mb);
  // 50 exchanges on each line and one more on each afterwards. The broken frame never reached the
  // intake.
  EXPECT_EQ(receptor.Quantas(), 102u);
}

TEST_F(TransporteTcp, FloodingLineThatStopsReadingDoesNotStallOthers) {
  p.TempoLimiteEnvioMs = 300;
  Inicia();
  ConexaoTerminal inundacao, vizinho;
  Conecta(inundacao);
  int pequeno = 4096;  // a small receive window so that the echoes back up quickly
  setsockopt(inundacao.socket(), SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
  Conecta(vizinho);

  auto grande = MensagemTeste("0000000C", 30000);
  std::atomic<bool> fim{false};
  // Sends without reading a single reply, so the echoes fill the buffers until the service cannot
  // send. It stops when its own send fails or when fim is set.
  std::thread t1([&] {
    for (int i = 0; i < 2000 && !fim; ++i)
      if (!inundacao.EnviaMensagem(grande, 1000)) break;
  });
  // The neighbour keeps being answered while the flooded line is stuck.
  for (int i = 0; i < 20; ++i) EcoFunciona(vizinho, MensagemTeste("0000000D"));

  // The stalled echo gives up after the send limit instead of holding its thread.
  EXPECT_TRUE(Aguarda(receptor.m, receptor.cv, 20000, [&] {
    for (int r : receptor.envios)
      if (r == kRespostaFalhaEnvio) return true;
    return false;
  }));
  // Set before the join, or the thread could go on through all 2000 messages. The connection is
  // closed only after the join, because the thread is still using it.
  fim = true;
  t1.join();
  inundacao.Fecha();
  EXPECT_TRUE(Aguarda(receptor.m, receptor.cv, 10000, [&] { return !receptor.liberadas.empty(); }));
  EcoFunciona(vizinho, MensagemTeste("0000000D"));
}

TEST_F(TransporteTcp, ReplyCutInTheMiddleShutsTheLineAndASlowSendIsAudited) {
  // Just over three seconds, so that the audited duration comes out as 3 in whole seconds.
  p.TempoLimiteEnvioMs = 3100;
  Inicia();
  // The test sends the reply itself, after shrinking the buffers, so the echo must not answer
  // first.
  receptor.eco = false;
  ConexaoTerminal c;
  Conecta(c);
  int pequeno = 4096;
  setsockopt(c.socket(), SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
  ASSERT_TRUE(c.EnviaMensagem(MensagemTeste("0000001A")));
  ASSERT_TRUE(receptor.AguardaRecebidas(1));
  auto r = receptor.Ultima();
  // Small buffers on both sides: a 60,000-byte frame cannot go out while nobody reads.
  ASSERT_EQ(t->conexoes().ExecutaEnvio(r.conexao.conexao, [&](int s) {
    return setsockopt(s, SOL_SOCKET, SO_SNDBUF, &pequeno, sizeof pequeno);
  }), 0);
  auto resposta = QuadroResposta(MensagemTeste("0000001A", 60000));
  // The company, terminal and address given here are the ones that must appear in the audit record
  // below.
  DestinoRespostaPdv d{r.conexao.conexao, r.porta, {'E', 'M', 'P', 'R', 'E', 'S', 'A', '1'},
                       {'0', '0', '0', '0', '0', '0', '1', 'A'}, r.conexao.endereco};
  EXPECT_EQ(t->EnviaRespostaPdv(d, resposta), kRespostaFalhaEnvio);
  // The terminal could only misread the rest: the line ends without waiting for it.
  EXPECT_TRUE(receptor.AguardaLiberada(r.conexao.conexao));
  EXPECT_TRUE(c.AguardaFechamento(5000));

  auto lentos = avisos.Audit('T');
  ASSERT_EQ(lentos.size(), 1u);
  const auto& t32 = lentos[0].dados;
  ASSERT_EQ(t32.size(), 32u);
  auto u32 = [&](size_t pos) {
    // Low byte first. The top byte is widened to unsigned before its shift, since a value of 0x80
    // or more would otherwise run into the sign bit of an int.
    return t32[pos] | t32[pos + 1] << 8 | t32[pos + 2] << 16 | static_cast<uint32_t>(t32[pos + 3]) << 24;
  };
  EXPECT_EQ(u32(0), 3u);  // seconds
  EXPECT_EQ(u32(4), 0u);  // the failed piece's result
  EXPECT_EQ(u32(8), static_cast<uint32_t>(r.conexao.conexao));
  // Three 4-byte numbers fill bytes 0 to 11, then company and terminal take 8 bytes each without a
  // separator, and the address takes the last 4.
  EXPECT_EQ(std::string(t32.begin() + 12, t32.begin() + 28), "EMPRESA10000001A");
  EXPECT_EQ(std::vector<uint8_t>(t32.begin() + 28, t32.end()), (std::vector<uint8_t>{127, 0, 0, 1}));
}

// Watches a connection for `janelaMs` and notes how many bytes stood ready each time
// new bytes arrived (after letting a piece settle).
std::vector<int> PedacosRecebidos(ConexaoTerminal& c, size_t total, int janelaMs) {
  std::vector<int> pedacos;
  size_t lidos = 0;
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(janelaMs);
  // Ends when the total has been read or the window has run out, so a missing piece shortens the
  // list instead of hanging the test.
  while (lidos < total && std::chrono::steady_clock::now() < limite) {
    if (c.BytesDisponiveis() <= 0) {
      std::this_thread::sleep_for(2ms);
      continue;
    }
    // Must stay well below the interval between fragments: at 100 ms against 400, a piece arrives
    // complete and the next one has not yet started. A longer pause would count two pieces as one.
    std::this_thread::sleep_for(100ms);
    int n = c.BytesDisponiveis();
    std::vector<uint8_t> b(static_cast<size_t>(n));
    if (c.RecebeBytes(b, 1000) != Leitura::Quadro) break;
    pedacos.push_back(n);
    lidos += static_cast<size_t>(n);
  }
  return pedacos;
}

TEST_F(TransporteTcp, ReplyGoesOutInFragmentsOnTheMainPortAndWholeOnNac) {
  p.TamanhoMaximoFragmento = 100;
  p.IntervaloEntreFragmentos = 400;
  Inicia({kPortaPrincipal, kPortaNac});
  receptor.eco = false;
  ConexaoTerminal principal, nac(TipoPorta::Nac);
  Conecta(principal);
  Conecta(nac);
  ASSERT_TRUE(principal.EnviaMensagem(MensagemTeste("0000000E")));
  // Waiting here before the second terminal sends makes sure that Ultima returns the main port's
  // message.
  ASSERT_TRUE(receptor.AguardaRecebidas(1));
  auto rp = receptor.Ultima();
  ASSERT_TRUE(nac.EnviaMensagem(MensagemTeste("0000000F")));
  ASSERT_TRUE(receptor.AguardaRecebidas(2));
  auto rn = receptor.Ultima();

  // 218 data bytes, the 30-byte header and the length word make 250, which splits into 100, 100
  // and 50.
  auto resposta = QuadroResposta(MensagemTeste("0000000E", 218));
  ASSERT_EQ(resposta.size(), 250u);
  DestinoRespostaPdv dp{rp.conexao.conexao, rp.porta, {}, {}, 0};
  int enviado = 0;
  // Sent from another thread because the call spans the gaps between fragments, and the pieces
  // have to be watched while they go out.
  std::thread envio([&] { enviado = t->EnviaRespostaPdv(dp, resposta); });
  EXPECT_EQ(PedacosRecebidos(principal, 250, 5000), (std::vector<int>{100, 100, 50}));
  envio.join();
  // enviado is a plain int, so it is read only after the join.
  EXPECT_EQ(enviado, 250);

  DestinoRespostaPdv dn{rn.conexao.conexao, rn.porta, {}, {}, 0};
  std::thread envioNac([&] { enviado = t->EnviaRespostaPdv(dn, resposta); });
  // The 250 bytes go out unchanged behind a 2-byte outer length and the 5-byte header. The reply's
  // own length word serves as the inner length, and the count returned includes the added 7 bytes.
  EXPECT_EQ(PedacosRecebidos(nac, 257, 5000), (std::vector<int>{257}));
  envioNac.join();
  EXPECT_EQ(enviado, 257);
}

TEST_F(TransporteTcp, SimulatorPiecesStillDeliverTheWholeFrame) {
  p.ModoSimulador = true;
  p.HabilitaFragmentacao = true;
  Inicia();
  ConexaoTerminal c;
  Conecta(c);
  // 40 data bytes, 30 of header and 2 of length make the 72. Only the content is compared, so the
  // number of pieces is not checked.
  EcoFunciona(c, MensagemTeste("00000010", 40));  // 72-byte reply: at most two pieces
}

TEST_F(TransporteTcp, ReplyToAConnectionThatHasGoneFailsAndReachesNobodyElse) {
  Inicia();
  receptor.eco = false;
  ConexaoTerminal a;
  Conecta(a);
  ASSERT_TRUE(a.EnviaMensagem(MensagemTeste("00000011")));
  ASSERT_TRUE(receptor.AguardaRecebidas(1));
  auto ra = receptor.Ultima();
  a.Fecha();
  // Waits until the service has let go of the first connection, so that the next one can reuse its
  // descriptor.
  ASSERT_TRUE(receptor.AguardaLiberada(ra.conexao.conexao));

  // The next terminal most likely gets the same descriptor on the service's side.
  ConexaoTerminal b;
  Conecta(b);
  ASSERT_TRUE(b.EnviaMensagem(MensagemTeste("00000012")));
  ASSERT_TRUE(receptor.AguardaRecebidas(2));
  auto rb = receptor.Ultima();
  // Ids are not handed out again even if the descriptor is, which is what keeps a late reply away
  // from the newcomer.
  ASSERT_NE(rb.conexao.conexao, ra.conexao.conexao);

  auto resposta = QuadroResposta(MensagemTeste("00000011"));
  DestinoRespostaPdv velho{ra.conexao.conexao, ra.porta, {}, {}, 0};
  EXPECT_EQ(t->EnviaRespostaPdv(velho, resposta), kRespostaConexaoEncerrada);
  EXPECT_FALSE(t->EncerraConexao(ra.conexao.conexao));
  DestinoRespostaPdv nenhum;
  // A destination that never had a connection gives a different result from one whose connection
  // has ended.
  EXPECT_EQ(t->EnviaRespostaPdv(nenhum, resposta), kRespostaSemConexao);
  // Gives any misdirected bytes time to arrive before the check that there are none.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(b.BytesDisponiveis(), 0);

  DestinoRespostaPdv novo{rb.conexao.conexao, rb.porta, {}, {}, 0};
  auto respostaB = QuadroResposta(MensagemTeste("00000012"));
  EXPECT_EQ(t->EnviaRespostaPdv(novo, respostaB), static_cast<int>(respostaB.size()));
  Resposta r;
  ASSERT_EQ(b.RecebeQuadro(r, 5000), Leitura::Quadro);
  EXPECT_EQ(r.mensagem, MensagemTeste("00000012"));

  // The intake's "close the socket" from another thread: the owner ends the line.
  EXPECT_TRUE(t->EncerraConexao(rb.conexao.conexao));
  EXPECT_TRUE(b.AguardaFechamento(5000));
  // The request only starts the closing, so the release is awaited before the same destination is
  // expected to fail.
  EXPECT_TRUE(receptor.AguardaLiberada(rb.conexao.conexao));
  EXPECT_EQ(t->EnviaRespostaPdv(novo, respostaB), kRespostaConexaoEncerrada);
}

TEST_F(TransporteTcp, AddressConversionRefusalClosesTheLineWithItsText) {
  Inicia();
  struct Caso {
    ConversaoEndereco conversao;
    std::string texto;
  };
  const Caso casos[] = {
      {ConversaoEndereco::SemEmpresa, "Empresa indefinida para 127.0.0.1 "},
      {ConversaoEndereco::SemTerminal, "Terminal nao definido para IP 127.0.0.1 "},
  };
  for (const auto& caso : casos) {
    // Changed while no connection of this test is open, since the field is read without a lock.
    receptor.conversao = caso.conversao;
    ConexaoTerminal c;
    Conecta(c);
    // The terminal has sent nothing, so the address is judged on connecting and not at the first
    // message.
    EXPECT_TRUE(c.AguardaFechamento(5000));
    EXPECT_TRUE(avisos.AguardaMonitor(caso.texto)) << caso.texto;
  }
  EXPECT_EQ(receptor.Quantas(), 0u);

  receptor.conversao = ConversaoEndereco::Aceita;
  receptor.empresaDoEndereco = {'&', 0, 0, 0, 0, 0, 0, 0};
  ConexaoTerminal c;
  Conecta(c);
  EcoFunciona(c, MensagemTeste("00000013"));
  // What the conversion writes into the connection data must still be there when a message is
  // delivered.
  EXPECT_EQ(receptor.Ultima().conexao.empresaEndereco[0], '&');
}

TEST_F(TransporteTcp, ListenerOnAPortInUseFailsWithTheBindText) {
  Inicia();
  std::string erro;
  // The main listener already holds this port, and asking for another type does not make it
  // available.
  EXPECT_EQ(t->IniciaEscuta(kPortaNac, portas[kPortaPrincipal], erro), kEscutaFalhaSocket);
  EXPECT_EQ(erro, "Erro n# " + std::to_string(EADDRINUSE));
}

// The bodies of the tests below run in a child process of their own.
void IniciaComPortaOcupada() {
  std::string erro;
  // Held open until the process ends, so the port is still taken when start-up tries to bind it.
  int ocupado = CriaSocketEscuta(0, erro);
  ParametrosTcp p;
  p.PortaLanvek = 0;
  p.portasNac = {PortaLocalSocket(ocupado)};
  ReceptorEco receptor;
  AvisosGravados avisos;
  avisos.ecoStderr = true;
  TransporteTcpPdv t(p, receptor, avisos);
  t.IniciaEscutasLanvek();
  // Reached only if start-up survives the failed bind. The parent expects exit code 1, so this 0
  // makes the test fail.
  std::_Exit(0);
}

void AcceptSemDescritores() {
  ParametrosTcp p;
  p.PortaLanvek = 0;
  p.trace = true;
  ReceptorEco receptor;
  AvisosGravados avisos;
  avisos.ecoStderr = true;
  TransporteTcpPdv t(p, receptor, avisos);
  receptor.transporte = &t;
  std::string erro;
  int porta = t.IniciaEscuta(kPortaPrincipal, 0, erro);
  if (porta <= 0) std::_Exit(10);
  // The sanitizer's type check needs a pipe the first time it meets a dynamic type; let
  // it meet this one (the listener's trace line) while descriptors are still free.
  if (!avisos.AguardaConsole("executados os cmds Socket, Bind e Listen")) std::_Exit(14);

  rlimit lim{};
  // The original limit is kept so that it can be restored before the port is tried again.
  getrlimit(RLIMIT_NOFILE, &lim);
  // A low limit keeps the filling loop short. The hard limit stays as it was, which allows the
  // soft one to be raised again.
  rlimit baixo{256, lim.rlim_max};
  setrlimit(RLIMIT_NOFILE, &baixo);
  int fd = socket(AF_INET, SOCK_STREAM, 0);  // the terminal's socket, made first
  std::vector<int> ocupados;
  // Duplicates descriptor 0 until the call fails, which leaves the process none for an accepted
  // connection.
  for (int d; (d = dup(0)) >= 0;) ocupados.push_back(d);
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_port = htons(static_cast<uint16_t>(porta));
  destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The system completes the connection from the listen queue without any accept, so this works
  // although the service can take no descriptor.
  connect(fd, reinterpret_cast<sockaddr*>(&destino), sizeof destino);
  // The descriptors are still exhausted during this wait, so the listener has to recover with no
  // more than what closing its old socket frees. The exit codes from 10 to 14 tell which step
  // failed.
  if (!avisos.AguardaMonitor("Recepcao re-estabelecida", 10000)) std::_Exit(11);
  for (int d : ocupados) close(d);
  close(fd);
  setrlimit(RLIMIT_NOFILE, &lim);

  // A new connection to the same port number, because the recreated socket must serve where the
  // old one did.
  ConexaoTerminal c;
  if (c.Conecta("127.0.0.1", static_cast<uint16_t>(porta), 5000, erro) != 0) std::_Exit(12);
  auto msg = MensagemTeste("00000014");
  Resposta r;
  if (!c.EnviaMensagem(msg) || c.RecebeQuadro(r, 5000) != Leitura::Quadro || r.mensagem != msg)
    std::_Exit(13);
  // Printed only after a complete exchange. The expected output ends with this text, so the parent
  // sees that service resumed.
  std::fprintf(stderr, "servindo de novo\n");
  std::_Exit(0);
}

TEST(TransporteTcpMorte, StartUpEndsTheProcessWhenAPortIsInUse) {
  // This style runs the binary afresh for the child instead of just forking, which matters because
  // the body starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(IniciaComPortaOcupada(), ::testing::ExitedWithCode(1),
              "monitor: Erro n# " + std::to_string(EADDRINUSE));
}

// An accept that fails for the listener's own reasons (no descriptors left) is reported,
// the listening socket is made again and the port keeps serving.
TEST(TransporteTcpMorte, FailedAcceptRecreatesTheListeningSocket) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern fixes the order of the texts: the accept error, its number, the recovery, then
  // service again. (.|\n)* lets other output stand between them across line ends.
  EXPECT_EXIT(AcceptSemDescritores(), ::testing::ExitedWithCode(0),
              "monitor: Erro no accept \\(Lanvek\\)(.|\n)*console: Resultado do ACCEPT " +
                  std::to_string(EMFILE) +
                  " (.|\n)*monitor: Recepcao re-estabelecida(.|\n)*servindo de novo");
}

}  // namespace
