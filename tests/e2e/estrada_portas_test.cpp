// The same sale through lanvek's other doors: a NAC port, whose frames carry the
// network's transport header (swapped in the reply), and the main port with the message
// envelope, whose replies come back in the terminal's own envelope.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basico/envelope.h"
#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;
using terminal_pdv::TipoPorta;

class EstradaPortas : public estrada::EstradaTeste {
 protected:
  // Set here so that the option is in place before the test body calls Inicia().
  void SetUp() override { cenario_.portaNac = true; }

  // The approval of the road, whatever door it came through.
  void ConfereAprovacao(const RespostaPdv& r, const std::string& terminal) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_EQ(r.leitura, Leitura::Quadro) << Saidas();
    EXPECT_EQ(r.classe, 0) << r.Resumo();
    EXPECT_EQ(r.terminal, terminal);
    // The display text is compared with its padding: 8 letters and 8 blanks, 16 characters in all.
    EXPECT_EQ(r.D(), "Aprovado        ") << r.Resumo();
    EXPECT_EQ(r.CodigoH(), "00");
    EXPECT_TRUE(r.TemLinhaCom(estrada::kCartaoMascarado)) << r.Resumo();
    EXPECT_TRUE(r.Tem('v'));
    EXPECT_EQ(r.Nsu().size(), 6u) << r.Resumo();
  }
};

TEST_F(EstradaPortas, VendaPelaPortaNac) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000031", cenario_.empresa, TipoPorta::Nac);
  ASSERT_NO_FATAL_FAILURE(Conecta(t, portaNac_));
  // The reply must keep the first byte and exchange the two pairs after it: 00 07, 00 09 comes
  // back as 00 09, 00 07. The pairs differ so that a header merely echoed would not match.
  const terminal_pdv::CabecalhoNac cabecalho = {0x60, 0x00, 0x07, 0x00, 0x09};
  const terminal_pdv::CabecalhoNac trocado = {0x60, 0x00, 0x09, 0x00, 0x07};

  auto pede = [&](const std::vector<uint8_t>& msg) {
    terminal_pdv::Resposta bruta;
    // Starts as Fechada, so a failed send is reported as a closed connection. Keep-alives are
    // skipped until something else arrives, and the time limit applies to each receive, not to the
    // whole wait.
    Leitura l = Leitura::Fechada;
    if (t.conexao().EnviaMensagem(msg, cabecalho)) {
      do l = t.conexao().RecebeQuadro(bruta, estrada::kLimiteMs);
      while (l == Leitura::KeepAlive);
    }
    EXPECT_EQ(bruta.cabecalhoNac, trocado);
    return estrada::LeRespostaPdv(l, bruta.mensagem);
  };

  const RespostaPdv abertura = pede(estrada::Abertura(t.codigo(), t.empresa()));
  EXPECT_EQ(abertura.D(), "Terminal Aberto") << abertura.Resumo();
  const RespostaPdv r = pede(estrada::Venda(t.codigo(), t.empresa(), "2100"));
  ConfereAprovacao(r, t.codigo());
  // The confirmation carries the Z field of the approval, which ties it to that sale.
  const RespostaPdv ack =
      pede(estrada::Desfecho(estrada::kClasseConfirmacaoLocal, t.codigo(), t.empresa(), r.Z()));
  EXPECT_EQ(ack.classe, estrada::kClasseConfirmacaoLocal);
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", r.Nsu()}})) << Saidas();
  EXPECT_EQ(EsperaEstado(r.Nsu(), r.Mmdd(), kEstadoFinalizado), kEstadoFinalizado);
}

TEST_F(EstradaPortas, VendaComEnvelope) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  Terminal t("00000032", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(t));

  // Each request enciphered in envelope '1'; each reply must come back enveloped and
  // open to the plain message.
  auto pede = [&](const std::vector<uint8_t>& plana) {
    // The envelope is applied in place, so the copy is first lengthened by the prefix size and
    // then cut to the length returned. A result of zero or less fails the check and leaves an
    // empty message instead of a huge size.
    std::vector<uint8_t> msg = plana;
    msg.resize(plana.size() + kTamPrefixoEnvelope);
    const int n = AplicaModoEnvelope(msg.data(), plana.size(), msg.size(), kModoEnvelope1);
    EXPECT_GT(n, 0);
    msg.resize(static_cast<size_t>(std::max(n, 0)));
    const RespostaPdv bruta = t.Pede(msg);
    std::vector<uint8_t> resposta = bruta.mensagem;
    // With no frame there is nothing to open, so the failed read goes back as it is for the
    // caller's checks to report.
    if (bruta.leitura != Leitura::Quadro) return bruta;
    // The min keeps first() within a reply shorter than the 7 characters of the prefix.
    EXPECT_EQ(e2e::TextoDe(std::span(resposta).first(std::min<size_t>(7, resposta.size()))),
              "[Zelto-");
    ModoResposta modo = kModoPlano;
    // Deciphering also works in place; the buffer is then cut to the plain length so that no
    // envelope bytes are read as fields.
    const int plano = DecifraMensagemPdv(resposta.data(), resposta.size(), &modo);
    EXPECT_GT(plano, 0);
    resposta.resize(static_cast<size_t>(std::max(plano, 0)));
    return estrada::LeRespostaPdv(Leitura::Quadro, resposta);
  };

  const RespostaPdv abertura = pede(estrada::Abertura(t.codigo(), t.empresa()));
  EXPECT_EQ(abertura.D(), "Terminal Aberto") << abertura.Resumo();
  const RespostaPdv r = pede(estrada::Venda(t.codigo(), t.empresa(), "2200"));
  ConfereAprovacao(r, t.codigo());
  // The card went to the host whole through the envelope.
  ASSERT_EQ(Eventos("rx", {{"mti", "0200"}, {"nsu", r.Nsu()}}).size(), 1u);
  // The event shows the card masked, so the comparison is with the mask. The size assertion before
  // it guards the [0].
  EXPECT_EQ(Eventos("rx", {{"mti", "0200"}, {"nsu", r.Nsu()}})[0].at("cartao"),
            estrada::kCartaoMascarado);
  const RespostaPdv ack =
      pede(estrada::Desfecho(estrada::kClasseConfirmacaoLocal, t.codigo(), t.empresa(), r.Z()));
  EXPECT_EQ(ack.classe, estrada::kClasseConfirmacaoLocal) << ack.Resumo();
  // The host's receipt of the 0202 is awaited first, then the final state in the log, since the
  // terminal's acknowledgement alone proves neither.
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", r.Nsu()}})) << Saidas();
  EXPECT_EQ(EsperaEstado(r.Nsu(), r.Mmdd(), kEstadoFinalizado), kEstadoFinalizado);
}

}  // namespace
