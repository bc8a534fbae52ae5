// A day made by the whole suite and listed by the report engine: a sale, its confirmation
// and its cancellation through lanvek, mardol and the host stand-in, then read from
// mardol's log as the operator's listings read it.
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basico/os2/tempo.h"
#include "report/log/relatorio.h"
#include "report/log/textos.h"
#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;

// No box is expected: any shown one is a failure.
class SemCaixas : public Dialogos {
 public:
  // ADD_FAILURE is not fatal and Ok is returned, so a box marks the test failed but the listing
  // goes on and the later checks still run.
  RespostaDialogo Mensagem(const CaixaMensagem& caixa) override {
    ADD_FAILURE() << "box: " << caixa.texto;
    return RespostaDialogo::Ok;
  }
};

class SemJanela : public BombaEventos {
 public:
  void Processa() override {}
};

class EstradaListagem : public estrada::EstradaTeste {};

TEST_F(EstradaListagem, VendaConfirmadaECanceladaListada) {
  Terminal t("00000016", cenario_.empresa);
  RespostaPdv venda;
  ASSERT_NO_FATAL_FAILURE(VendeEConfirma(t, "3300", venda));
  const std::string nsuVenda = venda.Nsu();
  // The cancellation names the sale by its day and NSU and gets an NSU of its own, so the listing
  // is searched for both numbers.
  const RespostaPdv c = t.Cancela(venda.Mmdd(), nsuVenda);
  ASSERT_EQ(c.leitura, Leitura::Quadro) << Saidas();
  ASSERT_EQ(c.CodigoH(), "00") << c.Resumo();
  const std::string nsuCanc = c.Nsu();
  // Both states are awaited before the report is opened, because the listing reads the log; read
  // too early, it could still show the sale as merely confirmed.
  ASSERT_EQ(EsperaEstado(nsuVenda, venda.Mmdd(), kEstadoVendaCancelada), kEstadoVendaCancelada);
  ASSERT_EQ(EsperaEstado(nsuCanc, c.Mmdd(), kEstadoFinalizado), kEstadoFinalizado);

  SemCaixas caixas;
  SemJanela bomba;
  Relatorio r(caixas, bomba);
  r.FormCreate(raiz_.raiz() + "/bin");
  r.FormActivate();
  // The tm fields count months from 0 and years from 1900, so month 0 with year 125 becomes month
  // 1 of 2025.
  std::tm hoje{};
  HoraLocalAgora(hoje);
  const std::string data = FormataData(hoje.tm_mday, hoje.tm_mon + 1, hoje.tm_year + 1900);
  ASSERT_EQ(r.cb_cod_empresa.texto, cenario_.empresa);
  ASSERT_EQ(r.cb_data_log.texto, data);

  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  const auto& col = r.Layout.coluna;
  std::string estadoVenda, estadoCanc, produtoVenda, autorizadorVenda;
  // The four strings start empty, so a sale or cancellation that is not listed fails the
  // comparisons after the loop. Rows are matched by NSU, not by position.
  for (int l = 2; l < r.Grade.RowCount(); ++l) {
    const std::string cartao = Apara(r.Grade.Celula(l, col[COL_CARTAO]));
    // Rows with a blank card cell are passed over; a card shown on any other scanned row must be
    // masked, not only the card of this sale.
    if (!cartao.empty()) {
      EXPECT_NE(cartao.find("******"), std::string::npos) << "masked: " << cartao;
    }
    if (r.Grade.Celula(l, col[COL_NSUZELTO]) == nsuVenda) {
      estadoVenda = r.Grade.Celula(l, col[COL_ESTADO]);
      produtoVenda = r.Grade.Celula(l, col[COL_NOMEPROD]);
      autorizadorVenda = r.Grade.Celula(l, col[COL_AUTORIZ]);
    }
    if (r.Grade.Celula(l, col[COL_NSUZELTO]) == nsuCanc) estadoCanc = r.Grade.Celula(l, col[COL_ESTADO]);
  }
  EXPECT_EQ(estadoVenda, "CANC.TRN ");
  EXPECT_EQ(estadoCanc, "EFETUADA ");
  // The Hipercard sale is named after its network.
  EXPECT_EQ(produtoVenda, "HiperCard");
  EXPECT_EQ(autorizadorVenda, "HiperCard");

  r.EscolheTipoRelatorio(2);
  r.cb_cod_empresa.texto = cenario_.empresa;
  r.cb_data_log.texto = data;
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  // The amount "3300" is in cents, hence 33,00. One sale less one cancellation of the same value
  // leaves 0 valid sales and 0,00.
  EXPECT_EQ(r.ListBox_totais, (std::vector<std::string>{
                                  "                 Quantidades            Valores",
                                  "  Vendas        [         1]      [           33,00]",
                                  "  Cancelamentos [         1]      [           33,00]",
                                  "  VENDAS VALIDAS[         0]      [            0,00]",
                              }));
}

}  // namespace
