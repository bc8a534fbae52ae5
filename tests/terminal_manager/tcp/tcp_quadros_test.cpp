// NAC/MegaNAC headers, port lists and the socket layer's edges.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/tcp/tcp_quadros.h"
#include "terminal_manager/tcp/tcp_socket.h"

namespace {

// Checks the byte-level layer under the terminal transport: NAC and MegaNAC headers, port lists,
// the packed listen argument and the socket calls. The header tests work through an
// EstadoPortaPdv: RetiraCabecalhoNac stores five header bytes in it and PoeCabecalhoNac builds the
// reply's header from them, so the request must be unwrapped before its reply is wrapped with the
// same state. The socket tests use a connected pair or a loopback port, with both ends driven from
// one thread.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> r;
  for (int b : v) r.push_back(static_cast<uint8_t>(b));
  return r;
}

std::vector<uint8_t> Concatena(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The bytes cycle through seven values, 'M' to 'S' by default, so a message shifted by a byte or
// two no longer compares equal.
std::vector<uint8_t> Mensagem(size_t n, uint8_t primeiro = 'M') {
  std::vector<uint8_t> m(n);
  for (size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(primeiro + i % 7);
  return m;
}

TEST(TcpCabecalhoNac, NacBodyIsUnwrappedAndReplyGetsSwappedHeader) {
  // The body after the outer length 0x002F: header 60 00 01 00 02, inner length 40.
  auto msg = Mensagem(40);
  // The inner length is low byte first, 0x28 0x00 for 40, unlike the outer length, which is high
  // byte first.
  auto corpo = Concatena(Bytes({0x60, 0x00, 0x01, 0x00, 0x02, 0x28, 0x00}), msg);
  EstadoPortaPdv estado;
  estado.tipoPorta = kPortaNac;
  ASSERT_EQ(RetiraCabecalhoNac(estado, corpo), 40);
  // Only the returned length says where the message ends; the test does not rely on the vector's
  // size.
  EXPECT_EQ(std::vector<uint8_t>(corpo.begin(), corpo.begin() + 40), msg);
  EXPECT_EQ(estado.cabecalhoNac, (std::array<uint8_t, 5>{0x60, 0x00, 0x01, 0x00, 0x02}));

  auto resposta = Concatena(Bytes({0x20, 0x00}), Mensagem(32, 'r'));  // LE length + message
  auto quadro = resposta;
  // The outer length counts header and reply, 5 + 34 = 39, but not its own 2 bytes, so the frame
  // has 41. After 0x60 the two byte pairs change places: 00 01 00 02 goes back as 00 02 00 01.
  ASSERT_EQ(PoeCabecalhoNac(estado, quadro), 34 + 7);
  EXPECT_EQ(quadro, Concatena(Bytes({0x00, 34 + 5, 0x60, 0x00, 0x02, 0x00, 0x01}), resposta));
}

TEST(TcpCabecalhoNac, MegaNacHeaderIs21BytesUnlessTheMessageIsEnveloped) {
  struct Caso {
    const char* nome;
    std::vector<uint8_t> corpo;
    int esperado;  // inner length, -1 refused
    std::vector<uint8_t> inicio;
  };
  auto longo = Concatena(Bytes({0x11, 0xA1, 0xA2, 0xB1, 0xB2}), std::vector<uint8_t>(16, 0xEE));
  auto env = std::vector<uint8_t>{'[', 'Z', 'e', 'l', 't', 'o', '-', '0', ']', 'x', 'y'};
  // The expected length follows from the body size, not from the inner length bytes. The enveloped
  // body has 7 + 11 + 20 = 38 bytes and gives 31 although its inner length says 11; the last one
  // has 23 bytes and gives 0 although 'h' and 'i' stand where the length would be.
  std::vector<Caso> casos = {
      {"21-byte header", Concatena(Concatena(longo, Bytes({30, 0})), Mensagem(30)), 30, Mensagem(30)},
      {"enveloped, 5-byte header",
       Concatena(Concatena(Bytes({0x11, 0xA1, 0xA2, 0xB1, 0xB2, 11, 0}), env), Mensagem(20)), 31, env},
      {"header + length exactly, empty message", Concatena(longo, Bytes({0, 0})), 0, {}},
      {"one byte short of header + length", Concatena(longo, Bytes({0})), -1, {}},
      {"\"[Zelto\" without the dash is not an envelope",
       Concatena(Bytes({0x11, 0xA1, 0xA2, 0xB1, 0xB2, 9, 0}), Bytes({'[', 'Z', 'e', 'l', 't', 'o', '+', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'})),
       0, {}},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EstadoPortaPdv estado;
    estado.tipoPorta = kPortaMegaNac;
    auto antes = c.corpo;
    int n = RetiraCabecalhoNac(estado, c.corpo);
    ASSERT_EQ(n, c.esperado);
    // A refusal must leave both the body and the stored header as they were.
    if (n < 0) {
      EXPECT_EQ(c.corpo, antes);
      EXPECT_EQ(estado.cabecalhoNac, (std::array<uint8_t, 5>{}));
      continue;
    }
    EXPECT_EQ(estado.cabecalhoNac, (std::array<uint8_t, 5>{0x11, 0xA1, 0xA2, 0xB1, 0xB2}));
    // Keeps the range below inside the message; inicio may be shorter than n, as with the
    // envelope, where just its 11 bytes are compared.
    ASSERT_GE(static_cast<size_t>(n), c.inicio.size());
    EXPECT_EQ(std::vector<uint8_t>(c.corpo.begin(), c.corpo.begin() + c.inicio.size()), c.inicio);
  }
}

TEST(TcpCabecalhoNac, ShortNacBodiesAreRefusedWithoutTouchingAnything) {
  for (size_t n = 0; n < 7; ++n) {
    std::vector<uint8_t> corpo(n, 0x55);
    EstadoPortaPdv estado;
    estado.tipoPorta = kPortaNac;
    EXPECT_EQ(RetiraCabecalhoNac(estado, corpo), -1) << n;
    EXPECT_EQ(corpo, std::vector<uint8_t>(n, 0x55));
  }
  // A MegaNAC body too short even to hold the marker check's bytes.
  std::vector<uint8_t> curto = {'1', '2', '3', '4', '5', '6', '7', '[', 'Z'};
  // Nine bytes would hold the short form's 5 + 2, but the marker is cut after "[Z", and the long
  // form needs 23.
  EstadoPortaPdv mega;
  mega.tipoPorta = kPortaMegaNac;
  EXPECT_EQ(RetiraCabecalhoNac(mega, curto), -1);
}

TEST(TcpCabecalhoNac, ReplyThatWouldOverflowTheOuterLengthIsRefused) {
  EstadoPortaPdv estado;
  estado.tipoPorta = kPortaNac;
  std::vector<uint8_t> vazio;
  EXPECT_EQ(PoeCabecalhoNac(estado, vazio), -1);
  // 65530 bytes plus the 5 of the header make 65535, the largest 16-bit outer length; one byte
  // more is refused and the reply keeps its size.
  std::vector<uint8_t> maximo(0xFFFF - 5, 1);
  EXPECT_EQ(PoeCabecalhoNac(estado, maximo), 0xFFFF + 2);
  EXPECT_EQ(maximo[0], 0xFF);
  EXPECT_EQ(maximo[1], 0xFF);
  std::vector<uint8_t> grande(0xFFFF - 4, 1);
  EXPECT_EQ(PoeCabecalhoNac(estado, grande), -1);
  EXPECT_EQ(grande.size(), 0xFFFFu - 4);
}

TEST(TcpListaPortas, ReadsUpToTheFirstBadNumber) {
  struct Caso {
    const char* texto;
    std::vector<uint16_t> portas;
  };
  // A part that is no number or lies outside 1 to 65535 ends the reading, and the ports before it
  // stay. Text after a number is skipped up to the next ';', so "4100 4101;4102" loses 4101. Of 18
  // ports the first 16 fit the array.
  const Caso casos[] = {
      {"", {}},
      {"4100;4101", {4100, 4101}},
      {"4100;x;4102", {4100}},
      {" 4100; +4101;4102", {4100, 4101, 4102}},
      {"4100;0;4102", {4100}},
      {"65535;65536", {65535}},
      {"-1;4100", {}},
      {"4100;", {4100}},
      {"4100 4101;4102", {4100, 4102}},
      {"99999999999999", {}},
      {"1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto& c : casos) {
    std::array<uint16_t, kMaxPortasExtras> portas{};
    int n = LeListaPortas(portas, c.texto);
    ASSERT_EQ(n, static_cast<int>(c.portas.size())) << c.texto;
    EXPECT_EQ(std::vector<uint16_t>(portas.begin(), portas.begin() + n), c.portas) << c.texto;
  }
}

TEST(TcpArgumentoEscuta, PortAndTypeShareTheThreadArgument) {
  // The low 16 bits hold the port and the type sits above them: 4100 is 0x1004, and with kPortaNac
  // it becomes 0x11004. For the main port the number is not carried, so 4096 gives 0.
  EXPECT_EQ(ArgumentoEscuta(kPortaPrincipal, 4096), 0u);
  EXPECT_EQ(ArgumentoEscuta(kPortaNac, 4100), 0x11004u);
  EXPECT_EQ(ArgumentoEscuta(kPortaMegaNac, 4200), 0x21068u);
  EXPECT_EQ(TipoPortaDoArgumento(0x21068), kPortaMegaNac);
  EXPECT_EQ(PortaDoArgumento(0x21068), 4200);
}

// A connected pair of stream sockets (loopback TCP would do the same; this is simpler).
struct Par {
  int a = -1, b = -1;
  // If socketpair fails both ends stay -1, which is why each test using a Par first asserts on
  // par.a.
  Par() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      a = fds[0];
      b = fds[1];
    }
  }
  // A test that closes an end itself must set it to -1, or the same descriptor number would be
  // closed twice.
  ~Par() {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
  }
};

TEST(TcpSocket, ReceiveWaitsPerCallAndCountsAnEmptyRequestAsFailure) {
  Par par;
  ASSERT_GE(par.a, 0);
  uint8_t buf[4];
  EXPECT_EQ(RecebeSocket(par.a, std::span<uint8_t>(buf, 0), 1), kRecebeFalhou);
  EXPECT_EQ(RecebeSocket(par.a, buf, 1), kRecebeTempoEsgotado);

  // A time-out in the middle keeps what arrived; the resumed receive finishes it.
  ASSERT_EQ(write(par.b, "ab", 2), 2);
  // The count goes in and out: the time-out leaves it at 2, and the second call continues from
  // there in the same buffer. That call returns the total of 4, not the 2 new bytes.
  size_t recebidos = 0;
  EXPECT_EQ(RecebeSocketParcial(par.a, buf, recebidos, 1), kRecebeTempoEsgotado);
  EXPECT_EQ(recebidos, 2u);
  ASSERT_EQ(write(par.b, "cd", 2), 2);
  EXPECT_EQ(RecebeSocketParcial(par.a, buf, recebidos, 1), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");

  close(par.b);
  par.b = -1;
  EXPECT_EQ(RecebeSocket(par.a, buf, 0), kRecebeFalhou);
}

TEST(TcpSocket, SendWritesEveryByteOrReportsHowFarItGot) {
  Par par;
  ASSERT_GE(par.a, 0);
  std::vector<uint8_t> dados = Mensagem(10000);
  size_t enviados = 0;
  // Nothing reads until this call returns, so the 10000 bytes must fit in the socket buffers.
  EXPECT_EQ(EnviaSocket(par.a, dados, OpcoesEnvio{}, &enviados), 10000);
  EXPECT_EQ(enviados, 10000u);
  std::vector<uint8_t> lido(10000);
  EXPECT_EQ(RecebeSocket(par.b, lido, 2), 10000);
  EXPECT_EQ(lido, dados);

  // Nobody reads: the send limit ends the wait and tells how much went out.
  int pequeno = 4096;
  // With a small send buffer and no reader, 4 MiB cannot be taken in whole, so the send has to run
  // into its limit.
  setsockopt(par.a, SOL_SOCKET, SO_SNDBUF, &pequeno, sizeof pequeno);
  ASSERT_EQ(DefineTempoEnvioSocket(par.a, 100), 0);
  std::vector<uint8_t> muito(4 * 1024 * 1024, 7);
  OpcoesEnvio limite;
  limite.tempoLimiteMs = 300;
  // A send cut short returns 0 rather than a partial count; the bytes already gone show up in
  // enviados alone.
  EXPECT_EQ(EnviaSocket(par.a, muito, limite, &enviados), 0);
  EXPECT_GT(enviados, 0u);
  EXPECT_LT(enviados, muito.size());

  close(par.b);
  par.b = -1;
  EXPECT_EQ(EnviaSocket(par.a, dados, OpcoesEnvio{}, &enviados), 0);  // no SIGPIPE either
}

TEST(TcpSocket, ListeningOnAPortInUseGivesTheBindErrorText) {
  std::string erro;
  // Port 0 lets the system pick a free port, which PortaLocalSocket then reads back. The socket
  // must stay open until the second bind has failed.
  int s = CriaSocketEscuta(0, erro);
  ASSERT_GE(s, 0) << erro;
  uint16_t porta = PortaLocalSocket(s);
  ASSERT_NE(porta, 0);
  int outro = CriaSocketEscuta(porta, erro);
  EXPECT_EQ(outro, -1);
  EXPECT_EQ(erro, "Erro n# " + std::to_string(EADDRINUSE));
  close(s);

  std::string nada;
  EXPECT_EQ(CarregaWinsock(nada), 0);
  EXPECT_TRUE(nada.empty());
  EXPECT_EQ(TrocaBytes16(0x1234), 0x3412);
}

TEST(TcpSocket, AcceptGivesTheDottedPeerAddress) {
  std::string erro;
  int s = CriaSocketEscuta(0, erro);
  ASSERT_GE(s, 0) << erro;
  int c = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_port = htons(PortaLocalSocket(s));
  destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The system completes the connection for a listening socket before anyone accepts it, so one
  // thread can play both sides.
  ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&destino), sizeof destino), 0);
  char texto[16];
  uint32_t endereco = 1;
  int a = -1;
  for (int i = 0; i < 200 && a < 0; ++i) {  // the listening socket does not block
    a = AceitaConexao(s, texto, endereco);
    if (a < 0) usleep(10000);
  }
  ASSERT_GT(a, 0);
  EXPECT_STREQ(texto, "127.0.0.1");
  // The address is handed over in network byte order, hence the htonl.
  EXPECT_EQ(endereco, htonl(INADDR_LOOPBACK));
  FechaSocket(a);
  FechaSocket(-1);  // nothing
  close(c);
  // No other client is waiting, so the accept fails, and both outputs are cleared instead of
  // keeping the previous peer's address.
  EXPECT_LT(AceitaConexao(s, texto, endereco), 0);
  EXPECT_EQ(endereco, 0u);
  EXPECT_STREQ(texto, "");
  close(s);
}

}  // namespace
