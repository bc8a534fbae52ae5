// The client library Fenkal, loaded by path as the report program loads it, against a
// scripted server on loopback where the terminal manager cannot help: the request as it
// goes out, the acknowledgement and a reply as they come back, replies that are refused,
// a receive that never waits, the arguments refused before anything is sent, the port
// setting, and the bounds of the connection and the send.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/comum/fenkal_util.h"
#include "tests/comum/servidor_roteirizado.h"

namespace {

using Relogio = std::chrono::steady_clock;
constexpr int kLimiteMs = 10000;
const std::string kChave = "1218004217AP";  // MMDD, NSU, network 125

void PoeU16(std::vector<uint8_t>& v, size_t pos, size_t n) {
  v[pos] = static_cast<uint8_t>(n & 0xFF);
  v[pos + 1] = static_cast<uint8_t>((n >> 8) & 0xFF);
}

// A reply message: `cabecalho` (30 bytes) with the data length of `dados`, then `dados`.
std::vector<uint8_t> Resposta(std::vector<uint8_t> cabecalho, const std::vector<uint8_t>& dados,
                              uint8_t classe) {
  cabecalho.resize(30);
  cabecalho[2] = classe;
  PoeU16(cabecalho, 28, dados.size());
  cabecalho.insert(cabecalho.end(), dados.begin(), dados.end());
  return cabecalho;
}

// The frame on the main port: u16 little-endian length, then the message.
std::vector<uint8_t> Quadro(const std::vector<uint8_t>& msg) {
  std::vector<uint8_t> q(2);
  PoeU16(q, 0, msg.size());
  q.insert(q.end(), msg.begin(), msg.end());
  return q;
}

std::vector<uint8_t> ItemCurto(char tag, const std::string& dados) {
  std::vector<uint8_t> v(dados.size() + 2);
  v[0] = static_cast<uint8_t>(dados.size() + 1);
  v[1] = static_cast<uint8_t>(tag);
  std::copy(dados.begin(), dados.end(), v.begin() + 2);
  return v;
}

std::vector<uint8_t> ItemLongo(char tag, size_t tamDados) {
  std::vector<uint8_t> v(tamDados + 5, 'x');
  v[0] = 1;
  v[1] = 'X';
  PoeU16(v, 2, tamDados + 1);
  v[4] = static_cast<uint8_t>(tag);
  return v;
}

// The library is pointed at the scripted server with the port setting.
class FenkalTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fenkal_.Carregada()) << fenkal_.erro();
    ASSERT_NE(servidor_.porta(), 0);
    DefinePorta(std::to_string(servidor_.porta()));
  }
  void TearDown() override { unsetenv("ZELTO_PORTA_LANVEK"); }
  static void DefinePorta(const std::string& v) { setenv("ZELTO_PORTA_LANVEK", v.c_str(), 1); }

  // Connected, one settlement sent and its request read by the server.
  void ConectaEEnvia(std::vector<uint8_t>& pedido, uint16_t sequencia = 7) {
    ASSERT_EQ(fenkal_.Conecta("127.0.0.1", "PDV00012"), 0);
    ASSERT_TRUE(servidor_.Aceita());
    ASSERT_EQ(fenkal_.Envia(134, 48, sequencia, kChave, "LOJA0001"), 0);
    pedido = servidor_.RecebePedido();
    ASSERT_EQ(pedido.size(), 42u);
  }

  // Receives until something other than "nothing yet" comes, within the bound.
  int32_t RecebeAteResultado(std::vector<uint8_t>& itens, uint16_t& status, uint16_t& seq,
                             int32_t tamanho = 11000) {
    const auto limite = Relogio::now() + std::chrono::milliseconds(kLimiteMs);
    int32_t r = 0;
    while ((r = fenkal_.Recebe(itens, status, seq, tamanho)) == 0 && status == 0xFFFF &&
           Relogio::now() < limite)
      usleep(2000);
    return r;
  }

  ServidorRoteirizado servidor_;
  ClienteFenkal fenkal_;
};

TEST_F(FenkalTeste, PedidoReconhecimentoERespostaComoOTerminal) {
  std::vector<uint8_t> pedido;
  ASSERT_NO_FATAL_FAILURE(ConectaEEnvia(pedido, 0x0107));
  // The request: header of a version-0x205 terminal message, the key as its data.
  EXPECT_EQ(pedido[0] | pedido[1] << 8, 0x205);
  EXPECT_EQ(pedido[2], 134);
  EXPECT_EQ(pedido[3], 48);
  EXPECT_EQ(std::string(pedido.begin() + 4, pedido.begin() + 12), "PDV00012");
  EXPECT_EQ(std::string(pedido.begin() + 12, pedido.begin() + 15), "012");
  EXPECT_EQ(pedido[15] | pedido[16] << 8, 0x0107);
  EXPECT_EQ(pedido[17], 0);
  EXPECT_EQ(static_cast<int16_t>(pedido[18] | pedido[19] << 8), -1);
  EXPECT_EQ(std::string(pedido.begin() + 20, pedido.begin() + 28), "LOJA0001");
  EXPECT_EQ(pedido[28] | pedido[29] << 8, 12);
  EXPECT_EQ(std::string(pedido.begin() + 30, pedido.end()), kChave);

  // Nothing has come: the receive answers at once, with nothing filled.
  std::vector<uint8_t> itens;
  uint16_t status = 0xFFFF, seq = 0xFFFF;
  const auto antes = Relogio::now();
  EXPECT_EQ(fenkal_.Recebe(itens, status, seq), 0);
  EXPECT_LT(Relogio::now() - antes, std::chrono::milliseconds(1000));
  EXPECT_EQ(status, 0xFFFF);
  EXPECT_EQ(seq, 0xFFFF);

  // The terminal manager's acknowledgement: the header back, no data. Taken, result 0,
  // the status its class, the sequence advanced.
  ASSERT_TRUE(servidor_.Envia(Quadro(Resposta(pedido, {}, 134))));
  EXPECT_EQ(RecebeAteResultado(itens, status, seq), 0);
  EXPECT_EQ(status, 134);
  EXPECT_EQ(seq, 0x0108);

  // A module's reply, in two pieces: nothing until it is whole, then its items.
  std::vector<uint8_t> dados = ItemCurto('D', "PENDENCIA RESOLVIDA");
  const std::vector<uint8_t> h = ItemCurto('H', std::string(85, '0'));
  dados.insert(dados.end(), h.begin(), h.end());
  const std::vector<uint8_t> q = Quadro(Resposta(pedido, dados, 0));
  ASSERT_TRUE(servidor_.Envia(std::vector<uint8_t>(q.begin(), q.begin() + 12)));
  status = 0xFFFF;
  EXPECT_EQ(fenkal_.Recebe(itens, status, seq), 0);
  EXPECT_EQ(status, 0xFFFF);
  ASSERT_TRUE(servidor_.Envia(std::vector<uint8_t>(q.begin() + 12, q.end())));
  EXPECT_EQ(RecebeAteResultado(itens, status, seq), static_cast<int32_t>(dados.size()));
  EXPECT_EQ(itens, dados);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seq, 0x0108);
}

// Replies refused as a whole (the link is then closed) or taken, checked against the
// bytes that came.
TEST_F(FenkalTeste, RespostasConferidas) {
  struct Caso {
    const char* nome;
    std::vector<uint8_t> quadro;  // as it goes on the wire (length word included)
    int32_t tamanho;              // the caller's buffer
    int32_t esperado;
  };
  std::vector<uint8_t> cab(30, 0);
  auto comDados = [&](const std::vector<uint8_t>& d) { return Quadro(Resposta(cab, d, 0)); };
  // Header announcing more (or less) data than the frame holds.
  std::vector<uint8_t> anunciaMais = Resposta(cab, ItemCurto('D', "ABCD"), 0);
  PoeU16(anunciaMais, 28, 10);
  std::vector<uint8_t> anunciaMenos = Resposta(cab, ItemCurto('D', "ABCD"), 0);
  PoeU16(anunciaMenos, 28, 3);
  std::vector<uint8_t> grande = ItemLongo('D', 11000 - 30 - 5);  // frame of exactly 11,000
  // Well formed but one byte over the limit.
  std::vector<uint8_t> acimaDoLimite = comDados(ItemLongo('D', 11001 - 30 - 5));
  std::vector<uint8_t> longoCortado = ItemLongo('D', 300);
  longoCortado.resize(200);

  const Caso casos[] = {
      {"quadro acima de 11000", acimaDoLimite, 11000, kFenkalRespostaInvalida},
      {"cabecalho curto", Quadro(std::vector<uint8_t>(20, 0)), 11000, kFenkalRespostaInvalida},
      {"dados anunciados a mais", Quadro(anunciaMais), 11000, kFenkalRespostaInvalida},
      {"dados anunciados a menos", Quadro(anunciaMenos), 11000, kFenkalRespostaInvalida},
      {"item alem dos dados", comDados({10, 'D', 'a', 'b'}), 11000, kFenkalRespostaInvalida},
      {"item sem tipo", comDados({0, 'D'}), 11000, kFenkalRespostaInvalida},
      {"longo cortado", comDados(longoCortado), 11000, kFenkalRespostaInvalida},
      {"longo inteiro", comDados(ItemLongo('D', 299)), 11000, 304},
      {"quadro de 11000", comDados(grande), 11000, 10970},
      {"maior que o buffer", comDados(ItemCurto('D', "TEXTO LONGO")), 10, kFenkalRespostaGrande},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(fenkal_.Conecta("127.0.0.1", "AF505003"), 0);
    ASSERT_TRUE(servidor_.Aceita());
    ASSERT_TRUE(servidor_.Envia(c.quadro));
    std::vector<uint8_t> itens;
    uint16_t status = 0xFFFF, seq = 0;
    EXPECT_EQ(RecebeAteResultado(itens, status, seq, c.tamanho), c.esperado);
    if (c.esperado < 0) {
      // Refused: the link is gone, nothing more is read from it.
      EXPECT_EQ(fenkal_.Recebe(itens, status, seq), kFenkalSemConexao);
      EXPECT_EQ(fenkal_.Envia(134, 48, 0, kChave, "LOJA0001"), kFenkalSemConexao);
    }
    fenkal_.Desconecta();
    servidor_.FechaCliente();
  }
}

TEST_F(FenkalTeste, ServidorQueFechaEncerraALigacao) {
  std::vector<uint8_t> pedido;
  ASSERT_NO_FATAL_FAILURE(ConectaEEnvia(pedido));
  servidor_.FechaCliente();
  std::vector<uint8_t> itens;
  uint16_t status = 0xFFFF, seq = 0;
  EXPECT_EQ(RecebeAteResultado(itens, status, seq), kFenkalConexaoPerdida);
  EXPECT_EQ(fenkal_.Recebe(itens, status, seq), kFenkalSemConexao);
}

// Refused before anything goes out; the link (when there is one) stays as it was.
TEST_F(FenkalTeste, ArgumentosRecusados) {
  for (const char* endereco : {"localhost", "127.1", "", "127.0.0.1 ", "0x7f.0.0.1",
                               "127.0.0.1:4096", "1234567890123456"}) {
    SCOPED_TRACE(endereco);
    EXPECT_EQ(fenkal_.Conecta(endereco, "PDV00012"), kFenkalArgumentoInvalido);
  }
  EXPECT_EQ(fenkal_.Conecta(nullptr, "PDV00012"), kFenkalArgumentoInvalido);
  EXPECT_EQ(fenkal_.Conecta("127.0.0.1", ""), kFenkalArgumentoInvalido);
  EXPECT_EQ(fenkal_.Conecta("127.0.0.1", "1234567890"), kFenkalArgumentoInvalido);
  EXPECT_EQ(fenkal_.Envia(134, 48, 0, kChave, "LOJA0001"), kFenkalSemConexao);
  std::vector<uint8_t> itens;
  uint16_t status = 0, seq = 0;
  EXPECT_EQ(fenkal_.Recebe(itens, status, seq), kFenkalSemConexao);

  ASSERT_EQ(fenkal_.Conecta("127.0.0.1", "PDV00012"), 0);
  ASSERT_TRUE(servidor_.Aceita());
  EXPECT_EQ(fenkal_.Envia(133, 48, 0, kChave, "LOJA0001"), kFenkalArgumentoInvalido);
  EXPECT_EQ(fenkal_.Envia(136, 48, 0, kChave, "LOJA0001"), kFenkalArgumentoInvalido);
  EXPECT_EQ(fenkal_.Envia(134, 48, 0, kChave.substr(0, 11), "LOJA0001"), kFenkalArgumentoInvalido);
  EXPECT_EQ(fenkal_.Envia(134, 48, 0, kChave, ""), kFenkalArgumentoInvalido);
  EXPECT_EQ(fenkal_.Envia(134, 48, 0, kChave, "LOJA00012"), kFenkalArgumentoInvalido);
  EXPECT_EQ(fenkal_.Envia(134, 48, 0, kChave, nullptr), kFenkalArgumentoInvalido);
  // None of them went out; a good one still does.
  ASSERT_EQ(fenkal_.Envia(135, 49, 0, kChave, "LOJA0001"), 0);
  const std::vector<uint8_t> pedido = servidor_.RecebePedido();
  ASSERT_EQ(pedido.size(), 42u);
  EXPECT_EQ(pedido[2], 135);
  EXPECT_EQ(pedido[3], 49);
}

TEST_F(FenkalTeste, PortaDaVariavelDeAmbiente) {
  for (const char* v : {"abc", "0", "70000", "40 96", "-1"}) {
    SCOPED_TRACE(v);
    DefinePorta(v);
    EXPECT_EQ(fenkal_.Conecta("127.0.0.1", "PDV00012"), kFenkalPortaInvalida);
  }
  DefinePorta(std::to_string(servidor_.porta()));
  EXPECT_EQ(fenkal_.Conecta("127.0.0.1", "PDV00012"), 0);
  EXPECT_TRUE(servidor_.Aceita());
}

// Nothing listening: refused at once. A server that never accepts (its queue full): the
// connection gives up at its bound instead of waiting on.
TEST_F(FenkalTeste, ConexaoLimitada) {
  servidor_.FechaEscuta();  // its port is free now: nothing listens there
  EXPECT_EQ(fenkal_.Conecta("127.0.0.1", "PDV00012"), kFenkalFalhaConexao);

  ServidorRoteirizado cheio(0);
  std::vector<int> ocupantes;
  for (int i = 0; i < 4; ++i) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(cheio.porta());
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ocupantes.push_back(s);
  }
  DefinePorta(std::to_string(cheio.porta()));
  const auto antes = Relogio::now();
  EXPECT_EQ(fenkal_.Conecta("127.0.0.1", "PDV00012"), kFenkalFalhaConexao);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - antes);
  EXPECT_LT(ms.count(), kFenkalTempoConexaoMs + 5000);
  for (int s : ocupantes) close(s);
}

// A server that takes the connection and never reads: once the buffers are full a send
// gives up at its bound and closes the link.
TEST_F(FenkalTeste, EnvioLimitado) {
  ASSERT_EQ(fenkal_.Conecta("127.0.0.1", "PDV00012"), 0);
  ASSERT_TRUE(servidor_.Aceita());
  servidor_.ReduzRecepcao();
  int32_t r = 0;
  for (int i = 0; i < 1000000 && r == 0; ++i) r = fenkal_.Envia(134, 48, 0, kChave, "LOJA0001");
  EXPECT_EQ(r, kFenkalFalhaEnvio);
  EXPECT_EQ(fenkal_.Envia(134, 48, 0, kChave, "LOJA0001"), kFenkalSemConexao);
}

}  // namespace
