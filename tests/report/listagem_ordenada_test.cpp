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

std::string LeArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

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
                   const std::string& valor = "000000010000", int rede = 51) {
  RegistroLog r = RegistroGerado(pdv, 48, 4, rede, "6062820000000003", valor, hora);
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
    if (ajusta) ajusta(r);
    r.TipoRelatorio = 1;
    r.cb_data_log.itens = {"15/12/2026"};
    r.cb_data_log.texto = "15/12/2026";
    r.cb_ident_pdv.texto = "TODOS";
    r.cb_produto.texto = "TODOS";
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
