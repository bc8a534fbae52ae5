// The authorizer and product names of a record, through the extraction the listing runs:
// the fixed tables, the per-network rules, the extension files, RELZELTO.INI's ranges,
// CSU.INI and Bandeiras.ini. Also the fixed name tables the combos and file search use.
#include "report/log/nomes_produto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "report/log/textos.h"
#include "tests/report/relatorio_util.h"

namespace {

// The record has a fixed 2314 bytes, so records joined end to end sit at index times 2314; the one
// at index 2 starts at byte 4628. The replacement swaps equal lengths, which keeps the size, and
// the zeros left after the name end it.
std::string Registro125(const std::string& produto) {
  std::string r(2314, '\0');
  r.replace(0, produto.size(), produto);
  return r;
}

class Nomes : public RelatorioTeste {
 protected:
  // Everything a name can come from is put on disk here except CSU.INI and Bandeiras.ini, which
  // each test writes for itself.
  Relatorio& Pronta() {
    Relatorio& r = Novo();
    r.cb_cod_empresa.texto = "LOJA0001";
    r.cb_data_log.texto = "15/12/2026";
    // The output stream creates no directories, so the company's must exist first. The stream is a
    // temporary, closed at the end of its statement, so the records are on disk before anything
    // reads them.
    std::filesystem::create_directories(raiz_.raiz() + "/log/Empresas/LOJA0001");
    std::ofstream(raiz_.raiz() + "/log/Empresas/LOJA0001/ext_1215.125", std::ios::binary)
        << Registro125("TEM EXTENSAO") + Registro125("Visa Electron") + Registro125("VISA ELETRON DEB") +
               Registro125("VISA CREDITO") + Registro125("VISA  E LE");
    // This range covers cards starting with 499999. It has to be written before LeCodRedeIni runs.
    raiz_.Escreve("config/RELZELTO.INI",
                  "[125]\r\nTipo_001=C\r\nNome_001=VISA ELETRON BIN\r\nBins_001=499999\r\n");
    r.LeCodRedeIni();
    return r;
  }
  // The record as the listing extracts it.
  std::pair<std::string, std::string> NomesDe(Relatorio& r, const RegistroLog& reg) {
    // A fresh structure for each call keeps one record's names from showing up in the next result.
    CamposRegistro c;
    int32_t invalidos = 0;
    ExtraiCamposRegistro(reg, c, invalidos, r.Ganchos);
    return {c.NomeAutorizador, c.NomeProduto};
  }
};

// `ext` is the index of the record's entry in the extension file. Only its low byte is stored, so
// it must stay below 256.
RegistroLog Reg(int rede, int funcao, const std::string& cartao = "6062820000000003", uint16_t ext = 0) {
  RegistroLog r = RegistroGerado("PDV00001", funcao, 4, rede, cartao);
  r.DefineByte(kCampoComplemento, static_cast<uint8_t>(ext));
  return r;
}

// The base is a network 51 sale, so a code that gives no brand name falls back to "HiperCard". The
// code is stored low byte first: 12 becomes 0C 00.
RegistroLog ComBandeira(uint16_t codigo) {
  RegistroLog r = Reg(51, 48);
  r.DefineByte(kCampoMarcaBandeira, '#');
  r.Bytes()[kCampoCodigoBandeira.offset] = static_cast<uint8_t>(codigo & 0xFF);
  r.Bytes()[kCampoCodigoBandeira.offset + 1] = static_cast<uint8_t>(codigo >> 8);
  return r;
}

}  // namespace

// All cases share one form while the INI files change between them, so the names must follow the
// files as they are at each extraction.
TEST_F(Nomes, AutorizadorEProduto) {
  Relatorio& r = Pronta();
  // E7 is a single-byte accented letter. The expected name has its ASCII letters in upper case and
  // this byte unchanged.
  const char kCsu[] = "[NomeCartao]\r\nNome=Cartao Pro \xE7\r\n";
  // Key 13 has an empty value, which must leave the network's name in place.
  const char kBandeiras[] = "[Geral]\r\nHabilitaBandeira=1\r\n[NomeBandeira]\r\n12=Elo\r\n12abc=Errada\r\n13=\r\n";
  const char kBandeirasDesligada[] = "[Geral]\r\nHabilitaBandeira=0\r\n[NomeBandeira]\r\n12=Elo\r\n";
  // Expected names include their trailing blanks: network 4 gives "Cielo    " and network 125
  // "Cielo". For network 3 the ninth card digit decides, but only on function 32: 4237000050000001
  // has a 5 there and gives PoupCard, while function 48 stays Bradesco. With index 2, network 125
  // reads "VISA ELETRON DEB" and shows "VISA ELECTRON", unless the card falls in the INI range,
  // whose name wins and is kept as written.
  const struct {
    const char* caso;
    RegistroLog reg;
    const char* csu;        // CSU.INI, nullptr: none
    const char* bandeiras;  // Bandeiras.ini, nullptr: none
    const char* autorizador;
    const char* produto;
  } casos[] = {
      {"rede sem nome", Reg(200, 48), nullptr, nullptr, "OUTROS     ", "OUTROS     "},
      {"hipercard", Reg(51, 48), nullptr, nullptr, "HiperCard", "HiperCard"},
      {"nome com brancos", Reg(26, 48), nullptr, nullptr, "BEM        ", "BEM        "},
      {"bradesco: nono 0", Reg(3, 32, "4237000000000001"), nullptr, nullptr, "Bradesco   ", "Bradesco   "},
      {"bradesco: nono 5", Reg(3, 32, "4237000050000001"), nullptr, nullptr, "PoupCard   ", "PoupCard   "},
      {"bradesco: credito", Reg(3, 48, "4237000050000001"), nullptr, nullptr, "Bradesco   ", "Bradesco   "},
      {"csu sem CSU.INI", Reg(58, 48), nullptr, nullptr, "CSU", "CSU"},
      {"csu com CSU.INI", Reg(58, 48), kCsu, nullptr, "CARTAO PRO \xE7", "CARTAO PRO \xE7"},
      {"csu sem a chave", Reg(58, 48), "[NomeCartao]\r\n", nullptr, "CSU", "CSU"},
      {"125 abertura", Reg(125, 1, "4111111111111111", 0), nullptr, nullptr, "Cielo", "Cielo"},
      {"125 da extensao", Reg(125, 48, "4111111111111111", 0), nullptr, nullptr, "Cielo", "TEM EXTENSAO"},
      {"Visa Electron fica", Reg(125, 48, "4111111111111111", 1), nullptr, nullptr, "Cielo", "Visa Electron"},
      {"VISA ELETRON DEB", Reg(125, 48, "4111111111111111", 2), nullptr, nullptr, "Cielo", "VISA ELECTRON"},
      {"VISA CREDITO fica", Reg(125, 48, "4111111111111111", 3), nullptr, nullptr, "Cielo", "VISA CREDITO"},
      {"VISA com brancos", Reg(125, 48, "4111111111111111", 4), nullptr, nullptr, "Cielo", "VISA ELECTRON"},
      {"faixa VISA fica", Reg(125, 48, "4999990000000001", 2), nullptr, nullptr, "Cielo",
       "VISA ELETRON BIN    "},
      {"tecban 600818 debito", Reg(1, 32, "6008180000000001"), nullptr, nullptr, "Tecban ", "V.Refei\xE7\xE3o"},
      {"tecban 600818 credito", Reg(1, 48, "6008180000000001"), nullptr, nullptr, "Tecban ", "Bco24Horas "},
      {"rede 4 debito", Reg(4, 32, "4111111111111111"), nullptr, nullptr, "Cielo    ", "Electron"},
      {"rede 4 amex", Reg(4, 48, "371111111111111"), nullptr, nullptr, "Cielo    ", "Amex       "},
      {"rede 5 abertura", Reg(5, 1), nullptr, nullptr, "Redecard", "REDECARD"},
      {"rede 10 credito", Reg(10, 48), nullptr, nullptr, "Torli Vask ", "SpecialCard"},
      {"181 sem extensao", Reg(181, 48), nullptr, nullptr, "GetNetLac", "GetNetLac"},
      {"bandeira 12", ComBandeira(12), nullptr, kBandeiras, "HiperCard", "Elo"},
      {"bandeira de nome vazio", ComBandeira(13), nullptr, kBandeiras, "HiperCard", "HiperCard"},
      {"bandeira desligada", ComBandeira(12), nullptr, kBandeirasDesligada, "HiperCard", "HiperCard"},
      {"bandeira sem #", Reg(51, 48), nullptr, kBandeiras, "HiperCard", "HiperCard"},
  };
  for (const auto& c : casos) {
    // Files of the previous case must go, or a nullptr case would still find them. Removing a
    // missing file is not an error.
    std::filesystem::remove(raiz_.raiz() + "/config/CSU.INI");
    std::filesystem::remove(raiz_.raiz() + "/config/Bandeiras.ini");
    if (c.csu) raiz_.Escreve("config/CSU.INI", c.csu);
    if (c.bandeiras) raiz_.Escreve("config/Bandeiras.ini", c.bandeiras);
    EXPECT_EQ(NomesDe(r, c.reg), std::make_pair(std::string(c.autorizador), std::string(c.produto))) << c.caso;
  }
}

// A brand name met in a record joins the product combo once; a key that is only partly
// a number names no brand.
TEST_F(Nomes, BandeiraEntraNoCombo) {
  Relatorio& r = Pronta();
  // The blanks around "Visa" and the unsorted order are deliberate: the first tests the duplicate
  // check, the second the final order.
  r.cb_produto.itens = {"TODOS", " Visa "};
  // Key 0012 must match code 12, so keys are compared as numbers.
  raiz_.Escreve("config/Bandeiras.ini",
                "[Geral]\r\nHabilitaBandeira=1\r\n[NomeBandeira]\r\n0012=Elo\r\n7=Visa\r\n12abc=Errada\r\n");
  EXPECT_EQ(NomesDe(r, ComBandeira(12)).second, "Elo");
  EXPECT_EQ(NomesDe(r, ComBandeira(12)).second, "Elo");
  EXPECT_EQ(NomesDe(r, ComBandeira(7)).second, "Visa");
  // "Visa" matched " Visa " and was not added again. The list ends up in byte order: blank, E, T.
  EXPECT_EQ(r.cb_produto.itens, (std::vector<std::string>{" Visa ", "Elo", "TODOS"}));
  // 0x0C00 is 12 with its bytes swapped; reading the code in the wrong order would find "Elo"
  // here.
  EXPECT_EQ(LeNomeBandeira(r.DiretorioConfig, ComBandeira(0x0C00)), "");
}

TEST(TabelasDeNomes, Fixas) {
  std::array<std::string, 1000> tab;
  // A leftover value shows that initialising also clears the positions without a name.
  tab[999] = "velho";
  InicializaTabProdutos(tab);
  EXPECT_EQ(tab[51], "HIPERCARD         ");
  EXPECT_EQ(tab[208], "Elavon            ");
  EXPECT_EQ(tab[123], std::string(18, ' '));
  EXPECT_EQ(tab[999], "");
  EXPECT_EQ(tab[0], "");
  // Blank-filled entries such as 123 are not empty strings, so they count among the 130.
  EXPECT_EQ(std::count_if(tab.begin(), tab.end(), [](const std::string& s) { return !s.empty(); }), 130);

  EXPECT_EQ(NomeAutorizadorPorRede(2), "Ita\xFA");
  EXPECT_EQ(NomeAutorizadorPorRede(78), "PortalCard ");
  EXPECT_EQ(NomeAutorizadorPorRede(255), "OUTROS     ");

  std::vector<std::string> combo;
  Carrega_produtos(combo);
  EXPECT_EQ(combo.size(), 135u);
  EXPECT_EQ(combo.front(), "24 Horas");
  EXPECT_EQ(ListaProdutos().front(), "TODOS");
  EXPECT_EQ(ListaProdutos().back(), "Elavon");
}
