// RELZELTO.INI's network and BIN table: loading, pattern matching, the product name of a
// record's card, the combo's card names and the table limits.
#include "report/log/tab_redes.h"
#include "report/single_company/edicao_dalbro.h"
#include "report/log/textos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/comum/raiz_util.h"
#include "tests/report/registro_util.h"
#include "tests/report/relatorio_util.h"

namespace {

// Sections in file order: the two that are no network, network 4 spelled twice, a name
// that is no number, a number that is no network byte (cut to three digits it would be
// network 100), Hipercard with two overlapping types and a type of no known kind, and a
// third kind on network 10.
const char kIni[] =
    "[Geral]\r\nSelecionarHorario=Nao\r\n"
    "[ConsultaCartao]\r\n38=1\r\n"
    "[4]\r\nTipo_001=Credito\r\nNome_001=VISA CREDITO\r\nBins_001=4111;4000-4099;5500******99\r\n"
    "Tipo_002=D\r\nNome_002=ELECTRON\r\nBins_002=4111\r\n"
    "[abc]\r\nTipo_001=C\r\nNome_001=NAO E REDE\r\nBins_001=6\r\n"
    "[004]\r\nTipo_001=C\r\nNome_001=VISA GOLD\r\nBins_001=411111\r\n"
    "[1004]\r\nTipo_001=C\r\nNome_001=MIL E QUATRO\r\nBins_001=6\r\n"
    "[51]\r\nTipo_001=C\r\nNome_001=HIPER UM\r\nBins_001=6062\r\n"
    "Tipo_002=C\r\nNome_002=HIPER DOIS COM UM NOME LONGO\r\nBins_002=606282\r\n"
    "Tipo_003=Xpto\r\nNome_003=NUNCA\r\nBins_003=6\r\n"
    "[10]\r\nTipo_001=P\r\nNome_001=PONTOS\r\nBins_001=55\r\n";

// The file is written under a temporary root before the load. The root stays a member beside the
// table, so a test can load a second table from the same file through raiz, as Limites does.
struct Tabela {
  RaizTemporaria raiz;
  TabelaRedesBins tab;
  explicit Tabela(const std::string& ini) {
    raiz.Escreve("config/RELZELTO.INI", ini);
    tab.LeCodRedeIni(raiz.raiz() + "/config/RELZELTO.INI");
  }
};

}  // namespace

// Each row is one record looked up in the table loaded from kIni. The network picks the sections,
// the function code picks which kinds of type may answer, and the card is then held against their
// patterns.
TEST(TabelaRedesBins, ProdutoDoCartao) {
  Tabela t(kIni);
  // Card 4111111111111111 on network 4 with function 48 fits 4111 in [4] and 411111 in [004]. The
  // later entry wins, hence VISA GOLD. With function 32 only the type of kind D is left, hence
  // ELECTRON. Names come back exactly 20 characters wide, padded with spaces or cut: HIPER DOIS
  // COM UM NOME LONGO ends at "NO".
  const struct {
    const char* caso;
    int rede, funcao;
    const char* cartao;
    const char* produto;  // nullptr: no match
  } casos[] = {
      {"4 e 004 sao a mesma rede; o tipo posterior vence", 4, 48, "4111111111111111", "VISA GOLD           "},
      {"faixa", 4, 48, "4050123412341234", "VISA CREDITO        "},
      {"faixa: acima do limite", 4, 48, "4100123412341234", nullptr},
      {"mascara: inicio e dois finais", 4, 48, "5500123456789099", "VISA CREDITO        "},
      {"mascara: finais diferentes", 4, 48, "5500123456789098", nullptr},
      {"debito so em tipo D", 4, 32, "4111111111111111", "ELECTRON            "},
      {"dois tipos casam: o posterior", 51, 48, "6062820000000003", "HIPER DOIS COM UM NO"},
      {"so o primeiro casa", 51, 48, "6062990000000003", "HIPER UM            "},
      {"tipo C aceita 29, 64, 65", 51, 64, "6062990000000003", "HIPER UM            "},
      {"tipo C recusa debito", 51, 32, "6062990000000003", nullptr},
      {"tipo P", 10, 0xA0, "5512345678901234", "PONTOS              "},
      {"tipo P recusa credito", 10, 48, "5512345678901234", nullptr},
      {"secao 1004 nao vira rede 100", 100, 48, "6062820000000003", nullptr},
      {"rede sem secao", 5, 48, "4111111111111111", nullptr},
      {"cartao vazio", 51, 48, "", nullptr},
      {"cartao menor que o limite inferior", 4, 48, "40", nullptr},
      {"cartao menor que o prefixo", 4, 32, "41", nullptr},
  };
  for (const auto& c : casos) {
    RegistroLog r = RegistroTeste(c.rede, c.funcao, 4, "");
    // Blanks all 46 bytes from offset 57 first, so that a short or empty card is followed by NULs
    // and not by whatever the record held there.
    Poe(r, 57, std::string(46, '\0'));
    Poe(r, 57, c.cartao);
    CamposRegistro campos;
    // A marker value: a lookup that finds nothing must leave the caller's product name as it was,
    // not blank it.
    campos.NomeProduto = "antes";
    EXPECT_EQ(t.tab.ProcuraBinRede(r, campos), c.produto != nullptr) << c.caso;
    EXPECT_EQ(campos.NomeProduto, c.produto != nullptr ? c.produto : "antes") << c.caso;
  }
}

TEST(TabelaRedesBins, CargaPulaSecoesQueNaoSaoRedes) {
  Tabela t(kIni);
  const auto& redes = t.tab.TabRedes();
  // Codes are stored with three digits, and [4] and [004] stay two separate entries, not one
  // merged network. [51] counts three types because the one of unknown kind is still loaded,
  // though it matches no card here.
  const std::vector<std::pair<std::string, int>> esperadas = {{"004", 2}, {"004", 1}, {"051", 3}, {"010", 1}};
  for (size_t i = 0; i < esperadas.size(); ++i) {
    EXPECT_EQ(redes[i + 1].codigo, esperadas[i].first) << i;
    EXPECT_EQ(redes[i + 1].qtdeTipos, esperadas[i].second) << i;
  }
  // The four networks fill entries 1 to 4, since both tables are used from index 1. An empty code
  // marks the first entry past the last network.
  EXPECT_TRUE(redes[5].codigo.empty());
  // primeiroTipo is an index into the type table that all networks share: [4] takes types 1 and 2,
  // [004] takes 3, so network 051 starts at 4.
  EXPECT_EQ(redes[3].primeiroTipo, 4);
  const EntradaBins& visa = t.tab.TabBinsRede()[1];
  EXPECT_EQ(visa.tipo, 'C');
  EXPECT_EQ(visa.qtdePadroes, 3);
  // Unlike the two tables, the patterns inside an entry count from 0, so index 2 is the third and
  // last of the three.
  EXPECT_EQ(visa.padroes[2], "5500******99");
  EXPECT_EQ(t.tab.NomesCombo(),
            (std::vector<std::string>{"VISA CREDITO        ", "ELECTRON            ", "VISA GOLD           ",
                                      "HIPER UM            ", "HIPER DOIS COM UM NO", "NUNCA               ",
                                      "PONTOS              "}));
}

TEST(TabelaRedesBins, SemSecaoDeRedeOuSemArquivo) {
  for (const char* ini : {"[Geral]\r\nSelecionarHorario=Sim\r\n[ConsultaCartao]\r\n70=1\r\n", ""}) {
    RaizTemporaria raiz;
    // The empty string stands for a missing file: nothing is written, and the load runs on a path
    // that does not exist. It must end in the same blank tables as a file without network
    // sections.
    if (*ini) raiz.Escreve("config/RELZELTO.INI", ini);
    TabelaRedesBins tab;
    tab.LeCodRedeIni(raiz.raiz() + "/config/RELZELTO.INI");
    EXPECT_TRUE(tab.TabRedes()[1].codigo.empty());
    EXPECT_TRUE(tab.NomesCombo().empty());
    RegistroLog r = RegistroTeste(51, 48);
    CamposRegistro c;
    EXPECT_FALSE(tab.ProcuraBinRede(r, c));
  }
}

// NomeProdutoCartao is static and tests one card against one pattern, so no table is loaded. Both
// ends of a range belong to it, and a card shorter than the limits fails: 409 is not in 4000-4099.
// With a mask the card must hold start and end, so 550 fails 5500*99, and a bare * matches
// nothing.
TEST(TabelaRedesBins, Padroes) {
  const struct {
    const char* cartao;
    const char* padrao;
    bool casa;
  } casos[] = {
      {"4111111111111111", "4111", true},
      {"  4111111111111111  ", "4111", true},  // the card is taken trimmed
      {"411", "4111", false},
      {"4099000000000000", "4000-4099", true},
      {"4000000000000000", "4000-4099", true},
      {"3999999999999999", "4000-4099", false},
      {"409", "4000-4099", false},
      {"4050123", "40-41-4099", true},  // the last "-" counts: "40-41" to "4099"
      {"5500123456789099", "5500*99", true},
      {"550", "5500*99", false},
      {"9", "*9", false},
      {"99", "*", false},
      {"", "4111", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(TabelaRedesBins::NomeProdutoCartao(c.cartao, c.padrao), c.casa) << c.cartao << " " << c.padrao;
}

TEST(TabelaRedesBins, PedacosDosBins) {
  TabelaRedesBins tab;
  EntradaBins e;
  // An empty piece between two semicolons counts as a pattern, but the final semicolon opens no
  // further one: "4;;5;" gives 3, not 4.
  EXPECT_EQ(tab.VerificaQtdeBins("4;;5;", e), 3);
  EXPECT_EQ(e.padroes[0], "4");
  EXPECT_EQ(e.padroes[1], "");
  EXPECT_EQ(e.padroes[2], "5");
  // The same entry is filled again and the count starts afresh. A piece longer than 30 characters
  // is cut to 30, not refused.
  EXPECT_EQ(tab.VerificaQtdeBins(std::string(40, '7'), e), 1);
  EXPECT_EQ(e.padroes[0], std::string(30, '7'));
  EXPECT_EQ(tab.VerificaQtdeBins("", e), 0);
}

// Tables of 200 networks, 200 types and the edition's slots: the excess is refused and
// counted, never written past the ends.
TEST(TabelaRedesBins, Limites) {
  std::string ini;
  // Sections 0 to 200 are 201 networks, one more than fits. Network 0 takes entry 1, so entry 200
  // holds network 199 and network 200 is the one refused. Its type is not counted in
  // TiposRecusados, which stays 0.
  for (int n = 0; n <= 200; ++n)
    ini += "[" + std::to_string(n) + "]\r\nTipo_001=C\r\nNome_001=R" + std::to_string(n) + "\r\nBins_001=9\r\n";
  {
    Tabela t(ini);
    EXPECT_EQ(t.tab.RedesRecusadas, 1);
    EXPECT_EQ(t.tab.TabRedes()[200].codigo, "199");
    EXPECT_EQ(Apara(t.tab.TabBinsRede()[200].nome), "R199");
    EXPECT_EQ(t.tab.TiposRecusados, 0);
  }
  std::string bins, tipos = "[7]\r\n";
  // Builds the patterns 101 to 122, one more than the default edition's 21 slots. The last one
  // kept is therefore 121 at index 20, and 122 is counted as refused. Only the first of the 201
  // types carries this list.
  for (int i = 1; i <= 22; ++i) bins += std::to_string(100 + i) + ";";
  for (int i = 1; i <= 201; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "%03d", i);
    tipos += std::string("Tipo_") + k + "=C\r\nNome_" + k + "=T" + k + "\r\nBins_" + k + "=" + (i == 1 ? bins : "9") + "\r\n";
  }
  Tabela t(tipos);
  EXPECT_EQ(t.tab.TabBinsRede()[1].qtdePadroes, 21);
  EXPECT_EQ(t.tab.TabBinsRede()[1].padroes[20], "121");
  EXPECT_EQ(t.tab.PadroesRecusados, 1);
  EXPECT_EQ(t.tab.TabRedes()[1].qtdeTipos, 200);
  EXPECT_EQ(t.tab.TiposRecusados, 1);

  // The single-company edition holds 31 patterns and 30-character names.
  TabelaRedesBins dalbro(kEdicaoDalbro);
  // Reads the file that t wrote, so t must still be alive here. All 22 patterns fit this edition,
  // and the name T001 is padded to 30 characters.
  dalbro.LeCodRedeIni(t.raiz.raiz() + "/config/RELZELTO.INI");
  EXPECT_EQ(dalbro.TabBinsRede()[1].qtdePadroes, 22);
  EXPECT_EQ(dalbro.TabBinsRede()[1].nome.size(), 30u);
}

namespace {
class RelZeltoAtivacao : public RelatorioTeste {};
}  // namespace

// Every activation blanks and reloads the tables; the combo gets each card name once
// (the first 20 types), compared trimmed with what it holds.
TEST_F(RelZeltoAtivacao, RecarregaACadaAtivacao) {
  raiz_.Escreve("config/RELZELTO.INI", kIni);
  Relatorio& r = Novo();
  // ELECTRON is already in the combo without padding, so the padded name from the table must not
  // be added beside it.
  r.cb_produto.itens = {"TODOS", "ELECTRON"};
  r.FormActivate();
  EXPECT_EQ(std::count(r.cb_produto.itens.begin(), r.cb_produto.itens.end(), "VISA GOLD           "), 1);
  EXPECT_EQ(std::count(r.cb_produto.itens.begin(), r.cb_produto.itens.end(), "ELECTRON            "), 0);
  r.FormActivate();
  EXPECT_EQ(std::count(r.cb_produto.itens.begin(), r.cb_produto.itens.end(), "VISA GOLD           "), 1);

  RegistroLog reg = RegistroTeste(4, 48, 4, "4111111111111111");
  CamposRegistro c;
  EXPECT_TRUE(r.RedesBins.ProcuraBinRede(reg, c));
  // The new file has one network where the old one had four. Entry 2 must be blank after the
  // reload, and the card of network 4 that matched before must no longer do so.
  raiz_.Escreve("config/RELZELTO.INI", "[51]\r\nTipo_001=C\r\nNome_001=OUTRO\r\nBins_001=6\r\n");
  r.FormActivate();
  EXPECT_FALSE(r.RedesBins.ProcuraBinRede(reg, c));
  EXPECT_EQ(r.RedesBins.TabRedes()[1].codigo, "051");
  EXPECT_TRUE(r.RedesBins.TabRedes()[2].codigo.empty());

  std::string muitos = "[4]\r\n";
  for (int i = 1; i <= 25; ++i) {
    char k[8];
    std::snprintf(k, sizeof k, "%03d", i);
    muitos += std::string("Tipo_") + k + "=C\r\nNome_" + k + "=N" + k + "\r\nBins_" + k + "=4\r\n";
  }
  raiz_.Escreve("config/RELZELTO.INI", muitos);
  r.cb_produto.itens = {"TODOS"};
  r.FormActivate();
  EXPECT_EQ(r.cb_produto.itens.size(), 21u);
  EXPECT_EQ(r.cb_produto.itens.back(), "TODOS");
}
