// A sale made by the whole suite on an installation whose module writes one log a day for
// every company, listed by the single-company edition's engine from the log directory.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basico/os2/tempo.h"
#include "report/log/relatorio.h"
#include "report/log/textos.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;

// No box is expected: any shown one is a failure.
class SemCaixas : public Dialogos {
 public:
  RespostaDialogo Mensagem(const CaixaMensagem& caixa) override {
    ADD_FAILURE() << "box: [" << caixa.titulo << "] " << caixa.texto;
    return RespostaDialogo::Ok;
  }
};

class SemJanela : public BombaEventos {
 public:
  void Processa() override {}
};

class EstradaListagemDalbro : public estrada::EstradaTeste {
 protected:
  void SetUp() override { cenario_.tipoLog = kLogUnico; }
};

TEST_F(EstradaListagemDalbro, VendaNoLogUnicoListada) {
  Terminal t("00000016", cenario_.empresa);
  RespostaPdv venda;
  ASSERT_NO_FATAL_FAILURE(VendeEConfirma(t, "4250", venda));
  const std::string nsu = venda.Nsu();
  ASSERT_EQ(EsperaEstado(nsu, venda.Mmdd(), kEstadoFinalizado), kEstadoFinalizado);
  // The module wrote the day straight in the log directory, no company level.
  ASSERT_TRUE(std::filesystem::exists(raiz_.raiz() + "/log/LOG_" + venda.Mmdd() + ".dat")) << Saidas();
  ASSERT_FALSE(std::filesystem::exists(ArquivoLogEmpresa(venda.Mmdd())));

  SemCaixas caixas;
  SemJanela bomba;
  Relatorio r(caixas, bomba, kEdicaoDalbro);
  r.FormCreate(raiz_.raiz() + "/bin");
  r.FormActivate();
  std::tm hoje{};
  HoraLocalAgora(hoje);
  const std::string data = FormataData(hoje.tm_mday, hoje.tm_mon + 1, hoje.tm_year + 1900);
  ASSERT_EQ(r.cb_data_log.itens, (std::vector<std::string>{data}));
  ASSERT_EQ(r.cb_data_log.texto, data);

  ASSERT_TRUE(r.valida_data_trata_arquivo(true));
  ASSERT_TRUE(r.consistencias(true));
  EXPECT_EQ(r.CaminhoArquivoLog, raiz_.raiz() + "/log/LOG_" + venda.Mmdd() + ".dat");
  r.Le_Arquivo_de_log(true);
  const auto& col = r.Layout.coluna;
  int linhas = 0;
  for (int l = 2; l < r.Grade.RowCount(); ++l) {
    if (r.Grade.Celula(l, col[COL_NSUZELTO]) != nsu) continue;
    ++linhas;
    EXPECT_EQ(r.Grade.Celula(l, col[COL_ESTADO]), "EFETUADA ");
    EXPECT_EQ(r.Grade.Celula(l, col[COL_EMPRESA]), cenario_.empresa);
    EXPECT_EQ(Apara(r.Grade.Celula(l, col[COL_VALOR])), "42,50");
    EXPECT_NE(r.Grade.Celula(l, col[COL_CARTAO]).find("******"), std::string::npos) << "masked";
    EXPECT_EQ(r.Grade.Celula(l, col[COL_NOMEPROD]), "HiperCard");
  }
  EXPECT_EQ(linhas, 1) << "the sale listed once";
  EXPECT_EQ(r.Gauge, r.GaugeMaximo);
  EXPECT_EQ(r.EmpresaSelecionada, "TODAS");
  // The listed sale's terminal is in the PDV table.
  const auto& pdv = r.Tabelas.TabPdv;
  const auto fim = pdv.begin() + (r.Tabelas.ProxPdv - 1);
  EXPECT_NE(std::find(pdv.begin(), fim, "00000016"), fim);
}

}  // namespace
