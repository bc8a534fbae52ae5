// Both editions on the same root: where the day logs lie, the dates they give, the day
// file a date and network name, the boxes of these steps; then what only the
// single-company edition does when it opens and reads a log.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "report/log/textos.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/report/relatorio_util.h"

namespace {

struct CasoEdicao {
  const char* caso;
  std::string quorvin, dalbro;
};

std::string Conteudo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

class LeituraEdicao : public RelatorioTeste {
 protected:
  // A company's day log (where Quorvin reads) on 15/12 and the log directory's on 16/12
  // (where Dalbro reads), today being 17/12.
  void DoisLugares() {
    gerador_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDV00001", 48, 4)});
    gerador_.Grava("", 2026, 12, 16, {RegistroGerado("PDV00002", 48, 4)});
    Hoje(2026, 12, 17);
  }
  // `edicao` ready to read the log directory's file of 16/12 (Dalbro's place).
  Relatorio& NoDia16(const PoliticaEdicao& edicao) {
    Relatorio& r = Novo(edicao);
    r.InicializaTabProdutos();
    r.cb_cod_empresa = {{"TODAS"}, "TODAS"};
    r.cb_ident_pdv = {{"TODOS"}, "TODOS"};
    r.cb_produto = {{"TODOS"}, "TODOS"};
    r.cb_data_log.itens = {"16/12/2026"};
    r.cb_data_log.texto = "16/12/2026";
    r.monta_titulos_grade();
    EXPECT_TRUE(r.valida_data_trata_arquivo(true));
    return r;
  }
  GeradorLogs gerador_;
};

TEST_F(LeituraEdicao, DiretorioDosLogsEDatas) {
  DoisLugares();
  const std::string log = raiz_.raiz() + "/log";
  const CasoEdicao casos[] = {
      {"datas", "15/12/2026", "16/12/2026"},
      {"arquivo do dia", "log_1215", "log_1216.dat"},
      {"caminho", log + "/Empresas/LOJA0001/log_1215", log + "/LOG_1216.dat"},
      // The combo's company is a filter in the single-company edition, never a path.
      {"empresa estranha", "", log + "/LOG_1216.dat"},
  };
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    auto espera = [&](const CasoEdicao& c) { return dalbro ? c.dalbro : c.quorvin; };
    Relatorio& r = Novo(*ed);
    r.cb_cod_empresa.texto = "LOJA0001";
    r.Carrega_Datas_Log(false);
    ASSERT_EQ(r.cb_data_log.itens.size(), 1u) << casos[0].caso;
    EXPECT_EQ(r.cb_data_log.itens[0], espera(casos[0])) << casos[0].caso;
    EXPECT_EQ(r.cb_data_log.texto, espera(casos[0])) << "the latest date";
    r.Carrega_Datas_Log(true);  // Quorvin merges, Dalbro has one directory: the same list
    EXPECT_EQ(r.cb_data_log.itens, (std::vector<std::string>{espera(casos[0])}));
    ASSERT_TRUE(r.valida_data_trata_arquivo(true));
    EXPECT_EQ(r.ArquivoLogAtual, espera(casos[1])) << casos[1].caso;
    EXPECT_EQ(r.CaminhoArquivoLog, espera(casos[2])) << casos[2].caso;
    r.cb_cod_empresa.texto = "../../x";
    if (!dalbro)
      dialogos_.Espera(kEdicaoQuorvin.tituloMensagens, "N\xE3o h\xE1 logs para essa empresa ",
                       IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
    r.Carrega_Datas_Log(false);
    r.valida_data_trata_arquivo(true);
    EXPECT_EQ(r.CaminhoArquivoLog, espera(casos[3])) << casos[3].caso;
  }
}

// The network name the network-4 and -125 logs carry, and the day file without the
// network panel.
TEST_F(LeituraEdicao, ArquivoPeloNomeDaRede) {
  struct Caso {
    const char* caso;
    bool painel, rede4;
    std::string combo;
    std::string quorvin, dalbro;
  } casos[] = {
      {"painel oculto", false, false, "", "log_1215", "log_1215.dat"},
      {"rede 4 sem rede 6, Quorvin", true, true, "CIELO", "log_1215.004", "log_1215.125"},
      {"rede 4 sem rede 6, Dalbro", true, true, "VISANET", "log_1215.", "log_1215.004"},
      {"VISANET sem arquivo da 125", true, false, "VISANET", "log_1215.", "log_1215.004"},
      {"AMEX", true, true, "AMEX", "log_1215.004", "log_1215.004"},
  };
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    Relatorio& r = Novo(*ed);
    r.InicializaTabProdutos();
    r.cb_cod_empresa.texto = "LOJA0001";
    r.cb_data_log = {{"15/12/2026"}, "15/12/2026"};
    for (const Caso& c : casos) {
      r.pnl_redes_visivel = c.painel;
      r.TemRede4 = c.rede4;
      r.cb_redes.texto = c.combo;
      ASSERT_TRUE(r.valida_data_trata_arquivo(true)) << c.caso;
      EXPECT_EQ(r.ArquivoLogAtual, dalbro ? c.dalbro : c.quorvin) << c.caso;
    }
  }
}

// Quorvin's callers keep some boxes quiet; Dalbro's routines always show them, under its
// own caption.
TEST_F(LeituraEdicao, CaixasSempreMostradas) {
  struct Caso {
    const char* caso;
    std::function<bool(Relatorio&)> chamada;
    std::string texto;
  } casos[] = {
      {"data que falta",
       [](Relatorio& r) {
         r.cb_data_log = {{"15/12/2026"}, "01/01/2026"};
         return r.valida_data_trata_arquivo(false);
       },
       "Data [01/01/2026] inexistente."},
      {"data ruim",
       [](Relatorio& r) {
         r.cb_data_log = {{"15/12/2026"}, "32/12/2026"};
         return r.valida_data_trata_arquivo(false);
       },
       "Data inv\xE1lida."},
      {"produto",
       [](Relatorio& r) {
         r.rb_produto = true;
         r.cb_produto = {{"TODOS", "Cielo"}, "Nada"};
         return r.consistencias(false);
       },
       "Produto [Nada] inexistente."},
  };
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    for (const Caso& c : casos) {
      Relatorio& r = Novo(*ed);
      if (ed == &kEdicaoDalbro)
        dialogos_.Espera("Relat\xF3rio do Zelto", c.texto, IconeDialogo::Nenhum, BotoesDialogo::Ok,
                         RespostaDialogo::Ok);
      EXPECT_FALSE(c.chamada(r)) << c.caso;
      EXPECT_TRUE(dialogos_.TodasMostradas()) << c.caso;
    }
  }
}

// Start-up: Dalbro offers no company directory, lists the log directory's dates before the
// product list and prepares the first type's screen.
TEST_F(LeituraEdicao, Inicio) {
  Comunic("12345");
  std::filesystem::create_directories(raiz_.raiz() + "/log/Empresas/LOJA0002");
  gerador_.Grava("", 2026, 12, 17, {RegistroGerado("PDV00001", 48, 4, 4)}, 4, "dat", true);
  gerador_.Grava("", 2026, 12, 17, {RegistroGerado("PDV00001", 48, 4)});
  Hoje(2026, 12, 17);
  const CasoEdicao casos[] = {
      {"empresas", "LOJA0002 TODAS ", "TODAS "},
      {"data", "01/01/0001", "17/12/2026"},
      {"titulo 18", "Capturav  ", "Capturav "},
      {"produtos", "135", "134"},
  };
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    auto espera = [&](const CasoEdicao& c) { return dalbro ? c.dalbro : c.quorvin; };
    Relatorio& r = Novo(*ed);
    r.FormCreate(raiz_.raiz() + "/bin");
    std::string empresas;
    for (const std::string& e : r.cb_cod_empresa.itens) empresas += e + " ";
    EXPECT_EQ(empresas, espera(casos[0])) << casos[0].caso;
    EXPECT_EQ(r.cb_data_log.texto, espera(casos[1])) << casos[1].caso;
    EXPECT_EQ(r.TitulosResumo[18], espera(casos[2])) << casos[2].caso;
    EXPECT_EQ(std::to_string(r.cb_produto.itens.size()), espera(casos[3])) << casos[3].caso;
    EXPECT_EQ(r.cb_ident_pdv.texto, "TODOS");
    if (dalbro) {
      EXPECT_GT(r.Grade.ColCount, 0) << "the first type's grid titles";
    }
  }
}

TEST_F(LeituraEdicao, InicioSemDiretorioDeLog) {
  Comunic("12345");
  Relatorio& r = Novo(kEdicaoDalbro);
  r.FormCreate(raiz_.raiz() + "/bin");
  r.FormActivate();
  EXPECT_TRUE(dialogos_.mostradas().empty()) << "no box for a log directory not made yet";
  EXPECT_TRUE(r.cb_data_log.itens.empty());
  EXPECT_EQ(r.cb_cod_empresa.itens, (std::vector<std::string>{"TODAS"}));
  EXPECT_EQ(Apara(r.NomesRedes[4]), "VISANET");
  EXPECT_EQ(r.TitulosResumo[26], "V.Pontos");
}

// Only what the listing shows enters Dalbro's PDV table (an invalid record left out does
// not); after the file the company and PDV combos offer what it met.
TEST_F(LeituraEdicao, TabelaDePdvECombosDepoisDoArquivo) {
  std::vector<RegistroLog> regs = {RegistroGerado("PDV00001", 48, 4), RegistroGerado("PDV00002", 48, 4)};
  regs[1].DefineTexto(kCampoCodigoProcessamento, "00X000");  // invalid, left out
  gerador_.Grava("", 2026, 12, 16, regs);
  Hoje(2026, 12, 17);
  const CasoEdicao casos[] = {
      {"TabPdv", "PDV00001 PDV00002 ", "PDV00001 "},
      {"empresas", "TODAS ", "TODAS LOJA0001 "},
      {"pdv", "TODOS ", "TODOS PDV00001 "},
  };
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    auto espera = [&](const CasoEdicao& c) { return dalbro ? c.dalbro : c.quorvin; };
    Relatorio& r = NoDia16(*ed);
    r.ExtensaoLogAtual = "dat";
    // Quorvin's company text names a directory: the file list of Dalbro's place is given.
    r.DiretorioLogEmpresa = r.DiretorioLog;
    if (dalbro) {
      LeArquivosEmpresa(r, "TODAS", "log_1216.dat", false);
    } else {
      r.CaminhoArquivoLog = raiz_.raiz() + "/log/LOG_1216.dat";
      r.Le_Arquivo_de_log(true);
    }
    std::string pdv, empresas, combo;
    for (int i = 0; i + 1 < r.Tabelas.ProxPdv; ++i) pdv += r.Tabelas.TabPdv[static_cast<size_t>(i)] + " ";
    for (const std::string& e : r.cb_cod_empresa.itens) empresas += Apara(e) + " ";
    for (const std::string& e : r.cb_ident_pdv.itens) combo += e + " ";
    EXPECT_EQ(pdv, espera(casos[0])) << casos[0].caso;
    EXPECT_EQ(empresas, espera(casos[1])) << casos[1].caso;
    EXPECT_EQ(combo, espera(casos[2])) << casos[2].caso;
    EXPECT_EQ(r.EmpresaSelecionada, "TODAS");
  }
}

// The filter texts: Dalbro takes them at the listing's first file (the combos it refills
// after each file change nothing of what it filters), its company text upper-cased and
// cut to 16; Quorvin takes them at every file, the company cut to 8.
TEST_F(LeituraEdicao, FiltrosDaListagem) {
  gerador_.Grava("", 2026, 12, 16, {RegistroGerado("PDV00001", 48, 4)});
  Hoje(2026, 12, 17);
  const CasoEdicao casos[] = {
      {"empresa", "LOJA0001", "LOJA0001PDV00001"},
      {"pdv do segundo arquivo", "PDV00009", "TODOS"},
  };
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    Relatorio& r = NoDia16(*ed);
    r.CaminhoArquivoLog = raiz_.raiz() + "/log/LOG_1216.dat";
    r.cb_cod_empresa.texto = "loja0001pdv00001xx";
    r.PrimeiroArquivo = true;
    r.Le_Arquivo_de_log(true);
    EXPECT_EQ(r.EmpresaSelecionada, dalbro ? casos[0].dalbro : casos[0].quorvin) << casos[0].caso;
    EXPECT_EQ(r.cb_cod_empresa.texto, "loja0001pdv00001xx") << "the combo's text stays as typed";
    r.cb_ident_pdv.texto = "PDV00009";
    r.Le_Arquivo_de_log(true);
    EXPECT_EQ(r.Selecionado.PdvSelecionado, dalbro ? casos[1].dalbro : casos[1].quorvin) << casos[1].caso;
  }
}

// The boxes of the recording fake, with a look at the totals panel as each one shows.
class DialogosComPainel : public DialogosFalsos {
 public:
  RespostaDialogo Mensagem(const CaixaMensagem& caixa) override {
    if (painel != nullptr) linhasNaCaixa.push_back(painel->size());
    return DialogosFalsos::Mensagem(caixa);
  }
  const std::vector<std::string>* painel = nullptr;
  std::vector<size_t> linhasNaCaixa;
};

// A damaged file: Dalbro shows what was read before its box (and shows the box even where
// Quorvin's caller keeps quiet); Quorvin erases the panel, then tells.
TEST_F(LeituraEdicao, TotaisAntesDoCorrompido) {
  std::vector<RegistroLog> regs(4, RegistroGerado("PDV00001", 48, 4));
  const std::string caminho = gerador_.Grava("", 2026, 12, 16, regs);
  Hoje(2026, 12, 17);
  for (const PoliticaEdicao* ed : {&kEdicaoQuorvin, &kEdicaoDalbro}) {
    const bool dalbro = ed == &kEdicaoDalbro;
    DialogosComPainel caixas;
    Relatorio r(caixas, bomba_, *ed);
    r.DiretorioConfig = raiz_.raiz() + "/config";
    r.DiretorioLog = raiz_.raiz() + "/log";
    r.cb_data_log = {{"16/12/2026"}, "16/12/2026"};
    r.monta_titulos_grade();
    r.CaminhoArquivoLog = caminho;
    const auto original = r.LeRegistro;
    r.LeRegistro = [&](uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf) {
      return indice == 3 ? EIO : original(indice, buf);
    };
    caixas.painel = &r.ListBox_totais;
    caixas.Espera(ed->tituloMensagens,
                  "Arquivo [" + caminho + "] corrompido!  N\xE3o foi poss\xEDvel exibir "
                  "todos os registros. (3 lidos) ",
                  IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
    r.Le_Arquivo_de_log(true);
    ASSERT_EQ(caixas.linhasNaCaixa.size(), 1u);
    if (dalbro)
      EXPECT_GT(caixas.linhasNaCaixa[0], 0u) << "the two records read are on the panel";
    else
      EXPECT_EQ(caixas.linhasNaCaixa[0], 0u);
    EXPECT_FALSE(r.ListBox_totais.empty()) << "then totalled either way";
    r.LeRegistro = original;
    if (dalbro) {
      r.LeRegistro = [&](uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf) {
        return indice == 3 ? EIO : original(indice, buf);
      };
      caixas.Espera(ed->tituloMensagens,
                    "Arquivo [" + caminho + "] corrompido!  N\xE3o foi poss\xEDvel exibir "
                    "todos os registros. (3 lidos) ",
                    IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
    }
    r.Le_Arquivo_de_log(false);  // Quorvin's quiet call shows nothing
    EXPECT_TRUE(caixas.TodasMostradas());
  }
}

using SoDalbro = LeituraEdicao;

// A header of another version: told once, then every record listed, and the file never
// written, not even by the past-day pending listing.
TEST_F(SoDalbro, VersaoDiferenteAvisaELista) {
  const std::string caminho = gerador_.Grava(
      "", 2026, 12, 16, {RegistroGerado("PDV00001", 48, 1), RegistroGerado("PDV00002", 48, 4)});
  Hoje(2026, 12, 17);
  {
    std::fstream f(caminho, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(9);
    f.write("021", 3);
  }
  const std::string original = Conteudo(caminho);
  for (int tipo : {1, 8}) {
    Relatorio& r = NoDia16(kEdicaoDalbro);
    r.TipoRelatorio = tipo;
    r.CaminhoArquivoLog = caminho;
    dialogos_.Espera("Relat\xF3rio do Zelto", " Vers\xE3o incompat\xEDvel do arquivo [" + caminho + "].  - 021",
                     IconeDialogo::Erro, BotoesDialogo::Ok, RespostaDialogo::Ok);
    const size_t antes = dialogos_.mostradas().size();
    r.Le_Arquivo_de_log(false);
    EXPECT_TRUE(dialogos_.TodasMostradas());
    EXPECT_EQ(dialogos_.mostradas().size(), antes + 1) << "one warning, nothing else";
    EXPECT_TRUE(esperas_.empty()) << "a wrong version is not tried again";
    if (tipo == 1) {
      EXPECT_EQ(Terminais(r), (std::vector<std::string>{"PDV00001", "PDV00002"}));
    }
    EXPECT_EQ(Conteudo(caminho), original) << "type " << tipo << ": the file is only read";
  }
}

// A file the module holds for a moment: two failed opens, 2 s apart, then it is read; a
// third failure tells the path.
TEST_F(SoDalbro, AberturaRepetida) {
  const std::string pronto = gerador_.Grava("", 2026, 12, 16, {RegistroGerado("PDV00001", 48, 4)});
  Hoje(2026, 12, 17);
  const std::string guardado = pronto + ".guardado";
  std::filesystem::rename(pronto, guardado);
  Relatorio& r = NoDia16(kEdicaoDalbro);
  r.CaminhoArquivoLog = pronto;
  std::vector<int> esperas;
  r.Dorme = [&](int ms) {
    esperas.push_back(ms);
    if (esperas.size() == 2) std::filesystem::rename(guardado, pronto);
  };
  r.ListBox_totais = {"antes"};
  EXPECT_TRUE(r.AbreArquivoDeLog(false));
  EXPECT_EQ(esperas, (std::vector<int>{2000, 2000}));
  EXPECT_EQ(r.LidosRegistro, kTamRegistroLog);
  EXPECT_TRUE(r.ListBox_totais.empty()) << "the panel erased before the attempts";
  EXPECT_TRUE(dialogos_.mostradas().empty());
  r.ArquivoLog.Fecha();

  std::filesystem::rename(pronto, guardado);
  esperas.clear();
  r.Dorme = [&](int ms) { esperas.push_back(ms); };
  dialogos_.Espera("Relat\xF3rio do Zelto", " Problemas ao acessar o arquivo [" + pronto + "].",
                   IconeDialogo::Erro, BotoesDialogo::Ok, RespostaDialogo::Ok);
  EXPECT_FALSE(r.AbreArquivoDeLog(false));
  EXPECT_EQ(esperas, (std::vector<int>{2000, 2000})) << "three attempts in all";
  EXPECT_FALSE(r.ArquivoLog.Aberto());
}

}  // namespace
