// The intake behind the real TCP transport on loopback, with the terminal stand-in as the
// peer: a request gets its reply on its own connection, a terminal that comes back on a
// new connection ends the old one, and a connection that ends frees its session.
#include <chrono>
#include <thread>

#include "standins/terminal/terminal_pdv.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/tcp/recepcao_tcp.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace intake_teste {
namespace {

using terminal_pdv::ConexaoTerminal;
using terminal_pdv::Leitura;

std::vector<uint8_t> Venda(const std::string& terminal) {
  terminal_pdv::Mensagem m;
  m.versao = kVersao0205;
  m.classe = kClasseTransacao;
  m.funcao = 0x10;
  m.terminal = terminal;
  m.empresa = "00000001";
  m.campoCartao = 0;
  m.campos = {"4012888888881881", "0"};
  return terminal_pdv::MontaMensagem(m);
}

TEST_F(RecepcaoTest, PeloTransporteTcp) {
  ReceptorRecepcaoTcp receptor(*ctx_);
  ParametrosTcp p;
  p.PortaLanvek = 0;
  AvisosTcpLanvek avisos(auditLanvek_);
  TransporteTcpPdv tcp(p, receptor, avisos);
  TransporteRecepcaoTcp transporte(tcp);
  ctx_->transporte.store(&transporte);
  std::string erro;
  const int porta = tcp.IniciaEscuta(kPortaPrincipal, 0, erro);
  ASSERT_GT(porta, 0) << erro;

  ConexaoTerminal a;
  ASSERT_EQ(a.Conecta("127.0.0.1", static_cast<uint16_t>(porta), 2000, erro), 0) << erro;
  ASSERT_TRUE(a.EnviaMensagem(Venda("00000011")));
  terminal_pdv::Resposta r;
  ASSERT_EQ(a.RecebeQuadro(r, 5000), Leitura::Quadro);
  std::vector<terminal_pdv::Item> itens;
  ASSERT_TRUE(terminal_pdv::LeItens(r.mensagem, itens));
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0].tag, 'D');
  EXPECT_EQ(Texto(itens[0].dados), "Cartao nao configurado");
  EXPECT_EQ(itens[1].tag, 'H');
  EXPECT_EQ(Texto(std::span(itens[1].dados).first(2)), "S1");
  ASSERT_EQ(Sessoes(), 1);
  const IdConexao primeira = Sessao(0).conexao;
  EXPECT_GT(primeira, 0);

  // The same terminal on a new connection: the old connection is ended.
  ConexaoTerminal b;
  ASSERT_EQ(b.Conecta("127.0.0.1", static_cast<uint16_t>(porta), 2000, erro), 0) << erro;
  ASSERT_TRUE(b.EnviaMensagem(Venda("00000011")));
  ASSERT_EQ(b.RecebeQuadro(r, 5000), Leitura::Quadro);
  EXPECT_TRUE(a.AguardaFechamento(5000));
  EXPECT_EQ(Sessoes(), 1);
  EXPECT_NE(Sessao(0).conexao, primeira);

  // The terminal goes away: its session loses the connection.
  b.Fecha();
  bool livre = false;
  for (int i = 0; i < 250 && !livre; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    livre = Sessao(0).Livre();
  }
  EXPECT_TRUE(livre);
  tcp.Para();
}

}  // namespace
}  // namespace intake_teste
