// The real lanvek with NAC and MegaNAC ports next to its main port (lanvek.ini
// [InterfaceTerminal]): the same request framed for each port, the reply back with the
// transport header's destination and origin swapped; and with extra ports a terminal
// that comes back on a new connection leaves its old one open.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basico/envelope.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;
using terminal_pdv::Leitura;
using terminal_pdv::TipoPorta;

class LanvekNac : public e2e::LanvekFixture {
 protected:
  void SetUp() override {
    const std::vector<uint16_t> portas = e2e::PortasLivres(3);
    ASSERT_EQ(portas.size(), 3u);
    nac_ = portas[1];
    megaNac_ = portas[2];
    lanvek_.EscreveLanvekIni("[InterfaceTerminal]\r\nNAC=" + std::to_string(nac_) +
                             "\r\nMegaNAC=" + std::to_string(megaNac_) + "\r\n",
                             portas[0]);
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    ASSERT_TRUE(lanvek_.AguardaPorta(nac_));
    ASSERT_TRUE(lanvek_.AguardaPorta(megaNac_));
  }

  uint16_t nac_ = 0, megaNac_ = 0;
};

TEST_F(LanvekNac, CadaPortaComSeuQuadroEOCabecalhoTrocadoNaResposta) {
  const terminal_pdv::CabecalhoNac cabecalho = {0x60, 0x00, 0x01, 0x00, 0x02};
  const terminal_pdv::CabecalhoNac trocado = {0x60, 0x00, 0x02, 0x00, 0x01};
  struct Caso {
    const char* nome;
    TipoPorta tipo;
    uint16_t porta;
    bool envelope;  // a MegaNAC terminal sends an envelope behind 5 bytes
  } casos[] = {
      {"principal", TipoPorta::Principal, lanvek_.porta(), false},
      {"NAC", TipoPorta::Nac, nac_, false},
      {"MegaNAC", TipoPorta::MegaNac, megaNac_, false},
      {"MegaNAC com envelope", TipoPorta::MegaNac, megaNac_, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::vector<uint8_t> msg = e2e::VendaPdv("00000041");
    if (c.envelope) {
      const size_t tamanho = msg.size();
      msg.resize(tamanho + kTamPrefixoEnvelope);
      msg.resize(static_cast<size_t>(
          AplicaModoEnvelope(msg.data(), tamanho, msg.size(), kModoEnvelope0)));
    }
    ConexaoTerminal t(c.tipo);
    Conecta(t, c.porta);
    ASSERT_TRUE(t.EnviaMensagem(msg, cabecalho));
    terminal_pdv::Resposta r;
    ASSERT_EQ(t.RecebeQuadro(r, kLimiteMs), Leitura::Quadro);
    if (c.tipo != TipoPorta::Principal) {
      EXPECT_EQ(r.cabecalhoNac, trocado);
      // Big-endian length of what follows, then the 5 bytes, then the main-port frame.
      ASSERT_GE(r.bruto.size(), 9u);
      EXPECT_EQ(size_t(r.bruto[0]) << 8 | r.bruto[1], r.bruto.size() - 2);
      EXPECT_EQ(size_t(r.bruto[7]) | size_t(r.bruto[8]) << 8, r.mensagem.size());
    }
    std::vector<uint8_t> resposta = r.mensagem;
    if (c.envelope) {
      EXPECT_EQ(e2e::TextoDe(std::span(resposta).first(7)), "[Zelto-");
      const int n = DecifraMensagemPdv(resposta.data(), resposta.size(), nullptr);
      ASSERT_GT(n, 0);
      resposta.resize(static_cast<size_t>(n));
    }
    const e2e::RespostaLida lida = e2e::LeResposta(resposta);
    EXPECT_EQ(lida.terminal, "00000041");
    EXPECT_EQ(lida.textoD, "Cartao nao configurado");
    EXPECT_EQ(lida.codigoH, "S1");
  }
}

// An extra port makes NaoLiberaSocketPdv 1 whatever lanvek.ini says: the first
// connection of a terminal that came back on another stays open and is still answered.
TEST_F(LanvekNac, ComPortaExtraAConexaoAntigaFicaAberta) {
  ConexaoTerminal a, b;
  Conecta(a, lanvek_.porta());
  Conecta(b, lanvek_.porta());
  for (ConexaoTerminal* t : {&a, &b, &a}) {
    ASSERT_TRUE(t->EnviaMensagem(e2e::VendaPdv("00000051")));
    terminal_pdv::Resposta r;
    ASSERT_EQ(t->RecebeQuadro(r, kLimiteMs), Leitura::Quadro);
    EXPECT_EQ(e2e::LeResposta(r.mensagem).terminal, "00000051");
  }
  EXPECT_TRUE(a.Aberta());
  EXPECT_FALSE(a.AguardaFechamento(300));
}

}  // namespace
