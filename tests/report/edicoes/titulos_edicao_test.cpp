// Both editions on the same root: what the operator reads in the title and the boxes.
#include <gtest/gtest.h>

#include <filesystem>

#include "report/single_company/edicao_dalbro.h"
#include "tests/report/relatorio_util.h"

namespace {

class TitulosEdicao : public RelatorioTeste {};

struct CasoEdicao {
  const char* caso;
  std::string quorvin, dalbro;
};

TEST_F(TitulosEdicao, TituloDoProgramaELegendaDasCaixas) {
  Comunic("12345");
  // Today's log where either edition looks for it: a company's directory, the log directory.
  GeradorLogs::Escreve("LOJA0001", "log_1217.dat", GeradorLogs::Cabecalho(2026, 12, 17),
                       InstanteLocal(2026, 12, 17));
  GeradorLogs g;
  const std::string p = g.Grava("", 2026, 12, 17, {RegistroGerado("PDV00001", 1, 1)});
  ASSERT_TRUE(std::filesystem::exists(p)) << p;
  const CasoEdicao casos[] = {
      {"TituloPrograma", "Relatorios de Transa\xE7\xF5" "es do Zelto Por Empresas - Vers\xE3o " + MontaVersaoPrograma(),
       "Relatorios de Transa\xE7\xF5" "es do Zelto - Vers\xE3o " + MontaVersaoPrograma()},
      {"legenda", "Relat\xF3rios do Zelto Por Empresas", "Relat\xF3rio do Zelto"},
  };
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    Relatorio& r = Novo(*ed);
    r.FormCreate(raiz_.raiz() + "/bin");
    EXPECT_EQ(r.TituloPrograma, dalbro ? casos[0].dalbro : casos[0].quorvin);
    dialogos_.Espera(dalbro ? casos[1].dalbro : casos[1].quorvin, "Data inv\xE1lida.", IconeDialogo::Nenhum,
                     BotoesDialogo::Ok, RespostaDialogo::Ok);
    r.cb_data_log.texto = "32/12/2026";
    EXPECT_FALSE(r.valida_data_trata_arquivo(true));
  }
}

}  // namespace
