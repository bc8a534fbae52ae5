// Module links over real queues with a fake module process: requests with their
// trailers, replies back to their sessions, a module that goes down and comes back,
// table loads, module messages that must be dropped with a trace.
#include "tests/terminal_manager/links/links_util.h"

#include "basico/os2/fila.h"
#include "terminal_manager/links/queda_modulo.h"

namespace links_teste {
namespace {

constexpr int kModulo = 51;

// A version-0x300 sale routed by its first field, with the store's "Adm:" data.
std::vector<uint8_t> Venda0300(std::string_view terminal, std::string_view rota = "51") {
  std::string dados(rota);
  dados += '\0';
  dados += "Adm:01,02,09;101112;texto1;texto2;OPER01;texto4";
  dados += '\0';
  dados += "4111111111111111=2512";
  dados += '\0';
  return Mensagem(kClasseTransacao, 0x31, "EMPRESA1", terminal, dados, -1, kVersao0300);
}

TEST_F(LinksTest, PedidoChegaAoModuloComOsTrailers) {
  ModuloFalso modulo(kModulo, Diario(1), {"silencio"});
  Liga(kModulo);
  EXPECT_TRUE(Modulos().ModuloAtivo(kModulo));

  SessaoPdv& sessao = Sessao("EMPRESA1", "00000012", 7);
  std::vector<uint8_t> pedido = Venda0300("00000012");
  ASSERT_EQ(Envia(kModulo, pedido, &sessao), 1);
  ASSERT_TRUE(Espera([&] { return modulo.Pedidos().size() == 1; }));

  const std::vector<uint8_t> recebido = modulo.Pedidos()[0];
  EXPECT_EQ(recebido, pedido);  // what the send left in the buffer is what went out
  const auto campos = Campos(recebido);
  // The routing fields are gone; the card field, ten zero bytes (ten empty fields), the
  // operator, the version and the time follow.
  ASSERT_EQ(campos.size(), 14u);
  EXPECT_EQ(campos[0], "4111111111111111=2512");
  for (size_t i = 1; i <= 10; ++i) EXPECT_EQ(campos[i], "") << i;
  EXPECT_EQ(campos[11], "OPR:OPER01");
  EXPECT_EQ(campos[12], "ParmsLanvek:040000019;");
  ASSERT_TRUE(campos[13].starts_with("TimeStamp:"));
  const long enviado = std::stol(campos[13].substr(10));
  EXPECT_LE(std::abs(enviado - static_cast<long>(time(nullptr))), 5);
  // The data length counts every byte that went.
  EXPECT_EQ(wire::LeU16(recebido, kPosTamDados), recebido.size() - kTamCabecalhoPdv);

  // The session keeps the Adm data, the date turned into YYYYMMDD.
  EXPECT_EQ(std::string(sessao.dadosAdm.data.data(), 8), "20090201");
  EXPECT_EQ(std::string(sessao.dadosAdm.hora.data(), 6), "101112");
  EXPECT_STREQ(sessao.dadosAdm.textos[0].data(), "texto1");
  EXPECT_STREQ(sessao.dadosAdm.textos[1].data(), "OPER01");
  EXPECT_STREQ(sessao.dadosAdm.textos[2].data(), "texto4");
  EXPECT_STREQ(sessao.dadosAdm.textos[3].data(), "texto2");
}

TEST_F(LinksTest, RespostaVoltaParaASessaoCertaComVeZ) {
  ModuloFalso modulo(kModulo, Diario(1));
  Liga(kModulo);
  Sessao("EMPRESA1", "00000011", 5);
  Sessao("EMPRESA1", "00000012", 7).modoResposta = 0x81;
  Sessao("EMPRESA2", "00000012", 9);

  std::vector<uint8_t> pedido = Venda0300("00000012");
  {
    TravaPedidos t(mtxPedidos_);
    SessaoPdv& s = recepcao_->sessoes.Entrada(t, 1);
    ASSERT_EQ(envia_msg_zelto(Modulos(), t, kModulo, pedido, &s, false), 1);
  }
  ASSERT_TRUE(Espera([&] { return transporte_.Quadros().size() == 1; }));
  const Quadro q = transporte_.Quadros()[0];
  EXPECT_EQ(q.socket, 7);
  // The envelope of the session's reply mode came last, over the whole reply.
  EXPECT_EQ(Texto(q.msg).substr(0, 9), "[Zelto-1]");
  const std::vector<uint8_t> resposta = SemEnvelope(q.msg);
  EXPECT_EQ(Tags(resposta), "DHIIvZ");
  const auto itens = Itens(resposta);
  EXPECT_EQ(itens[4].second, "000000040000019");
  EXPECT_EQ(itens[5].second, "0131" "000042" "51");
  EXPECT_EQ(Texto(std::span<const uint8_t>(resposta).subspan(kPosTerminal, 8)), "00000012");

  // The audit record of the reply names the socket and the module.
  bool achou = false;
  for (const auto& r : audit_.Registros())
    if (r.tipo == '1' && r.conexao == 7 && r.modulo == kModulo) achou = true;
  EXPECT_TRUE(achou);
}

TEST_F(LinksTest, ModuloForaDoArDaARecusaEVoltaComACarga) {
  AbreEmpresa("EMPRESA1", "00000077");
  AbreEmpresa("EMPRESA2");
  auto modulo = std::make_unique<ModuloFalso>(kModulo, Diario(1), std::vector<std::string>{"sai"});
  Liga(kModulo);

  // The module reads the first request and ends.
  std::vector<uint8_t> pedido = Venda0300("00000012");
  ASSERT_EQ(Envia(kModulo, pedido), 1);
  ASSERT_TRUE(Espera([&] { return modulo->Terminou(); }));

  // Nobody reads the queue now: every write fails, the module is disconnected.
  std::vector<uint8_t> segundo = Venda0300("00000012");
  EXPECT_EQ(Envia(kModulo, segundo), 0);
  EXPECT_FALSE(Modulos().ModuloConectado(kModulo));
  EXPECT_TRUE(Modulos().ModuloAtivo(kModulo));
  EXPECT_TRUE(TemCampos('H', "R= 51, rc="));
  const auto monitor = Monitor();
  ASSERT_FALSE(monitor.empty());
  EXPECT_TRUE(monitor.back().starts_with("Erro gravacao QUEUE(")) << monitor.back();
  EXPECT_TRUE(monitor.back().ends_with(") - Rede")) << monitor.back();
  // While it is down, sends are refused at once.
  std::vector<uint8_t> terceiro = Venda0300("00000012");
  EXPECT_EQ(Envia(kModulo, terceiro), 0);

  // The module comes back: the link reconnects and asks for every open company's tables;
  // the module's table load is read (the company's load is taken: it is loaded, and the
  // module's capability bits are in).
  ModuloFalso novo(kModulo, Diario(2), {"carga"});
  ASSERT_TRUE(Espera([&] { return Modulos().ModuloConectado(kModulo); }));
  ASSERT_TRUE(Espera([&] { return EmpresaCarregada("EMPRESA2"); }));
  EXPECT_TRUE(contextoBins_.flags.Testa(kModulo, kFlagModuloRespondeConsulta));
  const auto pedidos = novo.Pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(Texto(std::span<const uint8_t>(pedidos[0]).subspan(kPosEmpresa, 8)), "EMPRESA1");
  EXPECT_EQ(Texto(std::span<const uint8_t>(pedidos[0]).subspan(kPosTerminal, 8)), "00000077");
  EXPECT_EQ(Texto(std::span<const uint8_t>(pedidos[1]).subspan(kPosEmpresa, 8)), "EMPRESA2");
  EXPECT_EQ(Texto(std::span<const uint8_t>(pedidos[1]).subspan(kPosTerminal, 8)), "Lanvek01");
  EXPECT_TRUE(Espera([&] {
    auto m = Monitor();
    return std::find(m.begin(), m.end(), "Queue reconectada...") != m.end();
  }));
  ASSERT_TRUE(Espera([&] {
    for (const auto& r : audit_.Registros())
      if (r.tipo == 'h' && r.texto() == "Depois SolicitaCarga" && r.conexao == kModulo) return true;
    return false;
  }));

  // And requests go through again.
  std::vector<uint8_t> quarto = Venda0300("00000012");
  EXPECT_EQ(Envia(kModulo, quarto), 1);
  EXPECT_TRUE(Espera([&] { return novo.Pedidos().size() == 3; }));
  EXPECT_TRUE(encerramentos_.Encerramentos().empty());
}

TEST_F(LinksTest, ModuloQueMorreRecusaNaHoraQuemEspera) {
  auto modulo = std::make_unique<ModuloFalso>(kModulo, Diario(1), std::vector<std::string>{"sai2"});
  Liga(kModulo);
  ASSERT_TRUE(IniciaVigiaModulos(Modulos()));
  Sessao("EMPRESA1", "00000011", 5);
  Sessao("EMPRESA1", "00000012", 7);

  // Both terminals' sales are handed over; the module reads them and ends without a
  // reply (had it ended after the first, the second write could find the queue gone).
  // Nothing is written afterwards: the link is found dead by its queue.
  std::vector<uint8_t> primeiro = Venda0300("00000011"), segundo = Venda0300("00000012");
  {
    TravaPedidos t(mtxPedidos_);
    ASSERT_EQ(envia_msg_zelto(Modulos(), t, kModulo, primeiro, &recepcao_->sessoes.Entrada(t, 0), false), 1);
    ASSERT_EQ(envia_msg_zelto(Modulos(), t, kModulo, segundo, &recepcao_->sessoes.Entrada(t, 1), false), 1);
  }
  ASSERT_TRUE(Espera([&] { return modulo->Terminou(); }));
  ASSERT_TRUE(Espera([&] { return transporte_.Quadros().size() == 2; }));
  EXPECT_FALSE(Modulos().ModuloConectado(kModulo));
  std::vector<IdConexao> recusados;
  for (const Quadro& q : transporte_.Quadros()) {
    recusados.push_back(q.socket);
    EXPECT_EQ(q.msg[kPosClasse], kClasseRespostaErro);
    const auto itens = Itens(q.msg);
    ASSERT_EQ(itens.size(), 2u) << Texto(q.msg);
    EXPECT_EQ(itens[0].second, "Rede Invalida");
    EXPECT_EQ(itens[1].second.substr(0, 2), "S1");
  }
  std::sort(recusados.begin(), recusados.end());
  EXPECT_EQ(recusados, (std::vector<IdConexao>{5, 7}));
  const auto monitor = Monitor();
  EXPECT_NE(std::find(monitor.begin(), monitor.end(), "Modulo 51 sem fila - ligacao desfeita"),
            monitor.end());

  // A new module process: the link is back, and its reply ends the terminal's wait.
  ModuloFalso novo(kModulo, Diario(2));
  ASSERT_TRUE(Espera([&] { return Modulos().ModuloConectado(kModulo); }));
  std::vector<uint8_t> terceiro = Venda0300("00000011");
  {
    TravaPedidos t(mtxPedidos_);
    ASSERT_EQ(envia_msg_zelto(Modulos(), t, kModulo, terceiro, &recepcao_->sessoes.Entrada(t, 0), false), 1);
  }
  ASSERT_TRUE(Espera([&] { return transporte_.Quadros().size() == 3; }));
  EXPECT_EQ(transporte_.Quadros()[2].socket, 5);
  EXPECT_NE(transporte_.Quadros()[2].msg[kPosClasse], kClasseRespostaErro);
  {
    TravaPedidos t(mtxPedidos_);
    EXPECT_EQ(Modulos().espera.Quantidade(t), 0u);
  }
  EXPECT_TRUE(encerramentos_.Encerramentos().empty());
}

TEST_F(LinksTest, PedidoCargaSaiESuaCargaELida) {
  ModuloFalso modulo(kModulo, Diario(1), {"carga"});
  Liga(kModulo);
  const CodigoPdv empresa = Codigo("EMPRESA9");
  AbreEmpresa("EMPRESA9");
  ASSERT_EQ(EnviaPedidoCarga(Modulos(), kModulo, empresa, {}), 1);
  ASSERT_TRUE(Espera([&] { return EmpresaCarregada("EMPRESA9"); }));

  const std::vector<uint8_t> pedido = modulo.Pedidos().at(0);
  std::vector<uint8_t> esperado = {0x05, 0x02, 1, 3};
  const std::string resto = std::string("Lanvek01") + "000" + std::string(3, '\0') +
                            std::string(2, '\0') + "EMPRESA9" + "\x0f" + std::string(1, '\0') +
                            "SolicitaCarga;" + std::string(1, '\0');
  esperado.insert(esperado.end(), resto.begin(), resto.end());
  EXPECT_EQ(pedido, esperado);
  EXPECT_EQ(pedido.size(), kTamPedidoCarga);
}

// Messages written straight into the reply queue, as a misbehaving module would.
class LinksInjecaoTest : public LinksTest {
 protected:
  void EscreveResposta(const std::vector<uint8_t>& queue) {
    if (escrita_ == 0) {
      PID pid = 0;
      ASSERT_EQ(DosOpenQueue(&pid, &escrita_, NomeQueueModulo(kPrefixoQueueResposta, kModulo).c_str()), 0u);
    }
    ASSERT_EQ(DosWriteQueue(escrita_, 0, static_cast<ULONG>(queue.size()), queue.data(), 0), 0u);
  }
  void TearDown() override {
    if (escrita_ != 0) DosCloseQueue(escrita_);
    LinksTest::TearDown();
  }
  HQUEUE escrita_ = 0;
};

TEST_F(LinksInjecaoTest, RespostaSemSessaoEMensagemCurtaFicamNoTrace) {
  ModuloFalso modulo(kModulo, Diario(1), {"silencio"});
  Liga(kModulo);
  SessaoPdv& sessao = Sessao("EMPRESA1", "00000012", 7);

  // A reply for a terminal whose session is gone.
  std::vector<uint8_t> r = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000099", "\x02" "Dx");
  EscreveResposta(ComPalavra(r));
  ASSERT_TRUE(Espera([&] { return TemCampos('G', "sem sessao"); }));
  EXPECT_TRUE(TemCampos('G', "EMPRESA1/00000099"));

  // Shorter than a header, with and without room for the version.
  EscreveResposta({0, 0, 0x05, 0x02, 1, 0x31, '0', '0'});
  EscreveResposta({7, 0});
  ASSERT_TRUE(Espera([&] {
    int n = 0;
    for (const auto& r : audit_.Registros())
      n += r.tipo == 'G' && r.texto().find("curta") != std::string::npos;
    return n == 2;
  }));

  // A header that claims more data than the module sent is cut to what came; the reply
  // still reaches its terminal.
  std::vector<uint8_t> pedido = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000012", "x");
  ASSERT_EQ(Envia(kModulo, pedido, &sessao), 1);
  std::vector<uint8_t> longa = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000012", "\x02" "Dx");
  wire::GravaU16(longa, kPosTamDados, 500);
  EscreveResposta(ComPalavra(longa));
  ASSERT_TRUE(Espera([&] { return transporte_.Quadros().size() == 1; }));
  EXPECT_EQ(Tags(transporte_.Quadros()[0].msg), "Dv");
  EXPECT_TRUE(transporte_.Quadros().size() == 1 && transporte_.Quadros()[0].socket == 7);
  EXPECT_TRUE(encerramentos_.Encerramentos().empty());
}

// A reply reaches the terminal only as the answer to the request its session waits for:
// the same function code and header bytes 12-15 (the terminal's digits and sequence),
// from the module it was written to, on the connection it came from. Any other is late:
// dropped with a trace record and a monitor message naming the sale.
TEST_F(LinksInjecaoTest, RespostaSoResponderOPedidoQueASessaoEspera) {
  ModuloFalso modulo(kModulo, Diario(1), {"silencio"});
  Liga(kModulo);
  SessaoPdv& sessao = Sessao("EMPRESA1", "00000012", 7);
  auto numerada = [](uint8_t funcao, uint8_t sequencia, std::string_view dados) {
    std::vector<uint8_t> m = Mensagem(kClasseTransacao, funcao, "EMPRESA1", "00000012", dados);
    std::memcpy(m.data() + kPosReservado, "012", 3);
    m[kPosReservado + 3] = sequencia;
    return m;
  };
  std::string h(kTamServicoH, '0');
  h.replace(kPosHNsu, 6, "000777");
  const std::string dadosH = std::string(1, static_cast<char>(kTamServicoH + 1)) + "H" + h;
  auto descartes = [&] {
    int n = 0;
    for (const auto& r : audit_.Registros())
      n += r.tipo == 'G' && r.texto().find("fora de hora") != std::string::npos;
    return n;
  };

  std::vector<uint8_t> pedido = numerada(0x31, 5, "x");
  ASSERT_EQ(Envia(kModulo, pedido, &sessao), 1);
  struct Caso {
    const char* nome;
    std::vector<uint8_t> resposta;
  } tardias[] = {
      {"outra sequencia", numerada(0x31, 4, dadosH)},
      {"outro codigo de funcao", numerada(0x32, 5, dadosH)},
      {"outros digitos do terminal",
       [&] {
         auto m = numerada(0x31, 5, dadosH);
         m[kPosReservado] = '9';
         return m;
       }()},
  };
  int esperados = 0;
  for (const Caso& c : tardias) {
    SCOPED_TRACE(c.nome);
    EscreveResposta(ComPalavra(c.resposta));
    ++esperados;
    ASSERT_TRUE(Espera([&] { return descartes() == esperados; }));
  }
  EXPECT_TRUE(TemCampos('G', "EMPRESA1/00000012 func 31 seq 012-04 cod 00 NSU 000777"));
  EXPECT_TRUE(transporte_.Quadros().empty());

  // Its own answer goes, once; the same answer again has no request waiting for it.
  const std::vector<uint8_t> propria = numerada(0x31, 5, dadosH);
  EscreveResposta(ComPalavra(propria));
  ASSERT_TRUE(Espera([&] { return transporte_.Quadros().size() == 1; }));
  EscreveResposta(ComPalavra(propria));
  ASSERT_TRUE(Espera([&] { return descartes() == esperados + 1; }));

  // The terminal came back on another connection: the answer to the request of the
  // old one is not sent on the new one.
  pedido = numerada(0x31, 6, "x");
  ASSERT_EQ(Envia(kModulo, pedido, &sessao), 1);
  {
    TravaPedidos t(mtxPedidos_);
    sessao.conexao = 8;
  }
  EscreveResposta(ComPalavra(numerada(0x31, 6, dadosH)));
  ASSERT_TRUE(Espera([&] { return descartes() == esperados + 2; }));
  EXPECT_EQ(transporte_.Quadros().size(), 1u);
  // Each drop is named to the operator as well.
  auto monitor = [&] {
    int n = 0;
    for (const std::string& m : Monitor()) n += m.find("fora de hora") != std::string::npos;
    return n;
  };
  EXPECT_TRUE(Espera([&] { return monitor() == esperados + 2; })) << monitor();
}

TEST_F(LinksInjecaoTest, Resposta0400VaiParaAPrimeiraSessaoOuParaOTrace) {
  ModuloFalso modulo(kModulo, Diario(1), {"silencio"});
  Liga(kModulo);
  Sessao("EMPRESA1", "00000012", 7).modoResposta = 0x80;

  std::vector<uint8_t> r(40, 0);
  wire::GravaU16(r, 0, 0x400);
  std::memcpy(r.data() + kPos0400Empresa, "EMPRESA1", 8);
  std::memcpy(r.data() + kPos0400Terminal, "00000012", 8);
  EscreveResposta(ComPalavra(r));
  ASSERT_TRUE(Espera([&] { return transporte_.Quadros().size() == 1; }));
  const Quadro q = transporte_.Quadros()[0];
  EXPECT_EQ(q.socket, 7);
  EXPECT_EQ(q.msg, Envelopada(r, 0x80));  // untouched but for the envelope

  std::memcpy(r.data() + kPos0400Terminal, "00000013", 8);
  EscreveResposta(ComPalavra(r));
  ASSERT_TRUE(Espera([&] { return TemCampos('G', "0x400 sem sessao"); }));
  EXPECT_EQ(transporte_.Quadros().size(), 1u);
}

TEST_F(LinksInjecaoTest, CargaDeTabelaDoModuloVaiParaAsTabelas) {
  ModuloFalso modulo(kModulo, Diario(1), {"silencio"});
  Liga(kModulo);
  const std::string operadoras = std::string("\x05r", 2) + "1;2;";
  EscreveResposta(ComPalavra(Mensagem(kClasseTransacao, kFuncCargaTabelas, "********",
                                      "Lanvek01", operadoras)));
  EscreveResposta(ComPalavra(Mensagem(kClasseTransacao, kFuncCargaTabelas, "********",
                                      "Lanvek01", "\x05y1;3;")));
  // The operator tables are their own piece's: only the BIN load is taken here.
  ASSERT_TRUE(Espera([&] { return contextoBins_.flags.Testa(kModulo, kFlagModuloRespondeConsulta); }));
  EXPECT_TRUE(transporte_.Quadros().empty());
}

TEST_F(LinksTest, NumerosDeModuloForaDaFaixaNaoIndexamNada) {
  std::vector<uint8_t> pedido = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000012", "x");
  for (int m : {-1, 0, 250, 251, 252, 901, 65535}) {
    EXPECT_EQ(Envia(m, pedido), 0) << m;
    EXPECT_FALSE(Modulos().ModuloAtivo(m));
    EXPECT_FALSE(Modulos().ModuloConectado(m));
    EXPECT_EQ(Modulos().ModuloDaRede(m), kSemModulo);
  }
  // A routing field that names no module.
  std::vector<uint8_t> v = Venda0300("00000012", "300");
  EXPECT_EQ(Envia(1, v), 0);
  EXPECT_EQ(Modulos().ProcuraReentrada(901), nullptr);
}

}  // namespace
}  // namespace links_teste
