/*
 * Follows a company's log files from directory listing to opened file: dates are taken from the
 * file names and offered in a combo, the chosen date and network give a path, and opening it
 * checks the version in the header. Tests write small files under a temporary root, set the form's
 * fields directly and call one step of Relatorio. Message boxes are announced with
 * dialogos_.Espera before the call that shows them. The start-up tests run FormCreate, which joins
 * the store number, the company list and the dates.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "report/log/comunic.h"
#include "tests/report/relatorio_util.h"

namespace {

// A header for the given day followed by zeroed records. With none, the file is still enough for
// the tests that only list dates.
std::string Log(int ano, int mes, int dia, int registros = 0) {
  std::string s = GeradorLogs::Cabecalho(ano, mes, dia);
  s.append(static_cast<size_t>(registros) * kTamRegistroLog, '\0');
  return s;
}

}  // namespace

// The final separator is kept, so a name can be appended directly. Both kinds of slash work, and a
// path without one gives "".
TEST(Diretorios, DiretorioPai) {
  EXPECT_EQ(DiretorioPai("C:\\ZELTO\\BIN"), "C:\\ZELTO\\");
  EXPECT_EQ(DiretorioPai("/tmp/r/zelto/bin"), "/tmp/r/zelto/");
  EXPECT_EQ(DiretorioPai("sem"), "");
}

using DatasLog = RelatorioTeste;

TEST_F(DatasLog, NomesValidosPeloAnoDoArquivo) {
  // Stands in for the file's last write: names containing 2024 answer 2024, the others 2023, so
  // the same 0229 is kept once and dropped once.
  const auto ano = [](const std::string& nome) { return nome.find("2024") != std::string::npos ? 2024 : 2023; };
  // The year of the last write decides 29 February; bad names go without taking others.
  const std::vector<std::string> nomes = {"log_0229.dat.2024", "log_0229.dat.2023", "log_0231.dat",
                                          "log_0230.001",      "log_1231.dat",      "log_1301.dat",
                                          "log_0100.dat",      "log_0431.dat",      "log_12x1.pol",
                                          "log_0115.pol"};
  // Survivors keep their input order and full names. Month 13, day 00, 31 April and a letter among
  // the digits are all dropped.
  EXPECT_EQ(Relatorio::Trata_arquivos_da_log(nomes, ano),
            (std::vector<std::string>{"log_0229.dat.2024", "log_1231.dat", "log_0115.pol"}));
}

TEST_F(DatasLog, DatasDaEmpresa) {
  Hoje(2027, 1, 5);
  const time_t dia2 = InstanteLocal(2027, 1, 2);
  GeradorLogs::Escreve("LOJA0001", "log_1231.dat", Log(2026, 12, 31), dia2);
  GeradorLogs::Escreve("LOJA0001", "log_1215.dat", Log(2026, 12, 15), InstanteLocal(2026, 12, 15));
  GeradorLogs::Escreve("LOJA0001", "log_1215.004", Log(2026, 12, 15), InstanteLocal(2026, 12, 15));
  GeradorLogs::Escreve("LOJA0001", "log_0229.dat", Log(2024, 2, 29), InstanteLocal(2024, 3, 1));
  // The header holds a real date, 28/02/2026, but the name says 31 February: the name decides and
  // the file is left out.
  GeradorLogs::Escreve("LOJA0001", "log_0231.dat", Log(2026, 2, 28), InstanteLocal(2026, 3, 1));
  GeradorLogs::Escreve("LOJA0001", "leia.txt", "x", dia2);
  Relatorio& r = Novo();
  r.cb_cod_empresa.texto = "LOJA0001";
  r.Carrega_Datas_Log(false);
  EXPECT_EQ(r.cb_data_log.itens,
            (std::vector<std::string>{"29/02/2024", "15/12/2026", "31/12/2026"}))
      << "oldest first; 31/12 written in January is last year's; .dat and .004 one date";
  EXPECT_EQ(r.cb_data_log.texto, "31/12/2026") << "no file of today: the latest date";

  // Today's file is shown even when a later-dated one exists.
  GeradorLogs::Escreve("LOJA0001", "LOG_0105.051", Log(2027, 1, 5), InstanteLocal(2027, 1, 5));
  // If the latest date were simply chosen, this file would put 01/03/2027 in the combo.
  GeradorLogs::Escreve("LOJA0001", "log_0301.dat", Log(2027, 3, 1), InstanteLocal(2027, 1, 4));
  r.Carrega_Datas_Log(false);
  EXPECT_EQ(r.cb_data_log.texto, "05/01/2027");
  EXPECT_TRUE(dialogos_.mostradas().empty());
}

TEST_F(DatasLog, SemArquivosOuSemDiretorio) {
  std::filesystem::create_directories(raiz_.raiz() + "/log/Empresas/LOJA0002");
  Relatorio& r = Novo();
  r.cb_cod_empresa.texto = "LOJA0002";
  r.Carrega_Datas_Log(false);
  EXPECT_TRUE(r.cb_data_log.itens.empty());
  // An existing but empty directory leaves the list empty and puts this placeholder date in the
  // text; the message is for a missing directory.
  EXPECT_EQ(r.cb_data_log.texto, "01/01/0001");

  // One box is announced for the two calls below, so the second must stay silent.
  dialogos_.Espera(kTituloMensagens, "N\xE3o h\xE1 logs para essa empresa ", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  r.cb_cod_empresa.texto = "LOJA0009";
  r.Carrega_Datas_Log(false);
  r.Carrega_Datas_Log(true);  // gathering every company: no message
  // A combo text that is no company code never names a directory.
  dialogos_.Espera(kTituloMensagens, "N\xE3o h\xE1 logs para essa empresa ", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  r.cb_cod_empresa.texto = "../../x";
  r.Carrega_Datas_Log(false);
}

TEST_F(DatasLog, DataEscolhidaEArquivo) {
  Relatorio& r = Novo();
  r.cb_cod_empresa.texto = "LOJA0001";
  // The date must be among the items as well as well formed; the order of the items does not
  // matter here.
  r.cb_data_log.itens = {"17/12/2026", "15/12/2026"};
  r.cb_data_log.texto = "15/12/2026";
  ASSERT_TRUE(r.valida_data_trata_arquivo(true));
  // Day and month are swapped into the name, 15/12 giving log_1215, and with the network panel
  // hidden no extension is added.
  EXPECT_EQ(r.ArquivoLogAtual, "log_1215");
  // No company directory was made in this test, so the path keeps the lower-case "empresas"; where
  // one exists, the spelling on disk is used.
  EXPECT_EQ(r.CaminhoArquivoLog, raiz_.raiz() + "/log/empresas/LOJA0001/log_1215");

  // With the panel visible the network sets the extension. The combo text is compared without
  // outer spaces or case, and the index of the matching name, 125, becomes ".125".
  r.pnl_redes_visivel = true;
  r.NomesRedes[125] = "CIELO";
  r.cb_redes.texto = "  cielo ";
  ASSERT_TRUE(r.valida_data_trata_arquivo(true));
  EXPECT_EQ(r.ArquivoLogAtual, "log_1215.125") << "det_rede matches the table's CIELO";
  // With TemRede4 set, the same CIELO leads to the 004 file.
  r.TemRede4 = true;
  r.cb_redes.texto = "CIELO ";
  ASSERT_TRUE(r.valida_data_trata_arquivo(true));
  EXPECT_EQ(r.ArquivoLogAtual, "log_1215.004");

  dialogos_.Espera(kTituloMensagens, "Data [01/01/2026] inexistente.", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  // A real date that is not in the list gets its own message, unlike 32/12, which is no date; both
  // refuse.
  r.cb_data_log.texto = "01/01/2026";
  EXPECT_FALSE(r.valida_data_trata_arquivo(true));
  EXPECT_TRUE(r.DataInvalida);
  dialogos_.Espera(kTituloMensagens, "Data inv\xE1lida.", IconeDialogo::Nenhum, BotoesDialogo::Ok,
                   RespostaDialogo::Ok);
  r.cb_data_log.texto = "32/12/2026";
  EXPECT_FALSE(r.valida_data_trata_arquivo(true));
  EXPECT_FALSE(r.valida_data_trata_arquivo(false)) << "no message when not asked";
  // TemRede4 is still set, yet the answer is 125: this lookup does not make the switch to 004. An
  // unknown name gives "".
  EXPECT_EQ(r.det_redeMP(" cielo"), "125");
  EXPECT_EQ(r.det_redeMP("OUTRA"), "");
}

TEST_F(DatasLog, VersaoDoCabecalho) {
  const std::string bom = GeradorLogs::Escreve("LOJA0001", "log_1215.dat", Log(2026, 12, 15, 1), 0);
  Relatorio& r = Novo();
  r.CaminhoArquivoLog = bom;
  EXPECT_TRUE(r.AbreArquivoDeLog(true));
  EXPECT_EQ(r.LidosRegistro, kTamRegistroLog);
  EXPECT_TRUE(esperas_.empty()) << "opens at once";
  // A successful open leaves the file open, so the caller has to close it.
  r.ArquivoLog.Fecha();

  // The box shows at most three version characters, which start at byte 9 of the header: "0300"
  // shows 030, a header cut to 11 bytes leaves only 02, and an empty file shows nothing.
  struct Caso {
    std::string bytes;
    std::string achado;
  } casos[] = {{GeradorLogs::Cabecalho(2026, 12, 15, "0300"), "030"},
               {GeradorLogs::Cabecalho(2026, 12, 15).substr(0, 11), "02"},
               {"", ""}};
  for (const auto& c : casos) {
    const std::string ruim = GeradorLogs::Escreve("LOJA0001", "log_1216.dat", c.bytes, 0);
    // Cleared so that each case counts its own waits.
    esperas_.clear();
    r.CaminhoArquivoLog = ruim;
    dialogos_.Espera(kTituloMensagens,
                     " Vers\xE3o incompat\xEDvel do arquivo [" + ruim + "].  - " + c.achado,
                     IconeDialogo::Erro, BotoesDialogo::Ok, RespostaDialogo::Ok);
    EXPECT_FALSE(r.AbreArquivoDeLog(true));
    EXPECT_EQ(esperas_, (std::vector<int>{2000, 2000, 2000})) << "three attempts, 2 s apart";
    EXPECT_FALSE(r.ArquivoLog.Aberto());
  }
  // A file that cannot be opened gets a different message from one with a wrong version.
  r.CaminhoArquivoLog = raiz_.raiz() + "/log/nada.dat";
  dialogos_.Espera(kTituloMensagens, " Problemas ao acessar o arquivo [" + r.CaminhoArquivoLog + "].",
                   IconeDialogo::Erro, BotoesDialogo::Ok, RespostaDialogo::Ok);
  EXPECT_FALSE(r.AbreArquivoDeLog(true));
}

TEST_F(DatasLog, NumeroDaLoja) {
  const CaminhoResolvido arq(raiz_.raiz() + "/config/comunic.cnf");
  // A 130-byte record: the type in byte 0, the text from byte 2, NULs after it. The replace
  // overwrites as many bytes as it inserts, so the length stays 130.
  auto registro = [](int tipo, const std::string& texto) {
    std::string r(130, '\0');
    r[0] = static_cast<char>(tipo);
    r.replace(2, texto.size(), texto);
    return r;
  };
  // Records follow a 2-byte prefix, and the last type 5 wins, cut to five characters: 12345678
  // gives 12345. A final record cut to 3 bytes still counts with its one character, 8, but a lone
  // type byte carries no text and leaves 777.
  struct Caso {
    std::string bytes;
    const char* loja;
  } casos[] = {
      {std::string(2, '\0') + registro(5, "111") + registro(3, "999") + registro(5, "12345678"), "12345"},
      {std::string(2, '\0'), ""},
      {std::string(2, '\0') + registro(5, "777") + registro(5, "88").substr(0, 3), "8"},
      {std::string(2, '\0') + registro(5, "777") + std::string(1, '\x05'), "777"},
  };
  for (const auto& c : casos) {
    raiz_.Escreve("config/comunic.cnf", c.bytes);
    std::string loja;
    EXPECT_TRUE(LeArquivoComunic(arq, loja));
    EXPECT_EQ(loja, c.loja);
  }
  std::string loja;
  // False means the file could not be read; a file without any store record gives true and an
  // empty number.
  EXPECT_FALSE(LeArquivoComunic(CaminhoResolvido(raiz_.raiz() + "/config/falta.cnf"), loja));
}

TEST_F(DatasLog, InicioDoPrograma) {
  Comunic("12345");
  // Made out of order: the combo must sort the companies and put TODAS last.
  for (const char* e : {"LOJA0002", "LOJA0001", "nome ruim", "LOJA-003"})
    std::filesystem::create_directories(raiz_.raiz() + "/log/Empresas/" + e);
  GeradorLogs::Escreve("LOJA0001", "log_1217.dat", Log(2026, 12, 17), InstanteLocal(2026, 12, 17));
  Relatorio r(dialogos_, bomba_);
  // Receives the program's directory; its parent becomes DiretorioBase, under which config and log
  // are looked up.
  r.FormCreate(raiz_.raiz() + "/bin");
  EXPECT_EQ(r.TituloPrograma,
            "Relatorios de Transa\xE7\xF5" "es do Zelto Por Empresas - Vers\xE3o " + MontaVersaoPrograma());
  EXPECT_EQ(r.CabecalhoLoja, "Loja [12345] - Data da impressao 17/12/2026");
  EXPECT_EQ(r.cb_cod_empresa.itens, (std::vector<std::string>{"LOJA0001", "LOJA0002", "TODAS"}))
      << "directory names that are no company codes are not offered";
  EXPECT_EQ(r.cb_cod_empresa.texto, "LOJA0001");
  // FormCreate has already loaded the dates of the first company, the one selected.
  EXPECT_EQ(r.cb_data_log.texto, "17/12/2026");
  EXPECT_EQ(r.DiretorioBase, raiz_.raiz() + "/");
  EXPECT_EQ(r.TitulosResumo[1], "\xC0 vista ");
  EXPECT_EQ(r.TitulosResumo[26], "V.Pontos");
  EXPECT_EQ(r.TipoRelatorio, 1);
}

// A missing comunic.cnf does not stop the start: after its box, the store number is empty and the
// company step still runs, giving a second box.
TEST_F(DatasLog, InicioSemComunic) {
  Relatorio r(dialogos_, bomba_);
  const std::string titulo =
      "Relatorios de Transa\xE7\xF5" "es do Zelto Por Empresas - Vers\xE3o " + MontaVersaoPrograma();
  dialogos_.Espera(titulo, "Problemas ao acessar arquivo de configura\xE7\xE3o", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  dialogos_.Espera(kTituloMensagens, "N\xE3o h\xE1 logs para essa empresa ", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  r.FormCreate(raiz_.raiz() + "/bin");
  EXPECT_EQ(r.CabecalhoLoja, "Loja [] - Data da impressao 17/12/2026");
  EXPECT_EQ(r.cb_cod_empresa.itens, (std::vector<std::string>{"TODAS"}));
  // TODAS is offered but not selected when there are no companies.
  EXPECT_EQ(r.cb_cod_empresa.texto, "");

  // With the companies' directory present but no company in it: no message, no date.
  std::filesystem::create_directories(raiz_.raiz() + "/log/Empresas");
  Relatorio r2(dialogos_, bomba_);
  dialogos_.Espera(titulo, "Problemas ao acessar arquivo de configura\xE7\xE3o", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  r2.FormCreate(raiz_.raiz() + "/bin");
  EXPECT_EQ(r2.cb_data_log.texto, "01/01/0001");
}

// Directories deeper than 100 characters: nothing is cut, every name stays whole.
TEST_F(DatasLog, CaminhosLongosNaoSaoCortados) {
  // These two names alone add more than 120 characters to the root.
  const std::string base = raiz_.raiz() + "/" + std::string(60, 'a') + "/" + std::string(60, 'b');
  std::filesystem::create_directories(base + "/bin");
  std::filesystem::create_directories(base + "/config");
  // LOG is upper-case on disk, so the lookup must ignore case, and the final path must carry this
  // spelling.
  const std::string dir = base + "/LOG/Empresas/LOJA0001";
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the file is complete before
  // FormCreate reads it.
  std::ofstream(dir + "/log_1217.dat", std::ios::binary) << Log(2026, 12, 17);
  std::string reg(130, '\0');
  reg[0] = 5;
  reg.replace(2, 3, "777");
  std::ofstream(base + "/config/comunic.cnf", std::ios::binary) << std::string(2, '\0') + reg;
  Relatorio r(dialogos_, bomba_);
  r.FormCreate(base + "/bin");
  // Proves that the path really passes 100 characters; with a shorter one the checks below would
  // show nothing about cutting.
  EXPECT_GT(r.ArquivoComunic.size(), 100u);
  EXPECT_EQ(r.NumeroLoja, "777");
  EXPECT_EQ(r.cb_data_log.texto, "17/12/2026");
  ASSERT_TRUE(r.valida_data_trata_arquivo(true));
  EXPECT_EQ(r.CaminhoArquivoLog, dir + "/log_1217");
}
