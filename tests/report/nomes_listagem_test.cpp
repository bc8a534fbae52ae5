// Names and extension files as a listing shows them: the columns the extension records
// fill, the product combo, and a product root looked at the way a new user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/report/relatorio_util.h"

namespace {

class NomesNaListagem : public RelatorioTeste {
 protected:
  static RegistroLog Reg(const std::string& terminal, int rede, int funcao, uint16_t ext,
                         const std::string& cartao = "4111111111111111", const std::string& empresa = "LOJA0001") {
    RegistroLog r = RegistroGerado(terminal, funcao, 4, rede, cartao, "000000010000", "101500", empresa);
    if (rede == 125) r.CopiaTexto(kCampoResposta125, "000");
    r.DefineByte(kCampoComplemento, static_cast<uint8_t>(ext));
    return r;
  }
  void Extensao(const std::string& nome, const std::string& bytes) {
    std::ofstream(GeradorLogs::DiretorioEmpresa("LOJA0001") + "/" + nome, std::ios::binary) << bytes;
  }
  static std::string Registro(size_t tamanho, std::initializer_list<std::pair<size_t, std::string>> campos) {
    std::string r(tamanho, '\0');
    for (const auto& [offset, texto] : campos) r.replace(offset, texto.size(), texto);
    return r;
  }
  // The program as started in the root's bin directory, on the company and day given.
  Relatorio& Aberta(const std::string& empresa) {
    Relatorio& r = Novo();
    r.FormCreate(raiz_.raiz() + "/bin");
    r.FormActivate();
    Escolhe(r, empresa);
    return r;
  }
  void Escolhe(Relatorio& r, const std::string& empresa) {
    r.cb_cod_empresa.texto = empresa;
    r.cb_cod_empresaChange();
    r.cb_data_log.texto = "15/12/2026";
    r.cb_data_logChange();
  }
  std::string Celula(const Relatorio& r, int linha, int col) const {
    return r.Grade.Celula(linha, r.Layout.coluna[col]);
  }
  std::vector<std::string> Coluna(const Relatorio& r, int col) const {
    std::vector<std::string> v;
    for (int l = 2; l < r.Grade.RowCount(); ++l) v.push_back(Celula(r, l, col));
    return v;
  }
  GeradorLogs g_;
};

}  // namespace

// The day's log of every network, with the extension files of networks 4, 125 and 181:
// withdrawal, boarding fee, logical terminal and product of each row; the products met
// join the combo; a fee read for a record that is not listed shows on no other row.
TEST_F(NomesNaListagem, ColunasDasExtensoes) {
  Comunic("12345");
  g_.Grava("LOJA0001", 2026, 12, 15,
           {Reg("PDV00125", 125, 48, 1), Reg("PDV00004", 4, 48, 0), Reg("PDV00001", 4, 1, 0),
            Reg("PDV00181", 181, 48, 0), Reg("PDV00051", 51, 48, 0, "6062820000000003")});
  std::string r125 = Registro(2314, {{0, "CREDITO A VISTA"}, {35, "TL0000001"}, {130, "1500"}, {183, "250"}});
  r125[96] = 1;
  Extensao("ext_1215.125", Registro(2314, {{0, "OUTRO"}}) + r125);
  Extensao("ext_1215.004", Registro(648, {{146, "700"}}));
  Extensao("ext_1215.181", Registro(336, {{0, "GETNET X"}}));
  Hoje(2026, 12, 17);
  Relatorio& r = Aberta("LOJA0001");
  ASSERT_FALSE(r.pnl_redes_visivel);
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Coluna(r, COL_TERMINAL),
            (std::vector<std::string>{"PDV00125", "PDV00004", "PDV00001", "PDV00181", "PDV00051"}));
  EXPECT_EQ(Coluna(r, COL_NOMEPROD),
            (std::vector<std::string>{"CREDITO A VISTA", "Cielo", "Cielo    ", "GETNET X", "HiperCard"}));
  EXPECT_EQ(Coluna(r, COL_AUTORIZ),
            (std::vector<std::string>{"Cielo", "Cielo    ", "Cielo    ", "GetNetLac", "HiperCard"}));
  EXPECT_EQ(Coluna(r, COL_VALORSAQUE), (std::vector<std::string>{"15,00", "7,00", "", "", ""}));
  EXPECT_EQ(Coluna(r, COL_TAXAEMBARQUE), (std::vector<std::string>{"2,50", "", "", "", ""}));
  EXPECT_EQ(Coluna(r, COL_TERMLOGICO), (std::vector<std::string>{"TL0000001", "", "", "", ""}));
  EXPECT_EQ(r.Totais.VlrSaque.qtde, 2);
  EXPECT_EQ(r.Totais.VlrSaque.valor, "2200");
  EXPECT_EQ(r.Totais.CreditoParc.qtde, 1) << "the network-125 instalment indicator";
  for (const char* p : {"CREDITO A VISTA", "GETNET X"})
    EXPECT_EQ(std::count(r.cb_produto.itens.begin(), r.cb_produto.itens.end(), p), 1) << p;

  // Only Hipercard: the network-125 record is read (and its fee) but not listed.
  r.cb_produto.texto = "HiperCard";
  r.rb_produto = true;
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Coluna(r, COL_TERMINAL), (std::vector<std::string>{"PDV00051"}));
  EXPECT_EQ(Coluna(r, COL_TAXAEMBARQUE), (std::vector<std::string>{""}));
}

// As a new user: the demo's Hipercard sale in the day's log shows its names; a company
// whose day has only its Hipercard log (.051) offers the network combo and lists its
// records alone and among every company's.
TEST_F(NomesNaListagem, RaizComoUmUsuarioNovo) {
  Comunic("12345");
  g_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("00000001", 48, 4, 51)});
  g_.Grava("LOJA0002", 2026, 12, 15,
           {Reg("PDV00021", 51, 48, 0, "6062820000000003", "LOJA0002"),
            Reg("PDV00022", 51, 48, 0, "6062820000000003", "LOJA0002")},
           51, "dat", true);
  Hoje(2026, 12, 17);
  Relatorio& r = Aberta("LOJA0001");
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Coluna(r, COL_TERMINAL), (std::vector<std::string>{"00000001"}));
  EXPECT_EQ(Coluna(r, COL_NOMEPROD), (std::vector<std::string>{"HiperCard"}));
  EXPECT_EQ(Coluna(r, COL_AUTORIZ), (std::vector<std::string>{"HiperCard"}));

  Escolhe(r, "LOJA0002");
  EXPECT_EQ(r.cb_data_log.itens, (std::vector<std::string>{"15/12/2026"}));
  EXPECT_TRUE(r.pnl_redes_visivel);
  EXPECT_EQ(r.cb_redes.itens, (std::vector<std::string>{"HIPERCARD         ", "TODOS"}));
  EXPECT_EQ(r.cb_redes.texto, "TODOS");
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Coluna(r, COL_TERMINAL), (std::vector<std::string>{"PDV00021", "PDV00022"}));
  r.cb_redes.texto = "HIPERCARD         ";
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Coluna(r, COL_TERMINAL), (std::vector<std::string>{"PDV00021", "PDV00022"}));

  Escolhe(r, "TODAS");
  EXPECT_TRUE(r.pnl_redes_visivel);
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Coluna(r, COL_TERMINAL), (std::vector<std::string>{"00000001", "PDV00021", "PDV00022"}));
  EXPECT_EQ(r.Totais.Todas.qtde, 3);
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

// Networks 4 and 125 both go by the name CIELO, padded as the name table keeps it: the
// network combo offers it once, and its log is listed once.
TEST_F(NomesNaListagem, CieloUmaVezNoComboDeRedes) {
  Comunic("12345");
  g_.Grava("LOJA0001", 2026, 12, 15, {Reg("PDV00004", 4, 48, 0)}, 4, "dat", true);
  g_.Grava("LOJA0001", 2026, 12, 15, {Reg("PDV00125", 125, 48, 0)}, 125, "dat", true);
  Hoje(2026, 12, 17);
  Relatorio& r = Aberta("LOJA0001");
  EXPECT_EQ(r.cb_redes.itens, (std::vector<std::string>{"AMEX", "CIELO             ", "TODOS"}));
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Coluna(r, COL_TERMINAL), (std::vector<std::string>{"PDV00004"}));
}
