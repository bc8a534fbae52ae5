// "Para Impressora" in both editions: the confirmation of the page count under the
// edition's caption.
#include <gtest/gtest.h>

#include "report/log/impressao_grafica.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/report/relatorio_util.h"

namespace {

class ImpressoraEdicao : public RelatorioTeste {};

struct CasoEdicao {
  const char* caso;
  std::string quorvin, dalbro;
};

// A summary of two company blocks prints on 2 pages; Yes prints, No does not.
TEST_F(ImpressoraEdicao, ConfirmacaoComALegendaDaEdicao) {
  const CasoEdicao legenda{"legenda", "Relat\xF3rios do Zelto Por Empresas", "Relat\xF3rio do Zelto"};
  const std::string texto = "Total de p\xE1ginas a imprimir : 2 . Confirma impress\xE3o do relat\xF3rio?";
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    Relatorio& r = Novo(*ed);
    r.TipoRelatorio = 9;
    r.ListBox_RESUMO = {" Empresa  Instituicao  LOJA0001", " linha", " Empresa  Instituicao  LOJA0002", " linha"};
    const std::string& titulo = ed == &kEdicaoDalbro ? legenda.dalbro : legenda.quorvin;
    for (RespostaDialogo resposta : {RespostaDialogo::Sim, RespostaDialogo::Nao}) {
      dialogos_.Espera(titulo, texto, IconeDialogo::Nenhum, BotoesDialogo::SimNao, resposta);
      EXPECT_EQ(ConfirmaImpressao(r), resposta == RespostaDialogo::Sim);
    }
    EXPECT_TRUE(dialogos_.TodasMostradas());
  }
}

}  // namespace
