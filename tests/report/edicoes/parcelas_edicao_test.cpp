// Both editions on the same day: the instalment and loyalty summaries' items, when the
// instalment report is previewed (once a listing, or after every file with its export
// item on), the print menu's rules, and the sales summary the loop prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report/log/ganchos_listagem.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/report/relatorio_util.h"

namespace {

struct CasoEdicao {
  const char* caso;
  bool quorvin, dalbro;
};

class ParcelasEdicao : public RelatorioTeste {
 protected:
  // Hipercard credit purchases: function 48 with processing code 003000 is financed by
  // the merchant (kind 4).
  static RegistroLog Compra(const std::string& parcelas, const std::string& valor) {
    RegistroLog r = RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", valor);
    r.DefineTexto(kCampoCodigoProcessamento, "003000");
    r.CopiaTexto(kCampoParcelas, parcelas);
    return r;
  }

  // The day 15/12/2026 with instalment purchases in its .dat and .pol logs, where either
  // edition looks for them: the company's directory and the log directory itself.
  void DiaComParceladas() {
    for (const std::string empresa : {"LOJA0001", ""}) {
      g_.Grava(empresa, 2026, 12, 15, {Compra("03", "000000010000"), Compra("10", "000000001000")});
      const std::string pol = g_.Grava(empresa, 2026, 12, 15, {Compra("03", "000000005000")}, 51, "pol");
      if (!empresa.empty()) pol_ = pol;
    }
  }
  Relatorio& NoDia(const PoliticaEdicao& edicao) {
    Relatorio& r = Novo(edicao);
    r.NomesRedes[51] = "HIPERCARD";
    r.CarregaComboDirEmpresas(ResolveAbaixo(r.DiretorioLog, "EMPRESAS"));
    r.cb_cod_empresa.texto = "LOJA0001";
    r.cb_data_log.texto = "15/12/2026";
    r.cb_data_logChange();
    previas_ = 0;
    r.MostraPreviaParcelas = [this, &r] {
      ++previas_;
      linhasNaPrevia_.push_back(r.grade_parcelas.RowCount());
    };
    return r;
  }

  GeradorLogs g_;
  std::string pol_;  // the company's .pol log of the day
  int previas_ = 0;
  std::vector<int> linhasNaPrevia_;
};

// Each summary item refills the company combo from the company directories, where the
// edition has any.
TEST_F(ParcelasEdicao, ItensDosResumosEEmpresas) {
  for (const std::string empresa : {"LOJA0001", "LOJA0002"})
    g_.Grava(empresa, 2026, 12, 15, {Compra("03", "000000010000")});
  struct Caso {
    const char* caso;
    void (Relatorio::*clique)();
    bool quorvin, dalbro;
  };
  const Caso casos[] = {
      {"instalment summary", &Relatorio::ResumodeTransaesParceladas1Click, true, false},
      {"loyalty summary", &Relatorio::ResumodeProdutosRendavio1Click, true, false},
  };
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    for (const Caso& c : casos) {
      Relatorio& r = Novo(*ed);
      r.cb_cod_empresa.itens = {"X"};
      r.cb_cod_empresa.texto = "X";
      (r.*c.clique)();
      EXPECT_EQ(r.ExisteEmpresaCombo("LOJA0002"), dalbro ? c.dalbro : c.quorvin)
          << c.caso << (dalbro ? " dalbro" : " quorvin");
    }
    // The instalment summary's choice itself is the same in both.
    Relatorio& r = Novo(*ed);
    r.ResumodeTransaesParceladas1Click();
    EXPECT_TRUE(r.ResumodeTransaesParceladas1_marcado);
    EXPECT_FALSE(r.Resumodevendas1_marcado);
    EXPECT_EQ(r.TipoRelatorio, 9);
    EXPECT_EQ(r.NomeRelatorio, "Resumo de Transa\xE7\xF5" "es Parceladas");
  }
}

TEST_F(ParcelasEdicao, PreviaEItemDeExportacao) {
  DiaComParceladas();
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    const char* nome = dalbro ? "dalbro" : "quorvin";
    Hoje(2026, 12, 17);
    Relatorio& r = NoDia(*ed);
    EXPECT_FALSE(r.ParaArquivoResumodeTrnsParceladas1_habilitado) << nome << ": off at start";
    linhasNaPrevia_.clear();
    r.ResumodeTransaesParceladas1Click();
    ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado) << nome;
    ASSERT_EQ(r.grade_parcelas.RowCount(), 3) << nome << ": 03 and 10 vezes, after the empty row";
    EXPECT_TRUE(r.ListBox_RESUMO.empty()) << nome << ": no sales summary under the instalment summary";
    // Quorvin previews once, after the listing; Dalbro after each of the two files, each
    // with the table as that file left it, and turns its export item on.
    const CasoEdicao casos[] = {
        {"previews after the listing", true, false},
        {"export item on", false, true},
    };
    EXPECT_EQ(r.PreviaResumoParcelas, dalbro ? casos[0].dalbro : casos[0].quorvin) << nome;
    EXPECT_EQ(r.ParaArquivoResumodeTrnsParceladas1_habilitado, dalbro ? casos[1].dalbro : casos[1].quorvin)
        << nome;
    EXPECT_EQ(linhasNaPrevia_, (dalbro ? std::vector<int>{3, 3} : std::vector<int>{})) << nome;
    EXPECT_TRUE(dialogos_.mostradas().empty()) << nome;

    // "Para Arquivo" has nothing to do while the instalment summary is ticked, where the
    // edition has the summary's own export.
    EXPECT_EQ(r.Arquivo1Inerte(), dalbro) << nome;

    // The sales summary: printed by the loop after the last file, no preview; the export
    // item keeps its state until "Imprimir" is opened without the instalment summary.
    ASSERT_TRUE(r.Resumodevendas1Click());
    EXPECT_FALSE(r.Arquivo1Inerte()) << nome;
    ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado) << nome;
    EXPECT_FALSE(r.ListBox_RESUMO.empty()) << nome;
    EXPECT_EQ(linhasNaPrevia_.size(), dalbro ? 2u : 0u) << nome;
    EXPECT_FALSE(r.PreviaResumoParcelas) << nome;
    EXPECT_EQ(r.ParaArquivoResumodeTrnsParceladas1_habilitado, dalbro) << nome;
    r.Imprimir1Click();
    EXPECT_FALSE(r.ParaArquivoResumodeTrnsParceladas1_habilitado) << nome;
  }
}

// The sales summary, by product or by network, is printed by the loop itself at the end
// of the listing's last file, not before.
TEST_F(ParcelasEdicao, ResumoDeVendasPeloLaco) {
  DiaComParceladas();
  const std::string pol = pol_;
  ASSERT_TRUE(std::filesystem::exists(pol)) << pol;
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const char* nome = ed == &kEdicaoDalbro ? "dalbro" : "quorvin";
    for (const bool porRede : {false, true}) {
      Hoje(2026, 12, 17);
      Relatorio& r = NoDia(*ed);
      ASSERT_TRUE(r.Resumodevendas1Click());
      r.list_classifica_marcados = {false, false, porRede};
      ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado) << nome;
      const std::vector<std::string> listagem = r.ListBox_RESUMO;
      ASSERT_FALSE(listagem.empty()) << nome;
      // The .pol file read again as a file list's first of two, then as its last.
      TabelasInicioListagem(r);
      r.CaminhoArquivoLog = pol;
      r.ArquivosRestantes = 2;
      r.Le_Arquivo_de_log(true);
      EXPECT_TRUE(r.ListBox_RESUMO.empty()) << nome;
      r.ArquivosRestantes = 1;
      r.Le_Arquivo_de_log(true);
      EXPECT_FALSE(r.ListBox_RESUMO.empty()) << nome << (porRede ? " by network" : " by product");
      EXPECT_EQ(previas_, 0) << nome;
      EXPECT_TRUE(dialogos_.mostradas().empty()) << nome;
    }
  }
}

}  // namespace
