// The server link of the pending maintenance: the wait for a reply on a clock that advances
// only by the link's own sleeps (no real 10-second sleep), the reading of the reply's first
// item, the link's life; then the real Fenkal.dll, loaded by path as the program loads it,
// against a server scripted on loopback where the terminal manager cannot help.
#include "report/views/enlace_servidor.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/views/biblioteca_fenkal.h"
#include "report/views/biblioteca_fenkal_dll.h"
#include "report/views/espera_enlace.h"
#include "standins/fenkal/fenkal.h"
#include "tests/comum/ambiente_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/servidor_roteirizado.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Instante = std::chrono::steady_clock::time_point;

// A clock that moves only when the link sleeps. `aoDormir` runs inside the n-th sleep
// (1-based), before the clock advances; `cortaNoSono` makes that sleep report the program
// ending.
class EsperaFalsa : public EsperaEnlace {
 public:
  explicit EsperaFalsa(Instante inicio = Instante(seconds(1000))) : inicio_(inicio), agora_(inicio) {}
  Instante Agora() override { return agora_; }
  bool Dorme(milliseconds tempo) override {
    sonos.push_back(tempo);
    if (aoDormir) aoDormir(static_cast<int>(sonos.size()));
    if (static_cast<int>(sonos.size()) == cortaNoSono) return false;
    agora_ += tempo;
    return true;
  }
  // Time spent outside the sleeps (a call that takes long).
  void Avanca(milliseconds tempo) { agora_ += tempo; }
  seconds Decorrido() const { return std::chrono::duration_cast<seconds>(agora_ - inicio_); }

  std::vector<milliseconds> sonos;
  std::function<void(int)> aoDormir;
  int cortaNoSono = 0;

 private:
  Instante inicio_;
  Instante agora_;
};

// One scripted receive: its result, what it fills.
struct Recepcao {
  int32_t r = 0;
  uint16_t status = 0;  // written only when `preenche`
  uint16_t sequencia = 0;
  bool preenche = false;
  std::vector<uint8_t> itens;
};

Recepcao Nada() { return {}; }
Recepcao Itens(std::vector<uint8_t> itens, uint16_t status = 0, uint16_t seq = 9) {
  Recepcao c;
  c.r = static_cast<int32_t>(itens.size());
  c.status = status;
  c.sequencia = seq;
  c.preenche = true;
  c.itens = std::move(itens);
  return c;
}
Recepcao Reconhecimento(uint16_t classe, uint16_t seq) {
  Recepcao c;
  c.status = classe;
  c.sequencia = seq;
  c.preenche = true;
  return c;
}
Recepcao Erro(int32_t r) {
  Recepcao c;
  c.r = r;
  return c;
}

// The library scripted call by call; every call is written down. A receive beyond the
// script finds nothing.
class FenkalFalsa : public BibliotecaFenkal {
 public:
  int32_t Conecta(const char* endereco, const char* terminal, uint16_t versao,
                  uint16_t opcao) override {
    chamadas.push_back("conecta " + std::string(endereco) + " " + terminal + " " +
                       std::to_string(versao) + " " + std::to_string(opcao));
    return resultadoConecta;
  }
  int32_t Envia(uint8_t codigo, uint8_t funcao, uint16_t sequencia, const uint8_t* chave,
                uint16_t tamChave, const char* empresa) override {
    chamadas.push_back("envia " + std::to_string(codigo) + " " + std::to_string(funcao) + " " +
                       std::to_string(sequencia) + " " +
                       std::string(reinterpret_cast<const char*>(chave), tamChave) + " " +
                       empresa);
    if (aoEnviar) aoEnviar();
    return resultadoEnvia;
  }
  int32_t Recebe(uint8_t* buffer, int32_t tamanho, uint16_t* status,
                 uint16_t* sequencia) override {
    chamadas.push_back("recebe");
    EXPECT_EQ(tamanho, 11000);
    EXPECT_EQ(*status, 0) << "status not cleared before the receive";
    if (roteiro.empty()) return 0;
    const Recepcao c = roteiro.front();
    roteiro.pop_front();
    if (c.preenche) {
      *status = c.status;
      *sequencia = c.sequencia;
      std::copy(c.itens.begin(), c.itens.end(), buffer);
    }
    return c.r;
  }
  int32_t Desconecta() override {
    chamadas.push_back("desconecta");
    return 0;
  }

  int Conta(const std::string& prefixo) const {
    return static_cast<int>(std::count_if(chamadas.begin(), chamadas.end(), [&](const auto& c) {
      return c.rfind(prefixo, 0) == 0;
    }));
  }

  int32_t resultadoConecta = 0;
  int32_t resultadoEnvia = 0;
  std::function<void()> aoEnviar;
  std::deque<Recepcao> roteiro;
  std::vector<std::string> chamadas;
};

std::vector<uint8_t> Item(char tag, const std::string& dados) {
  std::vector<uint8_t> v(dados.size() + 2);
  v[0] = static_cast<uint8_t>(dados.size() + 1);
  v[1] = static_cast<uint8_t>(tag);
  std::copy(dados.begin(), dados.end(), v.begin() + 2);
  return v;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kChave = "1218004217AP";

// A link as the maintenance prepares it: address, terminal, request of a network-125 record.
void Prepara(EnlaceServidor& e, int rede = 125) {
  e.EnderecoServidor = "127.0.0.1";
  PedidoFimTransacao& p = e.RequisicaoFimTransacao;
  p.codigo = kCodigoEfetuaPendencia;
  p.funcao = 48;
  std::copy(kChave.begin(), kChave.end(), p.chave.begin());
  p.empresa = "LOJA0001";
  p.terminal = rede == 125 ? "AF505003" : "PDV00012";
  p.rede = rede;
}

class EnlaceFalsoTeste : public ::testing::Test {
 protected:
  EnlaceFalsoTeste() { Prepara(enlace_); }
  // Connected, and the calls of the connection forgotten.
  void Conecta() {
    ASSERT_EQ(enlace_.ConectaViaTCP(), 0);
    ASSERT_TRUE(enlace_.ServidorConectado);
    fenkal_.chamadas.clear();
  }
  FenkalFalsa fenkal_;
  EsperaFalsa espera_;
  EnlaceServidor enlace_{fenkal_, espera_};
};

TEST_F(EnlaceFalsoTeste, EsperaPelaResposta) {
  const std::vector<uint8_t> d = Item('D', "PENDENCIA RESOLVIDA");
  struct Caso {
    const char* nome;
    int rede;
    int32_t envio;
    std::vector<Recepcao> roteiro;
    int cortaNoSono;
    Instante inicio;
    int envioS;  // what the send takes (the library bounds it at 5 s)
    int esperado;
    int recepcoes;
    int segundos;
    bool fecha;  // the link is closed by the wait
    int32_t tamanho;
  };
  const Instante normal(seconds(1000));
  // 23:59:00 of a day on a clock counted from midnight.
  const Instante meiaNoite(seconds(20000 * 86400 - 60));
  const int n = static_cast<int>(d.size());
  const Caso casos[] = {
      {"envio falha", 125, kFenkalFalhaEnvio, {}, 0, normal, 0, -1, 0, 0, true, 0},
      {"125, resposta na terceira", 125, 0, {Nada(), Nada(), Itens(d)}, 0, normal, 0, n, 3, 30,
       false, n},
      {"125, nada em 250 s", 125, 0, {}, 0, normal, 0, -1, 25, 250, false, 0},
      {"125, um minuto antes da meia-noite", 125, 0, {}, 0, meiaNoite, 0, -1, 25, 250, false, 0},
      // The deadline counts from before the send: the last sleep is cut to meet it.
      {"125, envio lento", 125, 0, {}, 0, normal, 5, -1, 25, 250, false, 0},
      {"125, erro na segunda", 125, 0, {Nada(), Erro(kFenkalConexaoPerdida)}, 0, normal, 0,
       kFenkalConexaoPerdida, 2, 20, true, 0},
      {"outra rede, nada", 51, 0, {}, 0, normal, 0, 1, 1, 10, true, 0},
      {"outra rede, resposta", 51, 0, {Itens(d)}, 0, normal, 0, n, 1, 10, false, n},
      {"programa encerrando", 125, 0, {Nada()}, 2, normal, 0, -1, 1, 10, false, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    FenkalFalsa fenkal;
    EsperaFalsa espera(c.inicio);
    espera.cortaNoSono = c.cortaNoSono;
    EnlaceServidor e(fenkal, espera);
    Prepara(e, c.rede);
    ASSERT_EQ(e.ConectaViaTCP(), 0);
    fenkal.resultadoEnvia = c.envio;
    fenkal.aoEnviar = [&] { espera.Avanca(seconds(c.envioS)); };
    fenkal.roteiro.assign(c.roteiro.begin(), c.roteiro.end());

    EXPECT_EQ(e.EnviaFimTransacaoViaTCP(), c.esperado);
    EXPECT_EQ(fenkal.Conta("recebe"), c.recepcoes);
    EXPECT_EQ(espera.Decorrido(), seconds(c.segundos));
    for (milliseconds s : espera.sonos) EXPECT_LE(s, milliseconds(10000));
    // Conecta closed any earlier link first; the wait closes it only when it says so.
    EXPECT_EQ(fenkal.Conta("desconecta"), c.fecha ? 2 : 1);
    EXPECT_EQ(e.ServidorConectado, !c.fecha);
    EXPECT_EQ(e.RespostaPendencia.tamanho, c.tamanho);
    EXPECT_FALSE(e.Ocupado());
  }
}

// The acknowledgement of the terminal manager (no items, status = the class acknowledged)
// ends the wait as a reply with nothing to show; the link stays for the caller to close.
TEST_F(EnlaceFalsoTeste, ReconhecimentoEncerraAEspera) {
  struct Caso {
    int rede;
    std::vector<Recepcao> roteiro;
    int recepcoes;
    uint16_t status;
  };
  const Caso casos[] = {
      {51, {Reconhecimento(135, 6)}, 1, 135},
      {125, {Nada(), Reconhecimento(134, 5)}, 2, 134},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.rede);
    Prepara(enlace_, c.rede);
    Conecta();
    fenkal_.roteiro.assign(c.roteiro.begin(), c.roteiro.end());
    EXPECT_EQ(enlace_.EnviaFimTransacao(), 1);
    EXPECT_EQ(fenkal_.Conta("recebe"), c.recepcoes);
    EXPECT_TRUE(enlace_.RespostaPendencia.reconhecimento);
    EXPECT_EQ(enlace_.RespostaPendencia.status, c.status);
    EXPECT_EQ(enlace_.RespostaPendencia.tamanho, 0);
    EXPECT_EQ(enlace_.Sequencia(), c.roteiro.back().sequencia);
    EXPECT_EQ(fenkal_.Conta("desconecta"), 0);
    EXPECT_TRUE(enlace_.ServidorConectado);
    EXPECT_FALSE(enlace_.TrataResposta());
  }
}

// The request goes out with the arguments the maintenance prepared and the sequence of the
// last receive that gave one; an empty receive or a failed one does not change it.
TEST_F(EnlaceFalsoTeste, SequenciaDaUltimaRecepcao) {
  Conecta();
  fenkal_.roteiro = {Nada(), Itens(Item('D', "OK"), 0, 9)};
  enlace_.EnviaFimTransacao();
  fenkal_.roteiro = {Nada(), Erro(kFenkalConexaoPerdida)};
  enlace_.EnviaFimTransacao();
  ASSERT_EQ(enlace_.ConectaViaTCP(), 0);
  fenkal_.roteiro = {Reconhecimento(134, 12)};
  enlace_.EnviaFimTransacao();
  enlace_.RequisicaoFimTransacao.codigo = kCodigoCancelaPendencia;
  enlace_.RequisicaoFimTransacao.empresa = std::string("LOJA2\0XX", 8);
  enlace_.EnviaFimTransacao();
  std::vector<std::string> envios;
  for (const std::string& c : fenkal_.chamadas)
    if (c.rfind("envia", 0) == 0) envios.push_back(c);
  EXPECT_EQ(envios, (std::vector<std::string>{"envia 134 48 0 " + kChave + " LOJA0001",
                                              "envia 134 48 9 " + kChave + " LOJA0001",
                                              "envia 134 48 9 " + kChave + " LOJA0001",
                                              "envia 135 48 12 " + kChave + " LOJA2"}));
}

TEST_F(EnlaceFalsoTeste, ConexaoUmaDeCadaVez) {
  enlace_.EnderecoServidor = std::string("192.168.100.200") + "12345678";  // 23 bytes
  enlace_.RequisicaoFimTransacao.terminal = "AF5050031234";
  EXPECT_EQ(enlace_.ConectaViaTCP(), 0);
  // Network 125 left its link open; the next maintenance connects again.
  EXPECT_EQ(enlace_.ConectaViaTCP(), 0);
  EXPECT_EQ(fenkal_.chamadas, (std::vector<std::string>{
                                  "desconecta", "conecta 192.168.100.20012345 AF5050031 768 1",
                                  "desconecta", "conecta 192.168.100.20012345 AF5050031 768 1"}));

  fenkal_.resultadoConecta = kFenkalFalhaConexao;
  EXPECT_EQ(enlace_.ConectaViaTCP(), kFenkalFalhaConexao);
  EXPECT_FALSE(enlace_.ServidorConectado);

  // Another connection type calls nothing.
  fenkal_.chamadas.clear();
  for (const char* tipo : {"", "tcp", "SERIAL"}) {
    enlace_.TipoConexao = tipo;
    EXPECT_EQ(enlace_.ConectaViaTCP(), 1);
    EXPECT_EQ(enlace_.EnviaFimTransacaoViaTCP(), -1);
  }
  EXPECT_TRUE(fenkal_.chamadas.empty());

  fenkal_.resultadoConecta = 0;
  enlace_.TipoConexao = "TCP";
  EXPECT_EQ(enlace_.ConectaViaTCP(), 0);
  EXPECT_EQ(enlace_.DesconectaServidor(), 1);
  EXPECT_FALSE(enlace_.ServidorConectado);
  EXPECT_EQ(fenkal_.chamadas.back(), "desconecta");
}

// While a reply is awaited the window is live: a second maintenance finds the link busy
// and touches neither the link nor the request under way.
TEST_F(EnlaceFalsoTeste, OcupadoDuranteAEspera) {
  Conecta();
  fenkal_.roteiro = {Nada(), Itens(Item('D', "OK"))};
  std::vector<std::string> durante;
  espera_.aoDormir = [&](int sono) {
    if (sono != 1) return;
    EXPECT_TRUE(enlace_.Ocupado());
    const size_t antes = fenkal_.chamadas.size();
    EXPECT_EQ(enlace_.ConectaViaTCP(), 1);
    EXPECT_EQ(enlace_.EnviaFimTransacaoViaTCP(), -1);
    EXPECT_EQ(fenkal_.chamadas.size(), antes);
  };
  EXPECT_FALSE(enlace_.Ocupado());
  EXPECT_EQ(enlace_.EnviaFimTransacao(), 4);
  EXPECT_FALSE(enlace_.Ocupado());
  EXPECT_TRUE(enlace_.TrataResposta());
  EXPECT_EQ(enlace_.TextoRespostaD, "OK");
}

// The reply's first item against the bytes received. Each case starts from texts left by
// an earlier request ("A ANTERIOR", "D ANTERIOR"), which a new request clears.
TEST_F(EnlaceFalsoTeste, PrimeiroItemDaResposta) {
  const std::string longo(150, 'x');
  std::vector<uint8_t> longa{1, 'X', 4, 0, 'D', 'a', 'b', 'c'};  // long form, 3 data bytes
  std::vector<uint8_t> longaCortada{1, 'X', 40, 0, 'D', 'a', 'b', 'c'};
  struct Caso {
    const char* nome;
    std::vector<uint8_t> itens;
    int32_t tamanho;  // the reply length as the library gave it (-1: the items' size)
    bool aceita;
    std::string a, d;
  };
  const Caso casos[] = {
      {"D de 150 bytes", Item('D', longo), -1, true, "", longo.substr(0, 100)},
      {"A depois D", Item('A', "APROVADA") + Item('D', "TEXTO D"), -1, true, "APROVADA", ""},
      {"D vazio", Item('D', ""), -1, true, "", ""},
      {"forma longa", longa, -1, true, "", "abc"},
      {"tipo desconhecido", Item('H', "00") + Item('D', "TEXTO D"), -1, false, "", ""},
      {"L alem da resposta", {20, 'D', 'a', 'b'}, -1, false, "", ""},
      {"L alem do tamanho dado", Item('D', "ABCDEF"), 4, false, "", ""},
      {"L = 0", {0, 'D', 'a'}, -1, false, "", ""},
      {"longa cortada", longaCortada, -1, false, "", ""},
      {"tamanho acima de 11000", Item('D', "ABC"), 11001, false, "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Conecta();
    enlace_.TextoRespostaA = "A ANTERIOR";
    enlace_.TextoRespostaD = "D ANTERIOR";
    fenkal_.roteiro = {Itens(c.itens)};
    if (c.tamanho >= 0) fenkal_.roteiro.front().r = c.tamanho;
    enlace_.EnviaFimTransacao();
    EXPECT_EQ(enlace_.TrataResposta(), c.aceita);
    EXPECT_EQ(enlace_.TextoRespostaA, c.a);
    EXPECT_EQ(enlace_.TextoRespostaD, c.d);
  }
  // Nothing received: nothing to read.
  enlace_.RespostaPendencia.tamanho = 0;
  EXPECT_FALSE(enlace_.TrataResposta());
}

TEST(BufferParaString, CopiaNBytes) {
  std::vector<uint8_t> b(300, 'z');
  b[1] = 0;
  struct Caso {
    size_t tamBuffer, n, esperado;
  } casos[] = {{300, 5, 5}, {300, 0, 0}, {3, 10, 3}, {300, 300, 255}};
  for (const Caso& c : casos) {
    std::string s = "lixo";
    EnlaceServidor::BufferParaString(std::span<const uint8_t>(b.data(), c.tamBuffer), c.n, s);
    EXPECT_EQ(s.size(), c.esperado) << c.n;
    EXPECT_EQ(s, std::string(reinterpret_cast<const char*>(b.data()), c.esperado));
  }
}

// ---- The real library against a scripted server ----

// Reply frames as the terminal manager sends them: u16 length, the 30-byte header (class
// at byte 2, sequence at 15-16, data length at 28-29), the items.
std::vector<uint8_t> Quadro(const std::vector<uint8_t>& pedido, uint8_t classe,
                            const std::vector<uint8_t>& itens) {
  std::vector<uint8_t> msg(pedido.begin(), pedido.begin() + 30);
  msg[2] = classe;
  msg[28] = static_cast<uint8_t>(itens.size() & 0xFF);
  msg[29] = static_cast<uint8_t>(itens.size() >> 8);
  msg.insert(msg.end(), itens.begin(), itens.end());
  std::vector<uint8_t> q(msg.size() + 2);
  q[0] = static_cast<uint8_t>(msg.size() & 0xFF);
  q[1] = static_cast<uint8_t>(msg.size() >> 8);
  std::copy(msg.begin(), msg.end(), q.begin() + 2);
  return q;
}

std::string DiretorioFenkal() { return std::string(ZELTO_BIN_DIR) + "/report/views"; }

class EnlaceRealTeste : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(servidor_.porta(), 0); }

  // Connected through the real library, the server holding the link.
  void Conecta(int rede) {
    Prepara(enlace_, rede);
    ASSERT_EQ(enlace_.ConectaViaTCP(), 0);
    ASSERT_TRUE(servidor_.Aceita());
  }

  ServidorRoteirizado servidor_;
  const std::string porta_ = std::to_string(servidor_.porta());
  VariavelAmbiente ambiente_{"ZELTO_PORTA_LANVEK", porta_.c_str()};
  BibliotecaFenkalDll fenkal_{DiretorioFenkal()};
  EsperaFalsa espera_;
  EnlaceServidor enlace_{fenkal_, espera_};
};

// Network 125: two empty polls, then the module's 'D' reply of 150 bytes.
TEST_F(EnlaceRealTeste, RespostaDepoisDeDuasRecepcoesVazias) {
  ASSERT_NO_FATAL_FAILURE(Conecta(125));
  std::vector<uint8_t> pedido;
  const std::string texto = "TRANSACAO EFETUADA " + std::string(131, '.');
  const std::vector<uint8_t> itens = Item('D', texto) + Item('H', std::string(85, '0'));
  espera_.aoDormir = [&](int sono) {
    if (sono == 1) pedido = servidor_.RecebePedido();
    if (sono == 3) {
      ASSERT_EQ(pedido.size(), 42u);
      ASSERT_TRUE(servidor_.EnviaEntregue(Quadro(pedido, 0, itens)));
    }
  };
  EXPECT_EQ(enlace_.EnviaFimTransacaoViaTCP(), static_cast<int>(itens.size()));
  EXPECT_EQ(espera_.Decorrido(), seconds(30));
  ASSERT_EQ(pedido.size(), 42u);
  EXPECT_EQ(pedido[2], 134);
  EXPECT_EQ(std::string(pedido.begin() + 4, pedido.begin() + 12), "AF505003");
  EXPECT_EQ(std::string(pedido.begin() + 30, pedido.end()), kChave);
  EXPECT_EQ(enlace_.RespostaPendencia.status, 0);
  EXPECT_TRUE(enlace_.TrataResposta());
  EXPECT_EQ(enlace_.TextoRespostaD, texto.substr(0, 100));
  EXPECT_TRUE(enlace_.ServidorConectado);
  // The next request carries the sequence of the reply, plus one.
  EXPECT_EQ(enlace_.Sequencia(), (pedido[15] | pedido[16] << 8) + 1);
}

TEST_F(EnlaceRealTeste, ServidorFechaALigacao) {
  ASSERT_NO_FATAL_FAILURE(Conecta(125));
  espera_.aoDormir = [&](int sono) {
    if (sono == 1) {
      EXPECT_EQ(servidor_.RecebePedido().size(), 42u);
      ASSERT_TRUE(servidor_.FechaEntregue());
    }
  };
  EXPECT_EQ(enlace_.EnviaFimTransacaoViaTCP(), kFenkalConexaoPerdida);
  EXPECT_EQ(espera_.Decorrido(), seconds(10));
  EXPECT_FALSE(enlace_.ServidorConectado);
}

// Another network: the terminal manager's acknowledgement in the single receive.
TEST_F(EnlaceRealTeste, ReconhecimentoDeOutraRede) {
  ASSERT_NO_FATAL_FAILURE(Conecta(51));
  espera_.aoDormir = [&](int sono) {
    if (sono != 1) return;
    const std::vector<uint8_t> pedido = servidor_.RecebePedido();
    ASSERT_EQ(pedido.size(), 42u);
    ASSERT_TRUE(servidor_.EnviaEntregue(Quadro(pedido, 134, {})));
  };
  EXPECT_EQ(enlace_.EnviaFimTransacaoViaTCP(), 1);
  EXPECT_TRUE(enlace_.RespostaPendencia.reconhecimento);
  EXPECT_EQ(enlace_.RespostaPendencia.status, 134);
  EXPECT_EQ(enlace_.RespostaPendencia.tamanho, 0);
}

TEST_F(EnlaceRealTeste, NadaEscutando) {
  servidor_.FechaEscuta();
  Prepara(enlace_);
  EXPECT_NE(enlace_.ConectaViaTCP(), 0);
  EXPECT_FALSE(enlace_.ServidorConectado);
}

// Without a usable Fenkal.dll beside the program the link never opens, and nothing of a
// library is called.
TEST(BibliotecaFenkalDll, SemBibliotecaUtilNaoConecta) {
  RaizTemporaria dir;
  const std::filesystem::path raiz(dir.raiz());
  // A shared object that has none of the four exports: the C library itself.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlopen), &info), 0);
  std::filesystem::create_directories(raiz / "sem_exports");
  std::filesystem::create_symlink(info.dli_fname, raiz / "sem_exports" / kArquivoFenkal);
  std::filesystem::create_directories(raiz / "vazio");
  dir.Escreve("nao_e_biblioteca/Fenkal.dll", "MZ");

  for (const std::string sub : {"ausente", "vazio", "sem_exports", "nao_e_biblioteca"}) {
    SCOPED_TRACE(sub);
    BibliotecaFenkalDll fenkal((raiz / sub).string());
    EsperaFalsa espera;
    EnlaceServidor e(fenkal, espera);
    Prepara(e);
    EXPECT_FALSE(fenkal.Carrega());
    EXPECT_NE(e.ConectaViaTCP(), 0);
    EXPECT_FALSE(e.ServidorConectado);
    EXPECT_EQ(e.EnviaFimTransacaoViaTCP(), -1);
    EXPECT_EQ(e.DesconectaServidor(), 1);
  }
  // A relative directory is not looked in.
  BibliotecaFenkalDll relativo("report/views");
  EXPECT_FALSE(relativo.Carrega());
  BibliotecaFenkalDll real(DiretorioFenkal());
  EXPECT_TRUE(real.Carrega());
}

}  // namespace
