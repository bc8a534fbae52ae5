// The single-company edition's pending maintenance end to end: mardol writes one log a day
// for every company straight in the log directory, dalbro's main form lists its pending
// sale there, and "&Efetua local" settles it through the real Fenkal.dll and lanvek.

#include <filesystem>

#include <gtest/gtest.h>

#include "report/single_company/edicao_dalbro.h"
#include "tests/e2e/manutencao_util.h"

namespace {

using manutencao::ManutencaoTeste;
using pendencias::Pendencia;

class PendenciasDalbro : public ManutencaoTeste {
 protected:
  void SetUp() override {
    ManutencaoTeste::SetUp();
    cenario_.tipoLog = kLogUnico;
  }
};

}  // namespace

TEST_F(PendenciasDalbro, EfetuaLocalNoDiretorioDeLogs) {
  ASSERT_NO_FATAL_FAILURE(IniciaEstrada());
  const Pendencia p = VendaPendente("5100");
  const Pendencia outra = VendaPendente("5200");
  const std::string log = raiz_.raiz() + "/log/LOG_" + p.mmdd + ".dat";
  ASSERT_TRUE(std::filesystem::exists(log)) << log;
  // A company directory as an installation of several companies left it: never read.
  const std::filesystem::path antigo = raiz_.raiz() + "/log/Empresas/" + cenario_.empresa;
  std::filesystem::create_directories(antigo);
  std::filesystem::copy_file(log, antigo / ("LOG_" + p.mmdd + ".dat"));

  AbreRelatorio(kEdicaoDalbro);
  ListaPendencias();
  ASSERT_EQ(EstadoNaGrade(p.nsu), "PENDENTE");
  ASSERT_EQ(EstadoNaGrade(outra.nsu), "PENDENTE");
  EXPECT_EQ(rel_->Grade.ArquivoDaLinha(LinhaDoNsu(p.nsu)).rfind(raiz_.raiz() + "/log/", 0), 0u);
  EXPECT_EQ(rel_->Grade.ArquivoDaLinha(LinhaDoNsu(p.nsu)).find("Empresas"), std::string::npos);

  espera_.antes = [&] { return Registro(p.nsu, p.mmdd)->Estado() == kEstadoEfetuadoAdm; };
  TF_zlt_pend* f = Escolhe(LinhaDoNsu(p.nsu));
  ASSERT_NE(f, nullptr);
  Clica(f, "btoklc");
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_EQ(Registro(p.nsu, p.mmdd)->Estado(), kEstadoEfetuadoAdm);
  ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", p.nsu}})) << Saidas();
  EXPECT_EQ(Mensagens("0202"), 1u);
  // The new listing leaves the settled sale out; the other one is still pending.
  EXPECT_EQ(LinhaDoNsu(p.nsu), 0);
  EXPECT_EQ(EstadoNaGrade(outra.nsu), "PENDENTE");
  EXPECT_EQ(Registro(outra.nsu, outra.mmdd)->Estado(), kEstadoAprovado);
  ListaTodas();
  EXPECT_EQ(EstadoNaGrade(p.nsu), "EFET.LOC");
}
