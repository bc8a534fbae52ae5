// The pending maintenance's engine: which rows it takes, the row's record read back from
// the file the row was listed from (and refused when that file no longer holds it), the
// name rules for a row without its file, the network-4 age test, and the request's key,
// terminal and company.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "report/log/manutencao_pendencias.h"
#include "report/log/textos.h"
#include "tests/report/relatorio_util.h"

namespace {

std::string Chave(const AreaPendencia& a) {
  return std::string(reinterpret_cast<const char*>(a.ChaveTransacao.data()), a.ChaveTransacao.size());
}

class Manutencao : public RelatorioTeste {
 protected:
  // The pending listing (type 8) of 15/12/2026 of LOJA0001, every network.
  Relatorio& Lista(int hoje = 17) {
    Relatorio& r = NoDiaGerado("LOJA0001");
    Hoje(2026, 12, hoje);
    r.ManutenodePendncias1Click();
    EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
    return r;
  }
  // The grid row whose terminal cell is `terminal`; 0 when none.
  int Linha(const Relatorio& r, const std::string& terminal) {
    for (int l = 2; l < r.Grade.RowCount(); ++l)
      if (r.Grade.Celula(l, r.Layout.coluna[COL_TERMINAL]) == terminal) return l;
    return 0;
  }
  std::string Celula(const Relatorio& r, int linha, int campo) {
    return Apara(r.Grade.Celula(linha, r.Layout.coluna[static_cast<size_t>(campo)]));
  }
  void EsperaCaixa(const char* texto, IconeDialogo icone = IconeDialogo::Nenhum) {
    dialogos_.Espera(kTituloMensagens, texto, icone, BotoesDialogo::Ok, RespostaDialogo::Ok);
  }
  time_t Agora() const { return g_relogioGerador; }

  GeradorLogs g_;
};

}  // namespace

TEST(ConverteRedeParaAscii, Codigos) {
  const std::pair<int, const char*> casos[] = {{0, "00"},   {4, "04"},   {51, "51"},   {99, "99"},
                                               {100, "A0"}, {125, "AP"}, {135, "AZ"}, {136, "B0"},
                                               {255, "EB"}, {-1, ""},    {1036, ""}};
  for (const auto& [rede, codigo] : casos) EXPECT_EQ(ConverteRedeParaAscii(rede), codigo) << rede;
}

TEST(LinhaPendenteQualifica, EstadoEAutorizador) {
  const struct {
    const char* estado;
    const char* autorizador;
    bool qualifica;
  } casos[] = {
      {"PENDENTE", "HIPERCARD", true},        {"PENDENTE", "", true},
      {"pendente", "HIPERCARD", false},       // the state is compared exactly
      {"PENDCONF", "ACCORSERVICES", true},    {"PENDCONF", "accorservices", true},
      {"PENDCONF", " ACCORSERVICES", false},  {"PENDCONF", "HIPERCARD", false},
      {"PENDCONF", "", false},                {"CONFIRMA", "ACCORSERVICES", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(LinhaPendenteQualifica(c.estado, c.autorizador), c.qualifica) << c.estado << "/" << c.autorizador;
}

// The name rules of a row that carries no file. The all-networks listing builds the name
// from "log_MMDD" and the authorizer's network and cuts the listing's name for good.
TEST(CaminhoLogPorNome, Regras) {
  const struct {
    const char* atual;
    bool todas;
    const char* autorizador;
    const char* rede;
    bool existe;
    const char* nome;
    const char* atualDepois;
  } casos[] = {
      {"log_1215.004", true, "VISA", "4", true, "log_1215.004", "log_1215"},
      {"log_1215.004", true, "CIELO", "5", true, "log_1215.005", "log_1215"},
      {"log_1215.004", true, " cielo ", "5", false, "log_1215.125", "log_1215"},
      {"log_1215.004", true, "VISA", "4", false, "log_1215.004", "log_1215"},  // only CIELO
      {"log_1215.051", true, "DESCONHECIDO", "", true, "log_1215.dat", "log_1215"},
      {"log_1215.dat", false, "HIPERCARD", "", true, "log_1215.dat", "log_1215.dat"},
      {"log_1215.pol", false, "HIPERCARD", "", true, "log_1215.dat", "log_1215.pol"},
      {"log_1215.POL", false, "HIPERCARD", "", true, "log_1215.dat", "log_1215.POL"},
      {"log_1215.pol", false, "policard ", "", true, "log_1215.pol", "log_1215.pol"},
      {"log_1215", false, "POLICARD", "", true, "log_1215.pol", "log_1215"},
      {"log_1215", false, "HIPERCARD", "", true, "log_1215.dat", "log_1215"},
  };
  const std::string dir = "/nao/existe/LOJA0001";
  for (const auto& c : casos) {
    std::string atual = c.atual;
    std::set<std::string> consultados;
    const std::string caminho = CaminhoLogPorNome(dir, atual, c.todas, c.autorizador, c.rede, [&](const std::string& p) {
      consultados.insert(p);
      return c.existe;
    });
    EXPECT_EQ(caminho, dir + "/" + c.nome) << c.atual << " " << c.autorizador;
    EXPECT_EQ(atual, c.atualDepois) << c.atual << " " << c.autorizador;
  }
  // A path is never cut (the log directory may lie deep).
  const std::string fundo = "/" + std::string(120, 'd') + "/LOJA0001";
  std::string atual = "log_1215.dat";
  EXPECT_EQ(CaminhoLogPorNome(fundo, atual, false, "HIPERCARD", "", [](const std::string&) { return true; }),
            fundo + "/log_1215.dat");
}

// Network 4 without byte 166 "1": a log three days old or older is refused, two days
// old is not; other networks never.
TEST_F(Manutencao, PrazoDaRede4) {
  const struct {
    int rede;
    char prazo;
    int ano, mes, dia;  // today
    const char* dataLog;
    bool vencido;
  } casos[] = {
      {4, 0, 2026, 12, 17, "14/12/2026", true},  {4, 0, 2026, 12, 17, "15/12/2026", false},
      {4, 0, 2026, 12, 17, "01/12/2026", true},  {4, '1', 2026, 12, 17, "14/12/2026", false},
      {4, '0', 2026, 12, 17, "14/12/2026", true}, {51, 0, 2026, 12, 17, "01/12/2026", false},
      {4, 0, 2027, 1, 2, "30/12/2026", true},     {4, 0, 2027, 1, 2, "31/12/2026", false},
      {4, 0, 2026, 12, 17, "xx/12/2026", true},
  };
  for (const auto& c : casos) {
    RegistroLog r = RegistroGerado("PDV00001", 48, 2, c.rede);
    r.DefineByte(kCampoPrazoLiberado, static_cast<uint8_t>(c.prazo));
    EXPECT_EQ(PrazoRede4Vencido(r, c.dataLog, InstanteLocal(c.ano, c.mes, c.dia, 0, 30)), c.vencido)
        << c.rede << " " << c.dataLog << " " << c.dia;
  }
}

// Two files of the day, each with its pending sale at record 1: each row is read from its
// own file (the listing's last file name would give the other's record), read only.
TEST_F(Manutencao, CadaLinhaLidaDoSeuArquivo) {
  const std::string rede4 = g_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDVRED04", 48, 2, 4)}, 4, "dat", true);
  const std::string dat = g_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDVDAT01", 48, 2, 51)});
  ASSERT_FALSE(rede4.empty());
  ASSERT_FALSE(dat.empty());
  Relatorio& r = Lista();
  ASSERT_TRUE(r.pnl_redes_visivel);
  ASSERT_EQ(r.cb_redes.texto, "TODOS");
  ManutencaoPendencias m(r);
  for (const auto& [terminal, arquivo] : {std::pair{"PDVDAT01", dat}, std::pair{"PDVRED04", rede4}}) {
    const int linha = Linha(r, terminal);
    ASSERT_GE(linha, 2) << terminal;
    const auto antes = std::filesystem::last_write_time(arquivo);
    PendenciaLida lida;
    ASSERT_EQ(m.PreparaLinha(linha, Agora(), lida), PreparoPendencia::Pronta) << terminal;
    EXPECT_EQ(std::filesystem::canonical(lida.caminho), std::filesystem::canonical(arquivo));
    EXPECT_EQ(lida.indice, 1u);
    EXPECT_EQ(TextoAte(lida.registro.Campo(kCampoTerminal), 8), terminal);
    EXPECT_EQ(TextoAte(lida.registro.Campo(kCampoNsu), 6), Celula(r, linha, COL_NSUZELTO));
    EXPECT_EQ(std::filesystem::last_write_time(arquivo), antes);
  }
  EXPECT_TRUE(dialogos_.mostradas().empty());
}

// The row's file no longer holds the row's record (another company's or NSU): refused,
// and the title click sort keeps each row with its file.
TEST_F(Manutencao, RegistroQueNaoEhODaLinhaRecusado) {
  const std::string rede4 = g_.Grava(
      "LOJA0001", 2026, 12, 15,
      {RegistroGerado("PDVRED04", 48, 2, 4, "6062820000000003", "000000010500", "090000")}, 4, "dat", true);
  g_.Grava("LOJA0001", 2026, 12, 15,
           {RegistroGerado("PDV00001", 48, 2, 51), RegistroGerado("PDV00002", 48, 2, 51)});
  ASSERT_FALSE(rede4.empty());
  Relatorio& r = Lista();
  ManutencaoPendencias m(r);
  // Sorted by time, the network-4 row comes first: every row still reads its own record.
  ASSERT_EQ(Linha(r, "PDVRED04"), 4);
  OrdenaColunaGrade(r.Grade, r.Layout.coluna[COL_HORA], 2);
  ASSERT_EQ(Linha(r, "PDVRED04"), 2);
  PendenciaLida lida;
  for (const char* terminal : {"PDV00001", "PDV00002", "PDVRED04"}) {
    ASSERT_EQ(m.PreparaLinha(Linha(r, terminal), Agora(), lida), PreparoPendencia::Pronta) << terminal;
    EXPECT_EQ(TextoAte(lida.registro.Campo(kCampoTerminal), 8), terminal);
  }

  // The network-4 file written again meanwhile: its record 1 is another sale now.
  std::filesystem::remove(rede4);
  g_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDVOUTRO", 48, 2, 4, "6062820000000003", "000000010500",
                                                     "101500", "LOJA0002")},
           4, "dat", true);
  Hoje(2026, 12, 17);
  EsperaCaixa(kMsgErroLeituraArquivo);
  EXPECT_EQ(m.PreparaLinha(Linha(r, "PDVRED04"), Agora(), lida), PreparoPendencia::Recusada);
  // Gone: the same message.
  std::filesystem::remove(rede4);
  EsperaCaixa(kMsgErroLeituraArquivo);
  EXPECT_EQ(m.PreparaLinha(Linha(r, "PDVRED04"), Agora(), lida), PreparoPendencia::Recusada);
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

// The rows the maintenance takes and the columns it needs, each with its message. Network
// 41's authorizer is listed as "AccorServices".
TEST_F(Manutencao, LinhasEColunas) {
  const struct {
    const char* caso;
    const char* tela;         // DALBRO.INI [TELA]; "" for the built-in layout
    const char* terminal;     // the row
    const char* autorizador;  // written over the row's Autorizador cell; nullptr: as listed
    const char* mensagem;     // "" : none
    PreparoPendencia esperado;
  } casos[] = {
      {"pendente", "", "PDV00002", nullptr, "", PreparoPendencia::Pronta},
      {"pendconf accor", "", "PDV00033", nullptr, "", PreparoPendencia::Pronta},
      {"pendconf outra", "", "PDV00033", "HIPERCARD", "", PreparoPendencia::Ignorada},
      {"sem estado", "COL_HORA=_\r\nCOL_TERMINAL=_\r\nCOL_AUTORIZ=_\r\nCOL_EMPRESA=_\r\n", "PDV00002", nullptr,
       kMsgColunaEstadoObrigatoria, PreparoPendencia::Recusada},
      {"sem autorizador", "COL_TERMINAL=_\r\nCOL_ESTADO=_\r\nCOL_EMPRESA=_\r\n", "PDV00002", nullptr,
       kMsgColunaAutorizadorObrigatoria, PreparoPendencia::Recusada},
      // Without the Autorizador column the authorizer reads as empty: no PENDCONF row.
      {"pendconf sem autorizador", "COL_TERMINAL=_\r\nCOL_ESTADO=_\r\nCOL_EMPRESA=_\r\n", "PDV00033", nullptr, "",
       PreparoPendencia::Ignorada},
      {"sem empresa", "COL_TERMINAL=_\r\nCOL_ESTADO=_\r\nCOL_AUTORIZ=_\r\n", "PDV00002", nullptr,
       kMsgColunaEmpresaObrigatoria, PreparoPendencia::Recusada},
  };
  g_.Grava("LOJA0001", 2026, 12, 15,
           {RegistroGerado("PDV00002", 48, 2, 51), RegistroGerado("PDV00033", 48, 33, 41)});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    if (*c.tela != '\0')
      raiz_.Escreve("config/DALBRO.ini", std::string("[TELA]\r\n") + c.tela + "COL_INDICE=_\r\n");
    else
      std::filesystem::remove(raiz_.raiz() + "/config/DALBRO.ini");
    Relatorio& r = Lista();
    ManutencaoPendencias m(r);
    const int linha = Linha(r, c.terminal);
    ASSERT_GE(linha, 2);
    if (*c.tela == '\0') {
      ASSERT_EQ(Celula(r, linha, COL_ESTADO), std::string(c.terminal) == "PDV00033" ? "PENDCONF" : "PENDENTE");
    }
    if (c.autorizador != nullptr) r.Grade.Define(linha, r.Layout.coluna[COL_AUTORIZ], c.autorizador);
    if (*c.mensagem != '\0') EsperaCaixa(c.mensagem);
    const size_t antes = dialogos_.mostradas().size();
    PendenciaLida lida;
    EXPECT_EQ(m.PreparaLinha(linha, Agora(), lida), c.esperado);
    EXPECT_TRUE(dialogos_.TodasMostradas());
    EXPECT_EQ(dialogos_.mostradas().size() - antes, *c.mensagem != '\0' ? 1u : 0u);
    if (c.esperado == PreparoPendencia::Pronta) {
      EXPECT_EQ(TextoAte(lida.registro.Campo(kCampoTerminal), 8), c.terminal);
    }
  }
}

// Network 4: a log three days old refused with the error icon, two days old taken.
TEST_F(Manutencao, Rede4ConsulteOAutorizador) {
  g_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDVRED04", 48, 2, 4)}, 4, "dat", true);
  Relatorio& r = Lista(18);
  ManutencaoPendencias m(r);
  PendenciaLida lida;
  EsperaCaixa(kMsgConsulteAutorizador, IconeDialogo::Erro);
  EXPECT_EQ(m.PreparaLinha(Linha(r, "PDVRED04"), Agora(), lida), PreparoPendencia::Recusada);
  Hoje(2026, 12, 17);
  EXPECT_EQ(m.PreparaLinha(Linha(r, "PDVRED04"), Agora(), lida), PreparoPendencia::Pronta);
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

// The request: code, function, terminal ("AF505003" for 125), company and the key (MMDD
// of the listing's date, NSU, network code); nothing of the previous request survives.
TEST_F(Manutencao, Requisicao) {
  Relatorio& r = Novo();
  r.cb_data_log.texto = "15/12/2026";
  ManutencaoPendencias m(r);
  const struct {
    int rede;
    const char* nsu;
    const char* empresa;
    bool cancela;
    bool ok;
    const char* terminal;
    std::string chave;
  } casos[] = {
      {51, "004217", "LOJA0001", false, true, "PDV00001", "1215004217" "51"},
      {125, "12345", "loja0001", true, true, kTerminalRede125, std::string("121512345\0AP", 12)},
      {4, "004218", "LOJA0001", true, true, "PDV00001", "1215004218" "04"},
      {200, "004219", "LOJA0001", false, true, "PDV00001", "1215004219" "CS"},
      {51, "004220", "../../x", false, false, "", ""},
      {51, "004221", "LOJA001", false, false, "", ""},
  };
  for (const auto& c : casos) {
    PendenciaLida lida;
    lida.registro = RegistroGerado("PDV00001", 48, 2, c.rede, "6062820000000003", "000000010500", "101500", c.empresa);
    lida.registro.DefineTexto(kCampoNsu, c.nsu);
    ASSERT_EQ(m.MontaRequisicao(lida, c.cancela), c.ok) << c.nsu;
    if (!c.ok) continue;
    EXPECT_EQ(m.Area.codigo, c.cancela ? 135 : 134);
    EXPECT_EQ(m.Area.funcao, 48);
    EXPECT_EQ(m.Area.terminal, c.terminal);
    EXPECT_EQ(m.Area.empresa, c.empresa);
    EXPECT_EQ(Chave(m.Area), c.chave) << c.nsu;
  }
}
