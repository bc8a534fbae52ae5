// The sorted listing with breaks: real logs listed by the engine, every row written with
// the file it came from, then sorted, totalled and shown; the display file and the title
// lines compared byte for byte.
#include "report/log/listagem_ordenada.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/report/relatorio_util.h"

namespace {

const std::string kPdv = "Pdv";
const std::string kAutorizador = "Autorizador";
const std::string kProduto = "Produto";
const std::string kTransacao = "C\xF3" "d. transa\xE7\xE3o";

// A layout of DALBRO.INI [TELA], one key a line.
std::string Tela(const std::vector<std::string>& chaves) {
  std::string t = "[TELA]\r\n";
  for (const std::string& c : chaves) t += c + "=_\r\n";
  return t + "[IMPRESSORA]\r\nIMPRESSAO=GRAFICA\r\n";
}
// 112 display columns: the sub-totals fit.
const std::vector<std::string> kTelaLarga = {"COL_HORA",   "COL_TERMINAL", "COL_AUTORIZ", "COL_NOMEPROD",
                                             "COL_VALOR",  "COL_ESTADO",   "COL_NSUHOST", "COL_TRANSACAO",
                                             "COL_CODRESP", "COL_INDICE"};
// Narrower than the sub-totals.
const std::vector<std::string> kTelaEstreita = {"COL_TERMINAL", "COL_TRANSACAO", "COL_VALOR", "COL_ESTADO",
                                                "COL_INDICE"};

// Lines joined as a file holds them: each blank-padded to `largura` and ended by CR LF.
std::string Linhas(size_t largura, const std::vector<std::string>& linhas) {
  std::string s;
  for (std::string l : linhas) {
    l.resize(largura, ' ');
    s += l + "\r\n";
  }
  return s;
}

RegistroLog Compra(const std::string& pdv, const std::string& nsuHost, const std::string& hora,
                   const std::string& valor = "000000010000", const std::string& empresa = "LOJA0001") {
  RegistroLog r = RegistroGerado(pdv, 48, 4, 51, "6062820000000003", valor, hora, empresa);
  r.DefineTexto(kCampoNsuHost, nsuHost);
  return r;
}
RegistroLog Cancela(const std::string& pdv, const std::string& doc, const std::string& hora,
                    const std::string& valor = "000000010000") {
  RegistroLog r = RegistroGerado(pdv, 54, 4, 51, "6062820000000003", valor, hora);
  r.DefineTexto(kCampoNsuHost, "999000");
  r.DefineTexto(kCampoCodigoProcessamento, "200000");
  r.DefineTexto(kCampoDocumentoCancelado, doc);
  return r;
}

class ListagemOrdenadaTeste : public RelatorioTeste {
 protected:
  void SetUp() override {
    RelatorioTeste::SetUp();
    tmp_ = raiz_.raiz() + "/tmp";
    mkdir(tmp_.c_str(), 0700);
  }

  // The day 15/12/2026 of `empresas` listed through the engine, each log of `extensoes`
  // in turn, every row written with its file; then sorted, totalled and shown.
  Relatorio& Lista(ListagemOrdenada& l, const std::vector<std::string>& chaves,
                   const std::vector<std::string>& tela, const std::vector<std::string>& extensoes = {"dat"},
                   const std::vector<std::string>& empresas = {"LOJA0001"},
                   std::function<void(Relatorio&)> ajusta = {}) {
    raiz_.Escreve("config/Dalbro.INI", Tela(tela));
    Hoje(2026, 12, 17);
    Relatorio& r = Novo();
    r.TipoRelatorio = 1;
    r.cb_data_log.itens = {"15/12/2026"};
    r.cb_data_log.texto = "15/12/2026";
    r.cb_ident_pdv.texto = "TODOS";
    r.cb_produto.texto = "TODOS";
    if (ajusta) ajusta(r);
    l.Prepara(chaves, "15/12/2026");
    for (const std::string& empresa : empresas) {
      r.cb_cod_empresa.texto = empresa;
      r.cb_data_logChange();
      EXPECT_TRUE(r.valida_data_trata_arquivo(true));
      for (const std::string& ext : extensoes) {
        const int antes = r.Grade.RowCount();
        r.CaminhoArquivoLog = ResolveAbaixo(r.DiretorioLogEmpresa, r.ArquivoLogAtual + "." + ext);
        r.Le_Arquivo_de_log(true);
        for (int linha = antes; linha < r.Grade.RowCount(); ++linha) {
          OrigemLinha o;
          o.indice = static_cast<uint32_t>(std::stoul(r.Grade.Celula(linha, r.Layout.coluna[COL_INDICE])));
          o.empresa = r.Grade.Celula(linha, r.Layout.coluna[COL_EMPRESA]);
          o.autorizador = r.Grade.Celula(linha, r.Layout.coluna[COL_AUTORIZ]);
          o.arquivoLog = r.CaminhoArquivoLog;
          EXPECT_TRUE(l.grava_tmp(r.Grade, linha, r.Layout, o));
        }
      }
    }
    if (l.ordena_arquivo_gerado()) l.totaliza_tmp({r.DiretorioLog, r.TipoRelatorio});
    l.exibe_arquivo_na_grade(r.Grade, r.Layout);
    return r;
  }

  std::string tmp_;
  GeradorLogs g_;
};



// The sub-total block of a break, as the display file holds it (before cutting).
std::vector<std::string> Subtotais(const std::string& todas, const std::string& debito, const std::string& credito,
                                   const std::string& cancelamentos, const std::string& validas) {
  return {"",
          "                     Quantidade                Valor                      Quantidade                Valor",
          "Todas                         " + todas + "                      Pagamentos                    0                 0,00",
          "Debito                        " + debito + " Cancelamentos                 " + cancelamentos,
          "Credito                       " + credito + " Negadas                       0                 0,00",
          "Pendentes                     0                 0,00 Nao validadas                 0                 0,00",
          "Garantias                     0                 0,00 Vendas validas                " + validas,
          ""};
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A day of two terminals: PDV00001's purchase (host NSU 150001, its own suite NSU) and
// its cancellation, PDV00002's two purchases.
void DiaDeDoisPdvs(GeradorLogs& g) {
  g.Grava("LOJA0001", 2026, 12, 15,
          {Compra("PDV00001", "150001", "102000"),
           Compra("PDV00002", "111", "101000"),
           Cancela("PDV00001", "150001", "101500"),
           Compra("PDV00002", "222", "100500", "000000020000")});
}

}  // namespace

// Two breaks: each heading, its lines in byte order, its sub-totals; the grid shows the
// display file's lines under the two title lines. Sorting by "Pdv" adds to a break's
// cancellations its purchases whose suite NSU a matched cancellation names (PDV00001's
// purchase, 150001); sorted by "Autorizador" it does not.
TEST_F(ListagemOrdenadaTeste, DuasQuebrasComSubtotais) {
  DiaDeDoisPdvs(g_);
  ListagemOrdenada l(tmp_);
  Relatorio& r = Lista(l, {kPdv}, kTelaLarga);
  const std::string esperado = Linhas(
      106,
      std::vector<std::string>{
          "  Classificacao por -Pdv :   PDV00001", "",
          "10:15:00  PDV00001       HiperCard  HiperCard             100,00  EFETUADA    000999000  CANCREDM",
          "10:20:00  PDV00001       HiperCard  HiperCard             100,00  EFETUADA    000150001  CMPCTCRM"} +
          Subtotais("2", "0                 0,00", "1               100,00", "2               200,00",
                    "0                 0,00") +
          std::vector<std::string>{
              "  Classificacao por -Pdv :   PDV00002", "",
              "10:05:00  PDV00002       HiperCard  HiperCard             200,00  EFETUADA    000000222  CMPCTCRM",
              "10:10:00  PDV00002       HiperCard  HiperCard             100,00  EFETUADA    000000111  CMPCTCRM"} +
          Subtotais("2", "0                 0,00", "2               300,00", "0                 0,00",
                    "2               300,00"));
  EXPECT_EQ(LeArquivo(l.ArquivoListagemOrdenada()), esperado);
  EXPECT_EQ(l.LinhasTituloTmp,
            Linhas(106, {" Hora      Idendifi     Autorizador  Nome                   Valor  Estado           NSU   "
                         "Codigo     Codi",
                         "                PDV                  produto                       transacao        Host  "
                         "transacao  resp",
                         std::string(106, '_')}));
  EXPECT_EQ(l.TamanhoLinhaTmp, 108);
  EXPECT_EQ(l.PosicaoColuna13, 109) << "10 columns: the end of the title line";
  EXPECT_FALSE(std::filesystem::exists(l.ArquivoListagemTmp())) << "the sorted input goes";

  ASSERT_EQ(r.Grade.ColCount, 1);
  std::string grade;
  for (int i = 2; i < r.Grade.RowCount(); ++i) {
    grade += r.Grade.Celula(i, 0) + "\r\n";
    EXPECT_EQ(r.Grade.cores[static_cast<size_t>(i)], CorLinha::Branca);
  }
  EXPECT_EQ(grade, esperado);
  EXPECT_EQ(r.Grade.Celula(0, 0) + "\r\n" + r.Grade.Celula(1, 0) + "\r\n", l.LinhasTituloTmp.substr(0, 2 * 108));

  ListagemOrdenada a(tmp_);
  Lista(a, {kAutorizador}, kTelaLarga);
  const std::string texto = LeArquivo(a.ArquivoListagemOrdenada());
  EXPECT_NE(texto.find("Debito                        0                 0,00 Cancelamentos                 1  "
                       "             100,00"),
            std::string::npos)
      << texto;
}

// One line, a layout narrower than the sub-totals: they are cut at the display width.
TEST_F(ListagemOrdenadaTeste, UmaLinhaEmLayoutEstreito) {
  g_.Grava("LOJA0001", 2026, 12, 15, {Compra("PDV00001", "111", "101000")});
  ListagemOrdenada l(tmp_);
  Relatorio& r = Lista(l, {kPdv, kTransacao}, kTelaEstreita);
  EXPECT_EQ(LeArquivo(l.ArquivoListagemOrdenada()),
            Linhas(50, {"  Classificacao por -Pdv-C\xF3" "d. transa\xE7\xE3o :   PDV00001  CMPCTCRM",
                        "",
                        "PDV00001  CMPCTCRM             100,00  EFETUADA",
                        "",
                        "                     Quantidade                Val",
                        "Todas                         1",
                        "Debito                        0                 0,",
                        "Credito                       1               100,",
                        "Pendentes                     0                 0,",
                        "Garantias                     0                 0,",
                        ""}));
  EXPECT_EQ(l.LinhasTituloTmp, Linhas(50, {" Idendifi  Codigo                Valor  Estado",
                                           "      PDV  transacao                    transacao",
                                           std::string(50, '_')}));
  EXPECT_EQ(r.Grade.RowCount(), 2 + 11);
}

// The general and .pol logs of a day in one sorted sequence; each line's record is read
// again from the file it came from (the .pol record is a payment). A line carrying no
// file reads the company's general log, or the .pol one for POLICARD, and only for a
// company code.
TEST_F(ListagemOrdenadaTeste, LogsGeralEPolNumaSequencia) {
  g_.Grava("LOJA0001", 2026, 12, 15, {Compra("PDV00003", "111", "101000"), Compra("PDV00001", "222", "101100")});
  g_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDV00002", 64, 4, 70, "", "000000030000", "101200")}, 70,
           "pol");
  ListagemOrdenada l(tmp_);
  Lista(l, {kPdv}, kTelaEstreita, {"dat", "pol"});
  const std::string texto = LeArquivo(l.ArquivoListagemOrdenada());
  std::vector<std::string> cabecalhos, pagamentos;
  std::istringstream in(texto);
  for (std::string linha; std::getline(in, linha);) {
    if (linha.find("Classificacao") != std::string::npos) cabecalhos.push_back(linha.substr(0, 37));
    if (linha.rfind("Todas", 0) == 0) pagamentos.push_back(linha.substr(0, 31));
  }
  EXPECT_EQ(cabecalhos, (std::vector<std::string>{"  Classificacao por -Pdv :   PDV00001",
                                                  "  Classificacao por -Pdv :   PDV00002",
                                                  "  Classificacao por -Pdv :   PDV00003"}));
  EXPECT_EQ(pagamentos, std::vector<std::string>(3, "Todas                         1")) << texto;
  EXPECT_NE(texto.find("PDV00002  PAGAMENT             300,00"), std::string::npos) << texto;

  const ContextoQuebras ctx{raiz_.raiz() + "/log", 1};
  struct Caso {
    const char* empresa;
    const char* autorizador;
    int64_t todas, pagamentos;
  } casos[] = {{"LOJA0001", "POLICARD  ", 1, 1}, {"LOJA0001", "HiperCard", 1, 0}, {"../LOJA0001", "", 0, 0},
               {"LOJA000", "", 0, 0}};
  for (const Caso& c : casos) {
    TotaisListagem t;
    TabCancelamentos canc;
    l.discrimina_quebra({1, c.empresa, c.autorizador, "", {}, ""}, ctx, t, canc);
    EXPECT_EQ(t.Todas.qtde, c.todas) << c.empresa << " " << c.autorizador;
    EXPECT_EQ(t.Pagamentos.qtde, c.pagamentos) << c.empresa << " " << c.autorizador;
  }
}

// Names from the extraction: cut at 10 for the key (two names that differ after the
// tenth character share a break); a "+" or "|" inside a cell changes neither the key nor
// which record a line totals; a line holding "?" shows yellow.
TEST_F(ListagemOrdenadaTeste, NomesDeAutorizador) {
  g_.Grava("LOJA0001", 2026, 12, 15,
           {Compra("PDV00001", "111", "101000", "000000010000"), Compra("PDV00002", "222", "101100", "000000020000"),
            Compra("PDV00003", "333", "101200", "000000040000"), Compra("PDV00004", "444", "101300", "000000080000")});
  ListagemOrdenada l(tmp_);
  Relatorio& r = Lista(l, {kAutorizador}, {"COL_TERMINAL", "COL_AUTORIZ", "COL_VALOR", "COL_INDICE"}, {"dat"},
                       {"LOJA0001"}, [](Relatorio& rel) {
                         rel.Ganchos.DeterminaNomeProduto = [](const RegistroLog& reg, CamposRegistro& c) {
                           const std::string t = reg.Texto(kCampoTerminal);
                           c.NomeAutorizador = t == "PDV00001"   ? "AUTORIZADORA01"
                                               : t == "PDV00002" ? "AUTORIZADORA02"
                                               : t == "PDV00003" ? "B+1|2+3"
                                                                 : "C?";
                           c.NomeProduto = "X";
                         };
                       });
  const std::string texto = LeArquivo(l.ArquivoListagemOrdenada());
  EXPECT_EQ(texto,
            Linhas(44, std::vector<std::string>{"  Classificacao por -Autorizador :   AUTORIZ", "",
                                                "PDV00001  AUTORIZADORA01            100,00",
                                                "PDV00002  AUTORIZADORA02            200,00"} +
                           Subtotais("2", "0                 0,00", "2               300,00", "0", "2") +
                           std::vector<std::string>{"  Classificacao por -Autorizador :   B+1|2+3", "",
                                                    "PDV00003         B+1|2+3            400,00"} +
                           Subtotais("1", "0                 0,00", "1               400,00", "0", "1") +
                           std::vector<std::string>{"  Classificacao por -Autorizador :   C?", "",
                                                    "PDV00004              C?            800,00"} +
                           Subtotais("1", "0                 0,00", "1               800,00", "0", "1")));
  std::vector<CorLinha> cores;
  for (int i = 2; i < r.Grade.RowCount(); ++i)
    if (r.Grade.cores[static_cast<size_t>(i)] == CorLinha::Amarela) cores.push_back(CorLinha::Amarela);
  EXPECT_EQ(cores.size(), 2u) << "the heading and the line of C?";
}

// Keys that differ in letter case or accents come in byte order whatever the locale, and
// an all-companies listing sorts every company's rows in one pass (a terminal of both
// companies is one break).
TEST_F(ListagemOrdenadaTeste, OrdemDosBytesEmQualquerLocale) {
  const char* anterior = std::setlocale(LC_ALL, nullptr);
  const std::string salvo = anterior != nullptr ? anterior : "C";
  for (const char* nome : {"pt_BR.UTF-8", "pt_BR.ISO-8859-1", "C.UTF-8", "en_US.UTF-8"})
    if (std::setlocale(LC_ALL, nome) != nullptr) break;
  for (const char* empresa : {"LOJA0001", "LOJA0002"})
    g_.Grava(empresa, 2026, 12, 15,
             {Compra("PDV00001", "1", "101000", "000000010000", empresa),
              Compra("PDV00002", "2", "101100", "000000010000", empresa),
              Compra("PDV00003", "3", "101200", "000000010000", empresa),
              Compra("PDV00004", "4", "101300", "000000010000", empresa)});
  ListagemOrdenada l(tmp_);
  Lista(l, {kProduto}, {"COL_NOMEPROD", "COL_EMPRESA", "COL_VALOR", "COL_INDICE"}, {"dat"}, {"LOJA0001", "LOJA0002"},
        [](Relatorio& rel) {
          rel.Ganchos.DeterminaNomeProduto = [](const RegistroLog& reg, CamposRegistro& c) {
            const std::string t = reg.Texto(kCampoTerminal);
            c.NomeProduto = t == "PDV00001" ? "abc" : t == "PDV00002" ? "ABC" : t == "PDV00003" ? "\xC1" "bc" : "Zeta";
          };
        });
  std::setlocale(LC_ALL, salvo.c_str());
  const std::string texto = LeArquivo(l.ArquivoListagemOrdenada());
  std::vector<std::string> linhas;
  std::istringstream in(texto);
  for (std::string linha; std::getline(in, linha);)
    if (linha.find("LOJA") != std::string::npos) linhas.push_back(linha.substr(0, 20));
  EXPECT_EQ(linhas, (std::vector<std::string>{"ABC         LOJA0001", "ABC         LOJA0002", "Zeta        LOJA0001",
                                              "Zeta        LOJA0002", "abc         LOJA0001", "abc         LOJA0002",
                                              "\xC1" "bc         LOJA0001", "\xC1" "bc         LOJA0002"}));
  EXPECT_NE(texto.find("Todas                         2"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("Todas                         1"), std::string::npos) << "every break holds both companies";
}

// Without a row: no directory, no sort, the grid keeps its two title rows (one column)
// and the title lines have the layout's width.
TEST_F(ListagemOrdenadaTeste, SemLinhas) {
  g_.Grava("LOJA0001", 2026, 12, 15, {Compra("PDV00001", "1", "101000")});
  ListagemOrdenada l(tmp_);
  Relatorio& r = Lista(l, {kPdv}, kTelaEstreita, {"dat"}, {"LOJA0001"},
                       [](Relatorio& rel) {
                         rel.FiltroHorarioAtivo = true;
                         rel.HoraInicial = "23:00:00";
                       });
  EXPECT_EQ(l.Linhas(), 0u);
  EXPECT_TRUE(l.Diretorio().empty());
  EXPECT_TRUE(l.Erro.empty());
  EXPECT_EQ(r.Grade.RowCount(), 2);
  EXPECT_EQ(r.Grade.ColCount, 1);
  EXPECT_EQ(l.TamanhoLinhaTmp, 52);
  EXPECT_EQ(l.LinhasTituloTmp, Linhas(50, {" Idendifi  Codigo                Valor  Estado",
                                           "      PDV  transacao                    transacao",
                                           std::string(50, '_')}));
  EXPECT_FALSE(l.ordena_arquivo_gerado());
  EXPECT_TRUE(l.Erro.empty());
}

// Each listing object has its own 0700 directory; names the program once used in the
// shared temporary directory (a link to someone's file, another program's log_*.txt) are
// never opened nor deleted; after closing nothing of the listing is left.
TEST_F(ListagemOrdenadaTeste, DiretoriosProprios) {
  DiaDeDoisPdvs(g_);
  raiz_.Escreve("alheio.txt", "de outro");
  for (const char* nome : {"/LOG_1215.PRN", "/LOG_1215.TXT", "/log_1215.txt"})
    ASSERT_EQ(symlink((raiz_.raiz() + "/alheio.txt").c_str(), (tmp_ + nome).c_str()), 0);
  raiz_.Escreve("tmp/log_0101.txt", "outro programa");
  std::string dir1, dir2;
  {
    ListagemOrdenada a(tmp_), b(tmp_);
    Lista(a, {kPdv}, kTelaEstreita);
    Lista(b, {kAutorizador}, kTelaEstreita);
    dir1 = a.Diretorio();
    dir2 = b.Diretorio();
    ASSERT_FALSE(dir1.empty());
    EXPECT_NE(dir1, dir2);
    struct stat st {};
    ASSERT_EQ(stat(dir1.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::path(a.ArquivoListagemOrdenada()).parent_path(), dir1);
    EXPECT_EQ(std::filesystem::path(a.ArquivoListagemOrdenada()).filename(), "LOG_1215.TXT");
    EXPECT_EQ(std::filesystem::path(a.ArquivoListagemTmp()).filename(), "LOG_1215.PRN");
    EXPECT_NE(LeArquivo(a.ArquivoListagemOrdenada()).find("-Pdv"), std::string::npos);
    EXPECT_NE(LeArquivo(b.ArquivoListagemOrdenada()).find("-Autorizador"), std::string::npos);

    // A new listing starts from nothing in the same directory; closing removes it.
    a.Prepara({kPdv}, "15/12/2026");
    EXPECT_TRUE(std::filesystem::is_empty(dir1));
    EXPECT_EQ(a.Linhas(), 0u);
    a.Fecha();
    EXPECT_FALSE(std::filesystem::exists(dir1));
    EXPECT_TRUE(std::filesystem::exists(dir2));
  }
  EXPECT_FALSE(std::filesystem::exists(dir2));
  EXPECT_EQ(raiz_.Le("alheio.txt"), "de outro");
  EXPECT_EQ(raiz_.Le("tmp/log_0101.txt"), "outro programa");
  for (const char* nome : {"/LOG_1215.PRN", "/LOG_1215.TXT", "/log_1215.txt"})
    EXPECT_TRUE(std::filesystem::is_symlink(tmp_ + nome)) << nome;
  EXPECT_EQ(ListagemOrdenada::ArquivoListagemResumo("/r/zelto/", "15/12/2026"), "/r/zelto/lst/RSM_1215.PRN");
}

// The sort cannot read its file: the message names the file, no break lines, the grid
// shows its titles; a directory that cannot be made leaves the rows unwritten and the
// sort names the file.
TEST_F(ListagemOrdenadaTeste, FalhasDaOrdenacao) {
  DiaDeDoisPdvs(g_);
  ListagemOrdenada l(tmp_);
  Relatorio& r = Lista(l, {kPdv}, kTelaEstreita);
  // Listed again by hand, the file taken away before the sort.
  l.Prepara({kPdv}, "15/12/2026");
  const LayoutGrade layout = monta_titulos_grade(raiz_.raiz() + "/config");
  TabelaGrade g;
  g.ColCount = layout.ColCount;
  g.LarguraLinha = layout.LarguraLinha();
  g.Limpa(2);
  const int linha = g.NovaLinha();
  g.Define(linha, layout.coluna[COL_TERMINAL], "PDV00001");
  g.Define(linha, layout.coluna[COL_INDICE], "1");
  ASSERT_TRUE(l.grava_tmp(g, linha, layout, {1, "LOJA0001", "", "", {}, ""}));
  l.ordena_arquivo_gerado();  // closes the file
  ASSERT_TRUE(l.grava_tmp(g, linha, layout, {1, "LOJA0001", "", "", {}, ""}));
  std::filesystem::remove(l.ArquivoListagemTmp());
  EXPECT_FALSE(l.ordena_arquivo_gerado());
  EXPECT_EQ(l.Erro, "Problemas executar [" + l.ArquivoListagemTmp() + "]! ");
  l.totaliza_tmp({raiz_.raiz() + "/log", 1});
  l.exibe_arquivo_na_grade(r.Grade, r.Layout);
  EXPECT_EQ(r.Grade.RowCount(), 2);

  ListagemOrdenada semDir(raiz_.raiz() + "/nao/existe");
  semDir.Prepara({kPdv}, "15/12/2026");
  EXPECT_FALSE(semDir.grava_tmp(g, linha, layout, {1, "LOJA0001", "", "", {}, ""}));
  EXPECT_FALSE(semDir.ordena_arquivo_gerado());
  EXPECT_EQ(semDir.Erro.substr(0, 20), "Problemas executar [");
}

// Lines of any length: a cell of a column no field owns keeps its 700 characters; a
// layout of the index column alone gives lines of CR LF only.
TEST_F(ListagemOrdenadaTeste, LinhasDeQualquerTamanho) {
  struct Caso {
    std::vector<std::string> tela;
    size_t largura;  // display line, CR LF included
  } casos[] = {{{"COL_XYZ", "COL_TERMINAL", "COL_INDICE"}, 700 + 1 + 9 + 1 + 3}, {{"COL_INDICE"}, 2}};
  for (const Caso& c : casos) {
    raiz_.Escreve("config/Dalbro.INI", Tela(c.tela));
    const LayoutGrade layout = monta_titulos_grade(raiz_.raiz() + "/config");
    TabelaGrade g;
    g.ColCount = layout.ColCount;
    g.LarguraLinha = layout.LarguraLinha();
    g.Limpa(2);
    ListagemOrdenada l(tmp_);
    l.Prepara({kPdv}, "15/12/2026");
    for (const char* pdv : {"PDV00002", "PDV00001"}) {
      const int linha = g.NovaLinha();
      if (c.tela.size() > 1) g.Define(linha, 0, std::string(700, 'x'));
      g.Define(linha, layout.coluna[COL_TERMINAL], pdv);
      g.Define(linha, layout.coluna[COL_INDICE], "7");
      ASSERT_TRUE(l.grava_tmp(g, linha, layout, {7, "LOJA0001", "", "", {}, ""}));
    }
    ASSERT_TRUE(l.ordena_arquivo_gerado());
    l.totaliza_tmp({raiz_.raiz() + "/log", 1});
    const std::string texto = LeArquivo(l.ArquivoListagemOrdenada());
    ASSERT_EQ(texto.size(), 2 * 11 * c.largura) << c.tela[0];
    for (size_t i = 0; i < texto.size(); i += c.largura) EXPECT_EQ(texto.substr(i + c.largura - 2, 2), "\r\n");
    if (c.largura > 2) {
      EXPECT_EQ(texto.substr(2 * c.largura, c.largura), std::string(700, 'x') + "  PDV00001  \r\n");
    }
    l.exibe_arquivo_na_grade(g, layout);
    EXPECT_EQ(g.RowCount(), 2 + 22);
  }
}

// The 13th column's start for printing: where the title of column 12 begins (1-based),
// or past the last column when there are 12 or fewer.
TEST_F(ListagemOrdenadaTeste, PosicaoColuna13) {
  g_.Grava("LOJA0001", 2026, 12, 15, {Compra("PDV00001", "111", "101000")});
  const std::vector<std::string> treze = {"COL_HORA",     "COL_NOMEPROD", "COL_EMPRESA", "COL_NSUZELTO",
                                          "COL_NSUHOST",  "COL_TRANSACAO", "COL_ESTADO", "COL_CODRESP",
                                          "COL_CARTAO",   "COL_VALOR",    "COL_TERMINAL", "COL_CODAUTORIZ",
                                          "COL_TITCOMPLTRN", "COL_INDICE"};
  ListagemOrdenada l(tmp_);
  Lista(l, {kPdv}, treze);
  // 8 10 8 8 10 9 9 4 19 16 8 7 characters, each with two blanks, then one.
  EXPECT_EQ(l.PosicaoColuna13, 116 + 24 + 1);
  EXPECT_EQ(l.LinhasTituloTmp.substr(l.PosicaoColuna13 - 1, 27), " " + formata_largura("Tit ", 25));
  ListagemOrdenada m(tmp_);
  Lista(m, {kPdv}, std::vector<std::string>(treze.begin() + 2, treze.end()));
  EXPECT_EQ(m.PosicaoColuna13, m.TamanhoLinhaTmp + 1);
}

// "&Listar" of every company with a key checked: one sorted pass over both companies'
// files (each terminal's break holds both), totals panel as without keys; closing the
// form removes the listing's directory.
TEST_F(ListagemOrdenadaTeste, ListarTodasAsEmpresasNumaPassada) {
  for (const char* empresa : {"LOJA0001", "LOJA0002"})
    g_.Grava(empresa, 2026, 12, 15,
             {Compra("PDV00002", "1", "101000", "000000010000", empresa),
              Compra("PDV00001", "2", "101100", "000000010000", empresa)});
  // A sorted listing needs the authorizer and company columns.
  raiz_.Escreve("config/Dalbro.INI", Tela({"COL_TERMINAL", "COL_AUTORIZ", "COL_EMPRESA", "COL_VALOR", "COL_ESTADO",
                                           "COL_TRANSACAO", "COL_NSUHOST", "COL_INDICE"}));
  Hoje(2026, 12, 17);
  Relatorio& r = Novo();
  r.CarregaComboDirEmpresas(ResolveAbaixo(r.DiretorioLog, "EMPRESAS"));
  r.cb_cod_empresa.texto = "TODAS";
  r.cb_cod_empresaChange();
  r.cb_data_log.texto = "15/12/2026";
  r.cb_data_logChange();
  r.Exibir1 = true;
  r.ListBox2_marcados[2] = true;  // "Pdv", checked before "TODAS" disabled the list
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_FALSE(r.Exibir1) << "invalid records are left out of a sorted listing";
  EXPECT_FALSE(r.pnl_aguarde_visivel);
  EXPECT_TRUE(r.StringGrid_visivel);
  ASSERT_EQ(r.Grade.ColCount, 1);
  std::vector<std::string> linhas;
  for (int i = 2; i < r.Grade.RowCount(); ++i) linhas.push_back(r.Grade.Celula(i, 0).substr(0, 37));
  ASSERT_EQ(linhas.size(), 2u * 12u);
  EXPECT_EQ(linhas[0], "  Classificacao por -Pdv :   PDV00001");
  EXPECT_EQ(linhas[12], "  Classificacao por -Pdv :   PDV00002");
  EXPECT_EQ(linhas[6].substr(0, 31), "Todas                         2");
  EXPECT_EQ(r.Totais.Todas.qtde, 4);
  const std::string dir = r.Ordenada.Diretorio();
  ASSERT_FALSE(dir.empty());
  r.FormClose();
  EXPECT_FALSE(std::filesystem::exists(dir));
}
