// Terminals talking to the real lanvek on its main port through the terminal stand-in:
// what is taken in (and audited), the system's answer to what is refused, frames the
// service will not read, terminals at once, and the envelope both ways. No module is
// linked yet, so a valid request is answered "no module".
#include <array>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "basico/envelope.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;
using terminal_pdv::Leitura;

class LanvekPdv : public e2e::LanvekFixture {
 protected:
  void SetUp() override {
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
  }

  // Sends `msg` and reads the reply frame.
  e2e::RespostaLida Pede(ConexaoTerminal& t, const std::vector<uint8_t>& msg) {
    terminal_pdv::Resposta r;
    if (!t.EnviaMensagem(msg)) return {};
    const Leitura l = t.RecebeQuadro(r, kLimiteMs);
    EXPECT_EQ(l, Leitura::Quadro) << terminal_pdv::NomeLeitura(l);
    return e2e::LeResposta(r.mensagem);
  }

  static void EsperaSemModulo(const e2e::RespostaLida& r, const std::string& terminal) {
    EXPECT_TRUE(r.valida);
    EXPECT_EQ(r.classe, 0xFF);
    EXPECT_EQ(r.terminal, terminal);
    EXPECT_EQ(r.textoD, "Cartao nao configurado");
    EXPECT_EQ(r.codigoH, "S1");
  }

};

TEST_F(LanvekPdv, PedidoValidoAuditadoERespondidoNaConexaoNova) {
  const std::vector<uint8_t> venda = e2e::VendaPdv("00000011");
  ConexaoTerminal a;
  Conecta(a);
  EsperaSemModulo(Pede(a, venda), "00000011");

  // The request's record: its header as it came, the card data masked, the connection.
  const auto recebidas = Registros('2');
  ASSERT_EQ(recebidas.size(), 1u);
  const std::string dados = e2e::TextoDe(recebidas[0].dados);
  EXPECT_EQ(dados.substr(0, 30), e2e::TextoDe(std::span(venda).first(30)));
  const std::string mascarados = "401288" + std::string(10, '*') + '\0' + '0' + '\0';
  EXPECT_EQ(dados.substr(30, mascarados.size()), mascarados);
  EXPECT_EQ(dados.find("4012888888881881"), std::string::npos);
  EXPECT_EQ(dados.compare(venda.size(), 4, "[S= "), 0) << dados;
  EXPECT_NE(dados.find("; R=0]"), std::string::npos) << dados;
  ASSERT_EQ(Registros('1').size(), 1u);  // the reply
  EXPECT_EQ(e2e::RegistrosAudit(lanvek_.DiretorioAudit())[0].tipo, 0);  // the banner (type 0) first

  // The same terminal on a new connection is answered there, and the old one ends.
  ConexaoTerminal b;
  Conecta(b);
  EsperaSemModulo(Pede(b, venda), "00000011");
  EXPECT_TRUE(a.AguardaFechamento(kLimiteMs));
  EXPECT_EQ(Registros('2').size(), 2u);
}

TEST_F(LanvekPdv, PedidosRecusadosRecebemARespostaProjetada) {
  ConexaoTerminal t;
  Conecta(t);

  // A company code that could never be a directory name: the invalid-message reply.
  const e2e::RespostaLida empresa = Pede(t, e2e::VendaPdv("00000011", "AB/../x1"));
  EXPECT_EQ(empresa.classe, 0xFF);
  EXPECT_EQ(empresa.textoD, "* Msg Invalida *");
  EXPECT_EQ(empresa.codigoH, "S1");

  // A reserved terminal number is only reported, and a body below 22 bytes only dropped;
  // the connection stays, so the next frame read is the answer to the next request.
  ASSERT_TRUE(t.EnviaMensagem(e2e::VendaPdv("00000950")));
  ASSERT_TRUE(t.EnviaMensagem(std::vector<uint8_t>(21, '0')));
  EsperaSemModulo(Pede(t, e2e::VendaPdv("00000011")), "00000011");
  EXPECT_TRUE(e2e::EsperaMensagemMonitor(raiz_.raiz(), "Numero do PDV reservado (900 a 999)", 0));

  // Shorter than its header: reported, and the connection is closed.
  std::vector<uint8_t> curta = e2e::VendaPdv("00000011");
  curta.resize(25);
  ASSERT_TRUE(t.EnviaMensagem(curta));
  EXPECT_TRUE(t.AguardaFechamento(kLimiteMs));
  EXPECT_TRUE(e2e::EsperaMensagemMonitor(raiz_.raiz(), "Recebeu mensagem nao integra", kLimiteMs));
}

TEST_F(LanvekPdv, QuadroDeTamanhoZeroOuAcimaDe7FFFFechaAConexao) {
  const std::array<uint8_t, 2> comprimentos[] = {{0x00, 0x00}, {0x00, 0x80}, {0xFF, 0xFF}};
  for (const auto& c : comprimentos) {
    SCOPED_TRACE(int(c[0] | c[1] << 8));
    ConexaoTerminal t;
    Conecta(t);
    ASSERT_TRUE(t.EnviaBytes(c));
    EXPECT_TRUE(t.AguardaFechamento(kLimiteMs));
  }
  // The service itself goes on.
  ConexaoTerminal t;
  Conecta(t);
  EsperaSemModulo(Pede(t, e2e::VendaPdv("00000011")), "00000011");
}

TEST_F(LanvekPdv, DoisTerminaisAoMesmoTempo) {
  constexpr int kPedidos = 20;
  auto terminal = [this](const std::string& codigo, std::vector<std::string>& recebidos) {
    ConexaoTerminal t;
    std::string erro;
    if (t.Conecta("127.0.0.1", lanvek_.porta(), kLimiteMs, erro) != 0) return;
    for (int i = 0; i < kPedidos; ++i) {
      terminal_pdv::Resposta r;
      if (!t.EnviaMensagem(e2e::VendaPdv(codigo)) || t.RecebeQuadro(r, kLimiteMs) != Leitura::Quadro)
        return;
      recebidos.push_back(e2e::LeResposta(r.mensagem).terminal);
    }
  };
  std::vector<std::string> a, b;
  std::thread ta(terminal, "00000021", std::ref(a));
  std::thread tb(terminal, "00000022", std::ref(b));
  ta.join();
  tb.join();
  EXPECT_EQ(a, std::vector<std::string>(kPedidos, "00000021"));
  EXPECT_EQ(b, std::vector<std::string>(kPedidos, "00000022"));
}

// A terminal that protects its messages gets its replies in the same form.
TEST_F(LanvekPdv, EnvelopeNaIdaENaVolta) {
  struct Caso {
    const char* nome;
    ModoResposta modo;
    const char* prefixo;  // of the reply; null: no marker
  } casos[] = {
      {"envelope 0", kModoEnvelope0, "[Zelto-0]"},
      {"envelope 1", kModoEnvelope1, "[Zelto-1]"},
      {"embaralhada", kModoEmbaralhado, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<uint8_t> msg = e2e::VendaPdv("00000031");
    const size_t tamanho = msg.size();
    msg.resize(tamanho + kTamPrefixoEnvelope);
    const int n = AplicaModoEnvelope(msg.data(), tamanho, msg.size(), c.modo);
    ASSERT_GT(n, 0);
    msg.resize(static_cast<size_t>(n));

    ConexaoTerminal t;
    Conecta(t);
    ASSERT_TRUE(t.EnviaMensagem(msg));
    terminal_pdv::Resposta r;
    ASSERT_EQ(t.RecebeQuadro(r, kLimiteMs), Leitura::Quadro);
    std::vector<uint8_t> resposta = r.mensagem;
    if (c.prefixo != nullptr)
      EXPECT_EQ(e2e::TextoDe(std::span(resposta).first(9)), c.prefixo);
    else
      EXPECT_NE(e2e::TextoDe(std::span(resposta).subspan(4, 8)), "00000031");  // scrambled

    ModoResposta modo = kModoPlano;
    const int plano = DecifraMensagemPdv(resposta.data(), resposta.size(), &modo);
    ASSERT_GT(plano, 0);
    resposta.resize(static_cast<size_t>(plano));
    EsperaSemModulo(e2e::LeResposta(resposta), "00000031");
  }
  // A damaged envelope is not served: reported, and the connection closed.
  std::vector<uint8_t> msg = e2e::VendaPdv("00000031");
  const size_t tamanho = msg.size();
  msg.resize(tamanho + kTamPrefixoEnvelope);
  msg.resize(static_cast<size_t>(AplicaModoEnvelope(msg.data(), tamanho, msg.size(), kModoEnvelope0)));
  msg.back() ^= 0x01;  // the CRC pair no longer matches
  ConexaoTerminal t;
  Conecta(t);
  ASSERT_TRUE(t.EnviaMensagem(msg));
  EXPECT_TRUE(t.AguardaFechamento(kLimiteMs));
  EXPECT_TRUE(e2e::EsperaMensagemMonitor(raiz_.raiz(), "Recebeu mensagem nao integra", kLimiteMs));
}

}  // namespace
