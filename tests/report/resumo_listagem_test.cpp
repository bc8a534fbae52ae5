// "Resumo de Movimento" through the engine: the menu item, "&Listar" on generated logs,
// the lines of ListBox_RESUMO, one company or all, one network file list or every network,
// and the company table's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/report/linha_resumo_util.h"
#include "tests/report/relatorio_util.h"

namespace {

template <class... Campos>
std::string L(Campos... campos) {
  return LinhaEsperada(campos...);
}

const std::string kCabecalho =
    L("Empresa", "Instituicao", "Cartao", "Operacao", "Transacoes", "Completas", "Transacoes", "Pendentes", "Valor");

class ResumoListagem : public RelatorioTeste {
 protected:
  // The day 15/12/2026 of a company in its general log: a credit sale of 100,00, a
  // cheque query of 50,00, a function-192 sale of 7,00 and a payment of 30,00.
  void Dia(const std::string& empresa, const std::string& terminal = "PDV00001") {
    g_.Grava(empresa, 2026, 12, 15,
             {RegistroGerado(terminal, 48, 4, 51, "6062820000000003", "000000010000", "101500", empresa),
              RegistroGerado(terminal, 112, 4, 51, "6062820000000003", "000000005000", "101600", empresa),
              RegistroGerado(terminal, 192, 4, 51, "6062820000000003", "000000000700", "101700", empresa),
              RegistroGerado(terminal, 64, 4, 51, "6062820000000003", "000000003000", "101800", empresa)});
  }
  Relatorio& Resumo(const std::string& empresa) {
    Relatorio& r = NoDiaGerado(empresa);
    // Column labels that tell the column.
    for (size_t c = 1; c < r.TitulosResumo.size(); ++c) r.TitulosResumo[c] = "Col" + std::to_string(c);
    EXPECT_TRUE(r.Resumodevendas1Click());
    r.cb_data_logChange();
    return r;
  }
  static long Conta(const Relatorio& r, const std::string& linha) {
    return std::count(r.ListBox_RESUMO.begin(), r.ListBox_RESUMO.end(), linha);
  }
  GeradorLogs g_;
};

}  // namespace

TEST_F(ResumoListagem, UmaEmpresaPorProduto) {
  Dia("LOJA0001");
  Relatorio& r = Resumo("LOJA0001");
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  const std::vector<std::string> e = {
      kCabecalho,
      L("", "", "", "", "Quantidade", "Valor", "Quantidade", "Valor", "Saque"),
      "", L("LOJA0001"), "",
      L("", "HiperCard", "Credito", "Col4", "1", "100,00"),
      L("", "", "", "Total", "1", "100,00"), "",
      L("", "GetNet", "", "TrocoPrem", "1", "7,00", "0", "0"), "",
      L("", "Total credito", "", "Venda", "1", "100,00"),
      L("", "", "", "Total", "1", "100,00"), "",
      L("", "Total Troco Premiado", "", "TrocoPrem", "1", "7,00", "0", "0"), "",
      L("", "Total Pagamento", "", "Pagam.", "1", "30,00"), "",
      L("", "Total Consulta", "", "Cheque", "1", "50,00"),
      L("", "Total geral", "", "Venda", "2", "107,00"),
      L("", "", "", "Total", "2", "107,00"), ""};
  EXPECT_EQ(r.ListBox_RESUMO, e);
  EXPECT_TRUE(r.Resumo.blocos.empty()) << "the blocks go once printed";
}

// Every company: each entry once, in key order, whatever order the companies were read
// in; by PDV the entry is the company and its terminal.
TEST_F(ResumoListagem, TodasAsEmpresasEPorPdv) {
  Dia("LOJA0002", "PDV00009");
  Dia("LOJA0001", "PDV00001");
  Relatorio& r = Resumo("TODAS");
  std::reverse(r.cb_cod_empresa.itens.begin(), r.cb_cod_empresa.itens.end());
  r.list_classifica_marcados = {true, false, false};
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Conta(r, kCabecalho), 2);
  const auto p1 = std::find(r.ListBox_RESUMO.begin(), r.ListBox_RESUMO.end(), L("LOJA0001  PDV PDV00001"));
  const auto p2 = std::find(r.ListBox_RESUMO.begin(), r.ListBox_RESUMO.end(), L("LOJA0002  PDV PDV00009"));
  ASSERT_NE(p1, r.ListBox_RESUMO.end());
  ASSERT_NE(p2, r.ListBox_RESUMO.end());
  EXPECT_LT(p1, p2);
  EXPECT_EQ(Conta(r, L("", "Total Pagamento", "", "Pagam.", "1", "30,00")), 2);
  EXPECT_EQ(r.Tabelas.TabPdv, (std::vector<std::string>{"PDV00009", "PDV00001"}));
}

// Every network of one company: the network logs and the general log are summed in one
// summary (printed after each file list, from figures kept to the end), by network. The
// network-4 log, read for AMEX and again for the other brands, counts once.
TEST_F(ResumoListagem, PorRedeTodas) {
  g_.Grava("LOJA0001", 2026, 12, 15,
           {RegistroGerado("PDV00004", 48, 4, 4, "4111111111111111", "000000020000", "101500", "LOJA0001")}, 4, "dat",
           true);
  Dia("LOJA0001");
  Relatorio& r = Resumo("LOJA0001");
  ASSERT_TRUE(r.pnl_redes_visivel);
  ASSERT_EQ(r.cb_redes.texto, "TODOS");
  r.list_classifica_marcados = {false, false, true};
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Conta(r, kCabecalho), 1);
  EXPECT_EQ(Conta(r, L("Autorizador")), 1);
  EXPECT_EQ(Conta(r, L("", "Cielo", "Credito", "Col4", "1", "200,00")), 1);
  EXPECT_EQ(Conta(r, L("", "Total geral", "", "Venda", "3", "307,00")), 1) << "both networks' sales and code 192";
}

// A company table full at its last entry: the summary says what it left out, the menu
// refuses until another listing starts the table again.
TEST_F(ResumoListagem, ExcedeuEmpresas) {
  Dia("LOJA0001");
  Dia("LOJA0002");
  Dia("LOJA0003");
  Relatorio& r = Resumo("TODAS");
  PoliticaEdicao duas = kEdicaoQuorvin;
  duas.entradasEmpresasPdv = 2;
  r.Tabelas = TabelasResumo(duas);
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Conta(r, kCabecalho), 2);
  EXPECT_EQ(Conta(r, L("LOJA0002")), 1);
  EXPECT_EQ(Conta(r, L("LOJA0003")), 0);
  EXPECT_EQ(r.ListBox_RESUMO.back(), "Excedeu n\xFAmero de empresas");

  dialogos_.Espera(kTituloMensagens, "Excedeu n\xFAmero de empresas", IconeDialogo::Nenhum, BotoesDialogo::Ok,
                   RespostaDialogo::Ok);
  EXPECT_FALSE(r.Resumodevendas1Click());
  EXPECT_TRUE(dialogos_.TodasMostradas());

  r.EscolheTipoRelatorio(1);
  r.cb_cod_empresa.texto = "LOJA0001";
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_FALSE(r.Tabelas.ExcedeuEmpresas);
  EXPECT_TRUE(r.Resumodevendas1Click());
}

// The pending maintenance goes through the same driver: one company's pending records,
// then every company's, each once.
TEST_F(ResumoListagem, PendenciasUmaEmpresaETodas) {
  for (const char* empresa : {"LOJA0001", "LOJA0002"})
    g_.Grava(empresa, 2026, 12, 15,
             {RegistroGerado("PDV00001", 48, 2, 51, "6062820000000003", "000000010000", "101500", empresa),
              RegistroGerado("PDV00002", 48, 4, 51, "6062820000000003", "000000010000", "101600", empresa)});
  Hoje(2026, 12, 17);
  Relatorio& r = Novo();
  r.NomesRedes[51] = "HIPERCARD";
  r.CarregaComboDirEmpresas(ResolveAbaixo(r.DiretorioLog, "EMPRESAS"));
  r.ManutenodePendncias1Click();
  r.cb_cod_empresa.texto = "LOJA0002";
  r.cb_cod_empresaChange();
  r.cb_data_log.texto = "15/12/2026";
  r.cb_data_logChange();
  auto empresas = [&]() {
    std::vector<std::string> v;
    for (int l = 2; l < r.Grade.RowCount(); ++l)
      v.push_back(r.Grade.Celula(l, r.Layout.coluna[COL_EMPRESA]) + "/" + r.Grade.Celula(l, r.Layout.coluna[COL_TERMINAL]));
    return v;
  };
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(empresas(), (std::vector<std::string>{"LOJA0002/PDV00001"}));
  EXPECT_TRUE(r.ListBox_RESUMO.empty());

  r.cb_cod_empresa.texto = "TODAS";
  r.cb_cod_empresaChange();
  r.cb_data_log.texto = "15/12/2026";
  r.cb_data_logChange();
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(empresas(), (std::vector<std::string>{"LOJA0001/PDV00001", "LOJA0002/PDV00001"}));
  EXPECT_EQ(r.cb_cod_empresa.texto, "TODAS");
  EXPECT_TRUE(dialogos_.mostradas().empty());
}
