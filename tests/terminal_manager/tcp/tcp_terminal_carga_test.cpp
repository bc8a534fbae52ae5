// Load mode of the terminal stand-in, without the suite: its messages read back through
// the terminal manager's own views (header, card field, routing fields, network code of
// a confirmation), the reading of sale replies built by the service's item writer, the
// percentile and terminal-code rules, and whole load runs against a small fake terminal
// manager on a loopback port (approvals confirmed with the reply's date and NSU, refusals,
// silence and dropped connections).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "standins/terminal/carga_pdv.h"
#include "terminal_manager/cards/cartao.h"
#include "terminal_manager/links/despacho.h"
#include "terminal_manager/intake/recepcao.h"
#include "wire/cabecalho_pdv.h"
#include "wire/codigo_rede.h"
#include "wire/servico_resposta.h"

namespace {

using namespace terminal_pdv;

std::string Texto(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

std::vector<std::string> Campos(std::span<const uint8_t> dados) {
  std::vector<std::string> campos;
  std::string atual;
  for (uint8_t c : dados) {
    if (c == 0) {
      campos.push_back(atual);
      atual.clear();
    } else {
      atual.push_back(static_cast<char>(c));
    }
  }
  if (!atual.empty()) campos.push_back(atual + "<sem NUL>");
  return campos;
}

// A reply as the service builds it: the request's header with `classe`, then the items.
std::vector<uint8_t> Resposta(std::span<const uint8_t> pedido, uint8_t classe,
                              const std::vector<std::pair<uint8_t, std::string>>& itens) {
  std::vector<uint8_t> dados;
  for (const auto& [tag, valor] : itens) EXPECT_GT(AcrescentaServico(dados, tag, wire::ComoBytes(valor)), 0);
  std::vector<uint8_t> r(pedido.begin(), pedido.begin() + 30);
  r[2] = classe;
  r[28] = static_cast<uint8_t>(dados.size() & 0xFF);
  r[29] = static_cast<uint8_t>(dados.size() >> 8);
  r.insert(r.end(), dados.begin(), dados.end());
  return r;
}

// The 85-byte result block: code, MMDD at 2, NSU at 77, network at 83.
std::string BlocoH(const std::string& codigo, const std::string& mmdd, const std::string& nsu) {
  std::string h(85, '0');
  h.replace(0, 2, codigo);
  h.replace(2, 4, mmdd);
  h.replace(77, 6, nsu);
  h.replace(83, 2, "51");
  return h;
}

// ---- Messages --------------------------------------------------------------------------

TEST(TcpTerminalCarga, CodigosDeTerminalPulamOsReservados) {
  struct Caso {
    const char* primeiro;
    int i;
    const char* esperado;
  };
  const Caso casos[] = {
      {"00000001", 0, "00000001"}, {"00000001", 49, "00000050"},
      {"00000899", 1, "00001000"},  // 900-999 are dropped by the terminal manager
      {"00000950", 0, "00001000"}, {"00000898", 3, "00001001"},
      {"99999999", 0, "99999999"}, {"99999999", 1, ""},  // does not fit
      {"0000001", 0, ""},          {"0000000A", 0, ""}, {"00000001", -1, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.primeiro) + " + " + std::to_string(c.i));
    EXPECT_EQ(CodigoTerminalCarga(c.primeiro, c.i), c.esperado);
  }
}

TEST(TcpTerminalCarga, VendaLidaPeloGerenteNasDuasFormas) {
  for (int modulo : {0, 51}) {
    SCOPED_TRACE(modulo);
    OpcoesCarga o;
    o.empresa = "LOJA0001";
    o.valor = "10500";
    o.modulo = modulo;
    std::vector<uint8_t> venda = MontaVendaCarga(o, "00000123", 7);

    CabecalhoPdvLeitura cab;
    ASSERT_EQ(CabecalhoPdvLeitura::Abre(venda, cab), kMsgOk);
    EXPECT_EQ(cab.versao(), modulo ? 0x300 : 0x205);
    EXPECT_EQ(cab.classe(), 1);
    EXPECT_EQ(cab.codigoFuncao(), 0x30);
    EXPECT_EQ(cab.textoTerminal(), "00000123");
    EXPECT_EQ(cab.textoEmpresa(), "LOJA0001");
    // The terminal's three digits and its sequence byte, which the module copies.
    EXPECT_EQ(Texto(std::span(venda).subspan(12, 3)), "123");
    EXPECT_EQ(venda[15], 7);

    // The routing fields, as the terminal manager removes them before the module.
    if (modulo) {
      std::span<const uint8_t> dados;
      ASSERT_EQ(cab.Dados(dados), kMsgOk);
      const std::vector<std::string> c = Campos(dados);
      ASSERT_GE(c.size(), 2u);
      EXPECT_EQ(c[0], "51");
      RetiraCamposRoteamento(venda);
      ASSERT_EQ(CabecalhoPdvLeitura::Abre(venda, cab), kMsgOk);
    }
    std::span<const uint8_t> dados;
    ASSERT_EQ(cab.Dados(dados), kMsgOk);
    // amount, track 2, instalments, fee, the field of versions from 0x205.
    EXPECT_EQ(Campos(dados), (std::vector<std::string>{"10500", o.cartao, "1", "0", ""}));
    ASSERT_GE(cab.campoCartao(), 0);
    ASSERT_LT(static_cast<size_t>(cab.campoCartao()), dados.size());
    EXPECT_EQ(dados[static_cast<size_t>(cab.campoCartao())], ';');  // the start of the field
    std::string cartao;
    EXPECT_FALSE(ExtraiNumeroCartao(cartao, dados.subspan(static_cast<size_t>(cab.campoCartao()))));
    EXPECT_EQ(cartao, "6062820000000001=2912101000000?");
    EXPECT_FALSE(CampoCartaoInvalido(venda));
  }
}

TEST(TcpTerminalCarga, ConfirmacaoLevaDataENsuDaResposta) {
  OpcoesCarga o;
  std::vector<uint8_t> venda = MontaVendaCarga(o, "00000001", 1);
  const std::string h = BlocoH("00", "0615", "000123");
  struct Caso {
    const char* nome;
    std::vector<std::pair<uint8_t, std::string>> itens;
    bool acha;
    std::string dados;
  };
  const std::vector<Caso> casos = {
      {"Z wins", {{'D', "Aprovado"}, {'H', BlocoH("00", "0101", "999999")}, {'Z', "061500012351"}}, true, "061500012351"},
      {"H alone", {{'D', "Aprovado"}, {'I', "linha"}, {'H', h}}, true, "061500012351"},
      {"short H", {{'D', "Aprovado"}, {'H', "00"}}, false, ""},
      {"no items", {}, false, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string dados;
    EXPECT_EQ(DadosConfirmacaoDaResposta(Resposta(venda, 0, c.itens), dados), c.acha);
    if (c.acha) {
      EXPECT_EQ(dados, c.dados);
    }
  }

  for (int modulo : {0, 51}) {
    SCOPED_TRACE(modulo);
    o.modulo = modulo;
    std::vector<uint8_t> conf = MontaConfirmacaoCarga(o, "00000001", "061500012351", 2);
    CabecalhoPdvLeitura cab;
    ASSERT_EQ(CabecalhoPdvLeitura::Abre(conf, cab), kMsgOk);
    EXPECT_EQ(cab.classe(), 0x80);
    EXPECT_EQ(cab.codigoFuncao(), 0x30);
    if (modulo) RetiraCamposRoteamento(conf);
    std::span<const uint8_t> dados;
    ASSERT_EQ(CabecalhoPdvLeitura::Abre(conf, cab), kMsgOk);
    ASSERT_EQ(cab.Dados(dados), kMsgOk);
    // Exactly the 12 bytes, and the network code where the dispatch reads it.
    EXPECT_EQ(Texto(dados), "061500012351");
    int rede = 0;
    ASSERT_EQ(LeCodigoRede(dados.subspan(10, 2), rede), 1);
    EXPECT_EQ(rede, 51);
  }
}

TEST(TcpTerminalCarga, RespostasDaVendaClassificadas) {
  std::vector<uint8_t> venda = MontaVendaCarga(OpcoesCarga{}, "00000001", 1);
  struct Caso {
    const char* nome;
    std::vector<uint8_t> resposta;
    DesfechoVenda desfecho;
    std::string codigo, texto;
  };
  std::vector<uint8_t> curta(venda.begin(), venda.begin() + 20);
  std::vector<uint8_t> itemCortado = Resposta(venda, 0, {{'D', "Aprovado"}});
  itemCortado[28] += 5;
  itemCortado.insert(itemCortado.end(), {20, 'H', '0', '0', '0'});
  const std::vector<Caso> casos = {
      {"approved", Resposta(venda, 0, {{'D', "Aprovado        "}, {'H', BlocoH("00", "0615", "000001")}}),
       DesfechoVenda::Aprovada, "00", "Aprovado"},
      {"declined", Resposta(venda, 0, {{'D', "Saldo insufic.  "}, {'H', BlocoH("51", "0615", "000002")}}),
       DesfechoVenda::Negada, "51", "Saldo insufic."},
      {"refused", Resposta(venda, 255, {{'D', "Cartao nao configurado"}, {'H', BlocoH("S1", "0000", "000000")}}),
       DesfechoVenda::Recusada, "S1", "Cartao nao configurado"},
      {"unavailable", Resposta(venda, 131, {{'D', "Servico indisp."}, {'H', BlocoH("S0", "0000", "000000")}}),
       DesfechoVenda::Recusada, "S0", "Servico indisp."},
      {"short", curta, DesfechoVenda::Ilegivel, "", ""},
      {"item past the data", itemCortado, DesfechoVenda::Ilegivel, "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const RespostaVenda v = LeRespostaVenda(c.resposta);
    EXPECT_EQ(v.desfecho, c.desfecho);
    EXPECT_EQ(v.codigo, c.codigo);
    EXPECT_EQ(v.texto, c.texto);
  }
}

// ---- Figures -----------------------------------------------------------------------

TEST(TcpTerminalCarga, PercentilPorPostoMaisProximo) {
  std::vector<double> cem;
  for (int i = 1; i <= 100; ++i) cem.push_back(i);
  const std::vector<double> um = {7.5};
  const std::vector<double> tres = {1, 2, 30};
  const std::vector<double> vazio;
  struct Caso {
    const std::vector<double>* v;
    double p, esperado;
  };
  const Caso casos[] = {
      {&cem, 50, 50}, {&cem, 99, 99}, {&cem, 100, 100}, {&cem, 0.5, 1}, {&cem, 99.5, 100},
      {&um, 50, 7.5}, {&um, 99, 7.5},
      {&tres, 50, 2}, {&tres, 99, 30},  // a small run's p99 is its worst sale
      {&vazio, 50, 0}, {&cem, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.v->size()) + " p" + std::to_string(c.p));
    EXPECT_DOUBLE_EQ(Percentil(*c.v, c.p), c.esperado);
  }
}

// ---- Whole runs against a fake terminal manager --------------------------------------

enum class Comportamento { Aprova, Recusa, Cala, Fecha };

// Listens on a loopback port and answers like the terminal manager would: terminal open
// with "Terminal Aberto"; sales by its behaviour (approval with 'H' and 'Z' and a fresh
// NSU, the no-module refusal, silence, or the connection closed); confirmations are
// recorded and get nothing back. Every thread it starts ends in its destructor.
class GerenteFalso {
 public:
  explicit GerenteFalso(Comportamento c) : comportamento_(c) {
    escuta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (escuta_ < 0 || bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(escuta_, 64) != 0 || getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    porta_ = ntohs(a.sin_port);
    aceita_ = std::thread([this] { Aceita(); });
  }
  ~GerenteFalso() {
    para_ = true;
    if (aceita_.joinable()) aceita_.join();
    for (std::thread& t : conexoes_) t.join();
    if (escuta_ >= 0) close(escuta_);
  }

  uint16_t porta() const { return porta_; }

  struct Registro {
    std::map<std::string, std::set<std::string>> zEnviados;  // terminal -> 'Z' data sent
    std::vector<std::pair<std::string, std::string>> confirmacoes;  // terminal, data
    std::set<std::string> terminaisAbertos;
    int conexoes = 0;
    int vendas = 0;
  };
  Registro registro() {
    std::lock_guard g(mtx_);
    return reg_;
  }

  // A confirmation gets no reply, so the load may end before this side has read the
  // last ones: wait (bounded) until `n` have arrived.
  Registro registroComConfirmacoes(size_t n) {
    for (int i = 0; i < 200; ++i) {
      {
        std::lock_guard g(mtx_);
        if (reg_.confirmacoes.size() >= n) return reg_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return registro();
  }

 private:
  void Aceita() {
    while (!para_) {
      pollfd p{escuta_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int s = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) continue;
      {
        std::lock_guard g(mtx_);
        ++reg_.conexoes;
      }
      conexoes_.emplace_back([this, s] {
        Atende(s);
        close(s);
      });
    }
  }

  // Exactly n bytes, or false when the connection ends or the test does.
  bool Le(int s, uint8_t* b, size_t n) {
    size_t feito = 0;
    while (feito < n) {
      if (para_) return false;
      pollfd p{s, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t r = recv(s, b + feito, n - feito, 0);
      if (r <= 0) return false;
      feito += static_cast<size_t>(r);
    }
    return true;
  }

  void Atende(int s) {
    for (;;) {
      uint8_t palavra[2];
      if (!Le(s, palavra, 2)) return;
      std::vector<uint8_t> pedido(palavra[0] | size_t{palavra[1]} << 8);
      if (!Le(s, pedido.data(), pedido.size()) || pedido.size() < 30) return;
      const std::string terminal = Texto(std::span(pedido).subspan(4, 8));
      std::vector<uint8_t> resposta;
      if (pedido[2] == kClasseConfirmacao) {
        std::lock_guard g(mtx_);
        reg_.confirmacoes.emplace_back(terminal, Texto(std::span(pedido).subspan(30)));
        continue;
      }
      if (pedido[3] == kFuncaoAbertura) {
        {
          std::lock_guard g(mtx_);
          reg_.terminaisAbertos.insert(terminal);
        }
        resposta = Resposta(pedido, 0, {{'D', "Terminal Aberto"}});
      } else if (comportamento_ == Comportamento::Cala) {
        continue;
      } else if (comportamento_ == Comportamento::Fecha) {
        return;
      } else if (comportamento_ == Comportamento::Recusa) {
        resposta = Resposta(pedido, 255, {{'D', "Cartao nao configurado"}, {'H', BlocoH("S1", "0000", "000000")}});
      } else {
        std::lock_guard g(mtx_);
        char nsu[16];
        std::snprintf(nsu, sizeof nsu, "%06d", ++reg_.vendas % 1000000);
        const std::string z = std::string("0615") + nsu + "51";
        reg_.zEnviados[terminal].insert(z);
        resposta = Resposta(pedido, 0, {{'D', "Aprovado        "}, {'H', BlocoH("00", "0615", nsu)}, {'Z', z}});
      }
      std::vector<uint8_t> quadro = {static_cast<uint8_t>(resposta.size() & 0xFF),
                                     static_cast<uint8_t>(resposta.size() >> 8)};
      quadro.insert(quadro.end(), resposta.begin(), resposta.end());
      if (send(s, quadro.data(), quadro.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(quadro.size())) return;
    }
  }

  Comportamento comportamento_;
  int escuta_ = -1;
  uint16_t porta_ = 0;
  std::atomic<bool> para_{false};
  std::thread aceita_;
  std::vector<std::thread> conexoes_;  // touched by the accepting thread only, then joined
  std::mutex mtx_;
  Registro reg_;
};

OpcoesCarga Opcoes(uint16_t porta, int terminais, double segundos, int esperaMs = 5000) {
  OpcoesCarga o;
  o.porta = porta;
  o.empresa = "LOJA0001";
  o.primeiroTerminal = "00000898";  // runs across the reserved numbers
  o.terminais = terminais;
  o.segundos = segundos;
  o.esperaMs = esperaMs;
  return o;
}

TEST(TcpTerminalCarga, CargaConfirmaCadaVendaAprovadaComSeusDados) {
  GerenteFalso g(Comportamento::Aprova);
  ASSERT_NE(g.porta(), 0);
  const ResultadoCarga r = ExecutaCarga(Opcoes(g.porta(), 3, 0.3));
  const ContagemCarga& k = r.contagem;

  EXPECT_EQ(r.terminaisConectados, 3);
  EXPECT_EQ(r.aberturas, (std::map<std::string, long>{{"Terminal Aberto", 3}}));
  EXPECT_TRUE(r.aquecimentoAprovado) << r.aquecimento;
  ASSERT_GT(k.vendas, 3);
  EXPECT_EQ(k.aprovadas, k.vendas);
  EXPECT_EQ(k.confirmacoes, k.vendas);
  EXPECT_EQ(k.Erros(), 0);
  EXPECT_TRUE(k.motivos.empty());
  EXPECT_EQ(r.latenciasMs.size(), static_cast<size_t>(k.vendas));
  EXPECT_TRUE(std::is_sorted(r.latenciasMs.begin(), r.latenciasMs.end()));
  EXPECT_GE(r.segundos, 0.3);

  const GerenteFalso::Registro reg = g.registroComConfirmacoes(static_cast<size_t>(k.confirmacoes + 1));
  EXPECT_EQ(reg.terminaisAbertos, (std::set<std::string>{"00000898", "00000899", "00001000"}));
  EXPECT_EQ(reg.conexoes, 3);
  // The warm-up sale is served and confirmed too, outside the figures.
  EXPECT_EQ(reg.vendas, k.vendas + 1);
  ASSERT_EQ(reg.confirmacoes.size(), static_cast<size_t>(k.confirmacoes + 1));
  // Each confirmation carries the date, NSU and network of a reply its own terminal got,
  // and no sale is confirmed twice.
  std::set<std::string> vistos;
  for (const auto& [terminal, dados] : reg.confirmacoes) {
    EXPECT_EQ(reg.zEnviados.at(terminal).count(dados), 1u) << terminal << " " << dados;
    EXPECT_TRUE(vistos.insert(dados).second) << dados;
  }
}

TEST(TcpTerminalCarga, RecusasSaoContadasSemConfirmacao) {
  GerenteFalso g(Comportamento::Recusa);
  const ResultadoCarga r = ExecutaCarga(Opcoes(g.porta(), 2, 0.2));
  EXPECT_FALSE(r.aquecimentoAprovado);
  EXPECT_EQ(r.aquecimento, "recusada: S1 Cartao nao configurado (classe 255)");
  ASSERT_GT(r.contagem.vendas, 0);
  EXPECT_EQ(r.contagem.recusadas, r.contagem.vendas);
  EXPECT_EQ(r.contagem.confirmacoes, 0);
  EXPECT_EQ(r.contagem.motivos, (std::map<std::string, long>{
                                    {"S1 Cartao nao configurado (classe 255)", r.contagem.vendas}}));
  EXPECT_TRUE(g.registro().confirmacoes.empty());
}

TEST(TcpTerminalCarga, SilencioEConexaoFechadaSaoErrosEReconectam) {
  {
    GerenteFalso g(Comportamento::Cala);
    const ResultadoCarga r = ExecutaCarga(Opcoes(g.porta(), 2, 0.5, 100));
    EXPECT_EQ(r.aquecimento, "sem resposta (tempo esgotado)");
    EXPECT_EQ(r.contagem.vendas, 0);
    EXPECT_GE(r.contagem.errosTempo, 2);
    EXPECT_TRUE(r.latenciasMs.empty());
    // A connection that missed a reply is given up: the next sale goes on a new one.
    EXPECT_GT(g.registro().conexoes, 2);
  }
  {
    GerenteFalso g(Comportamento::Fecha);
    const ResultadoCarga r = ExecutaCarga(Opcoes(g.porta(), 1, 0.2, 1000));
    EXPECT_EQ(r.contagem.vendas, 0);
    EXPECT_GE(r.contagem.errosFechada, 1);
    EXPECT_GT(g.registro().conexoes, 1);
  }
  // Nothing listening: every terminal counts connection errors and none is connected.
  uint16_t porta;
  {
    GerenteFalso g(Comportamento::Aprova);
    porta = g.porta();
  }
  const ResultadoCarga r = ExecutaCarga(Opcoes(porta, 2, 0.2));
  EXPECT_EQ(r.terminaisConectados, 0);
  EXPECT_GE(r.contagem.errosConexao, 2);
  EXPECT_EQ(r.contagem.vendas, 0);
}

}  // namespace
