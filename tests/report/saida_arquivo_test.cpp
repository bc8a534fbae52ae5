// Report files ("Para Arquivo"): listings and summaries of generated logs written through
// the engine and compared byte for byte with the files of tests/report/dados (set
// ZELTO_GRAVA_DADOS=1 to write them again, then read the difference before keeping it);
// the file's name, title and column cells; the file put in place whole (0600) or not at
// all.
#include "report/log/saida_arquivo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/report/relatorio_util.h"

namespace {

constexpr char kVersao[] = "9.8.7.6";

void EscreveArquivo(const std::string& caminho, const std::string& bytes) {
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The golden file `nome` of tests/report/dados against `bytes`.
void ComparaDados(const std::string& nome, const std::string& bytes) {
  const std::string caminho = std::string(ZELTO_SOURCE_DIR) + "/tests/report/dados/" + nome;
  if (std::getenv("ZELTO_GRAVA_DADOS") != nullptr) EscreveArquivo(caminho, bytes);
  EXPECT_EQ(LeArquivo(caminho), bytes) << nome;
}

std::string Tela(const std::vector<std::string>& chaves) {
  std::string t = "[TELA]\r\n";
  for (const std::string& c : chaves) t += c + "=_\r\n";
  return t + "[IMPRESSORA]\r\nIMPRESSAO=GRAFICA\r\n";
}

std::vector<std::string> TelaCompleta() {
  std::vector<std::string> v;
  for (int c = 0; c < kQtdeColunas; ++c) v.push_back(ChaveColuna(c));
  return v;
}

class SaidaArquivoTeste : public RelatorioTeste {
 protected:
  void SetUp() override {
    RelatorioTeste::SetUp();
    lst_ = raiz_.raiz() + "/lst";
    mkdir(lst_.c_str(), 0700);
  }

  // The day 15/12/2026 listed through "&Listar" (type 1), with the store and the clock
  // the headers show.
  Relatorio& Listado(const std::string& empresa, const std::vector<std::string>& tela,
                     std::array<bool, 5> chaves = {}) {
    raiz_.Escreve("config/Dalbro.INI", Tela(tela));
    Relatorio& r = NoDiaGerado(empresa);
    r.NumeroLoja = "123456";
    r.cb_ident_pdv.texto = "TODOS";
    r.cb_produto.texto = "TODOS";
    r.ListBox2_marcados = chaves;
    EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
    Hoje(2026, 12, 17, 14);
    return r;
  }

  // "Para Arquivo"'s file in the format of `extensao`.
  std::string Grava(Relatorio& r, const std::string& extensao, const std::string& esperado) {
    std::string caminho;
    EXPECT_TRUE(GravaSaidaEmArquivo(r, extensao, kVersao, caminho));
    EXPECT_EQ(caminho, lst_ + "/" + esperado);
    struct stat st {};
    EXPECT_EQ(stat(caminho.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "card and document numbers: the owner's only";
    return LeArquivo(caminho);
  }

  std::vector<std::string> Entradas() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(lst_)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }

  std::string lst_;
  GeradorLogs g_;
};

}  // namespace

// The output's name: RSM_ for the summary, LOG_ for any other type; RTF only for
// "rtf" or "RTF".
TEST(NomeSaida, TipoEExtensao) {
  struct Caso {
    int tipo;
    const char* extensao;
    const char* nome;
  } casos[] = {
      {1, "rtf", "LOG_0307.RTF"}, {1, "RTF", "LOG_0307.RTF"}, {1, "Rtf", "LOG_0307.PRN"},
      {1, "txt", "LOG_0307.PRN"}, {1, "", "LOG_0307.PRN"},    {9, "rtf", "RSM_0307.RTF"},
      {9, "", "RSM_0307.PRN"},    {13, "RTF", "LOG_0307.RTF"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(ArquivoSaidaRelatorio("/r/zelto/", c.tipo, "07/03/2024", c.extensao), std::string("/r/zelto/lst/") + c.nome)
        << c.tipo << " " << c.extensao;
}

// The title: the type's name (none for types without one), then each filter that is not
// "all", then the sort keys outside the summary.
TEST(TituloRelatorio, TiposEFiltros) {
  struct Caso {
    FiltroTitulo f;
    const char* titulo;
  } casos[] = {
      {{1, "TODAS", "TODOS", "TODOS", "", ""}, "Todas as transacoes"},
      {{2, "TODAS", "TODOS", "TODOS", "", ""}, "Compras (debito e credito)"},
      {{3, "TODAS", "TODOS", "TODOS", "", ""}, "Compras Debito"},
      {{4, "TODAS", "TODOS", "TODOS", "", ""}, "Compras Credito"},
      {{5, "TODAS", "TODOS", "TODOS", "", ""}, "Cancelamentos"},
      {{6, "TODAS", "TODOS", "TODOS", "", ""}, "Nao validadas"},
      {{7, "TODAS", "TODOS", "TODOS", "", ""}, "Negadas"},
      {{8, "TODAS", "TODOS", "TODOS", "", ""}, "Manutencao de pendencias"},
      {{9, "TODAS", "TODOS", "TODOS", "", ""}, "Resumo de Movimento"},
      {{13, "TODAS", "TODOS", "TODOS", "", ""}, "Pagamentos"},
      {{12, "TODAS", "TODOS", "TODOS", "", ""}, ""},
      {{1, "12345678", "TODOS", "TODOS", "", "-Autorizador-Pdv"},
       "Todas as transacoes - Empresa [12345678] Classificacao por -Autorizador-Pdv"},
      {{5, "LOJA0001", "PDV00002", "HIPERCARD", "606282", ""},
       "Cancelamentos - Empresa [LOJA0001] - PDV [PDV00002] - Produto [HIPERCARD] - Cartao [606282]"},
      {{9, "TODAS", "PDV00002", "TODOS", "", "-Pdv"}, "Resumo de Movimento - PDV [PDV00002]"},
  };
  for (const Caso& c : casos) EXPECT_EQ(det_tipo_da_transacao(c.f), c.titulo);
}

// Cells as reports write them: cut to the field's width, right- or left-aligned, one
// blank after; the hidden record number gives a blank; a column no field owns keeps its
// text.
TEST(FormataColuna, Celulas) {
  LayoutGrade layout;
  for (int c = 0; c < kQtdeColunas; ++c) layout.coluna[static_cast<size_t>(c)] = c;
  struct Caso {
    int coluna;
    const char* texto;
    std::string celula;
  } casos[] = {
      {COL_VALOR, "1.234.567,89", "    1.234.567,89 "},
      {COL_TITCOMPLTRN, "123456789012345678901234567890", "1234567890123456789012345 "},
      {COL_HORA, "10:15:00", "10:15:00 "},
      {COL_HORA, "1:2", "1:2      "},
      {COL_TRANSACAO, "CMPCTCRMXYZ", "CMPCTCRMX "},
      {COL_NUMPARCELAS, "3", "  3 "},
      {COL_DOCCANCEL, "", "       "},
      {COL_INDICE, "12", " "},
      {40, "sem campo", "sem campo "},
  };
  for (const Caso& c : casos) EXPECT_EQ(formata_coluna(layout, c.coluna, c.texto), c.celula) << c.coluna;
}

// A listing of every column (lines wider than 255: written whole with their CR LF), its
// rows over a page and its totals crossing into the next page.
TEST_F(SaidaArquivoTeste, GradeComTotaisNaPaginaSeguinte) {
  std::vector<RegistroLog> registros;
  for (int i = 0; i < 33; ++i) registros.push_back(CompraNumerada(i % 2 ? "PDV00001" : "PDV00002", i));
  g_.Grava("LOJA0001", 2026, 12, 15, registros);
  Relatorio& r = Listado("LOJA0001", TelaCompleta());
  ASSERT_EQ(r.Grade.RowCount(), 35);

  const std::string texto = Grava(r, "txt", "LOG_1215.PRN");
  ComparaDados("grade.PRN", texto);
  const size_t linha = texto.find("\r\n 08:00:00") + 2;
  EXPECT_GT(texto.find("\r\n", linha) - linha, 255u) << "a row wider than 255 kept whole, with its CR LF";
  ComparaDados("grade.RTF", Grava(r, "rtf", "LOG_1215.RTF"));
  EXPECT_EQ(Entradas(), (std::vector<std::string>{"LOG_1215.PRN", "LOG_1215.RTF"})) << "no temporary file left";
}

// A sorted listing: each break's "Quantidade" block under the headings' underline, the
// block that would pass the totals limit on a new page.
TEST_F(SaidaArquivoTeste, OrdenadaComBlocosQuantidade) {
  std::vector<RegistroLog> registros;
  for (int i = 0; i < 38; ++i) registros.push_back(CompraNumerada(i < 36 ? "PDV00001" : "PDV00002", i));
  g_.Grava("LOJA0001", 2026, 12, 15, registros);
  Relatorio& r = Listado("LOJA0001",
                         {"COL_HORA", "COL_EMPRESA", "COL_TERMINAL", "COL_AUTORIZ", "COL_VALOR", "COL_ESTADO",
                          "COL_NSUHOST", "COL_TRANSACAO", "COL_INDICE"},
                         {false, false, true, false});
  ComparaDados("ordenada.PRN", Grava(r, "", "LOG_1215.PRN"));
  ComparaDados("ordenada.RTF", Grava(r, "RTF", "LOG_1215.RTF"));
}

// The summary of two companies: each company's block on its own page.
TEST_F(SaidaArquivoTeste, ResumoDeDuasEmpresas) {
  for (const char* empresa : {"LOJA0001", "LOJA0002"})
    g_.Grava(empresa, 2026, 12, 15,
             {RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010000", "101500", empresa),
              RegistroGerado("PDV00001", 64, 4, 51, "6062820000000003", "000000003000", "101800", empresa)});
  Relatorio& r = NoDiaGerado("TODAS");
  r.NumeroLoja = "00042";
  for (size_t c = 1; c < r.TitulosResumo.size(); ++c) r.TitulosResumo[c] = "Col" + std::to_string(c);
  ASSERT_TRUE(r.Resumodevendas1Click());
  r.cb_data_logChange();
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  Hoje(2026, 12, 17, 14);
  ComparaDados("resumo.PRN", Grava(r, "", "RSM_1215.PRN"));
  ComparaDados("resumo.RTF", Grava(r, "rtf", "RSM_1215.RTF"));
}

// Field texts never write RTF groups or control words, and control bytes (an ESC would
// command a printer, a CR or LF break a line) reach no output; the header names the
// interval and the network the listing kept.
TEST_F(SaidaArquivoTeste, TextosDeCampoLimpos) {
  g_.Grava("LOJA0001", 2026, 12, 15, {CompraNumerada("PDV00001", 1)});
  Relatorio& r = Listado("LOJA0001", {"COL_TERMINAL", "COL_VALOR", "COL_INDICE"});
  r.Grade.Define(2, 0, std::string("A{\\}\x1B\r\nB"));
  r.HorarioDaListagem = true;
  r.HoraInicial = "08:00:00";
  r.HoraFinal = "09:30:00";
  r.pnl_redes_visivel = true;
  r.cb_redes.texto = "HIPER{CARD}";
  const std::string texto = Grava(r, "", "LOG_1215.PRN");
  EXPECT_NE(texto.find("\r\n A{\\}   B ") , std::string::npos) << texto;
  EXPECT_EQ(texto.find('\x1B'), std::string::npos);
  EXPECT_NE(texto.find("Loja [12345] - Data da impressao 17/12/2026 - 14:00:00 - Data do movimento 15/12/2026 - "
                       "Hora - 08:00:00 \xE0s 09:30:00 - Roteamento por : HIPER{CARD}\r\n"),
            std::string::npos)
      << texto;
  const std::string rtf = Grava(r, "rtf", "LOG_1215.RTF");
  EXPECT_NE(rtf.find("\r\n\\par A\\{\\\\\\}   B "), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Roteamento por : HIPER\\{CARD\\}\r\n"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find('\x1B'), std::string::npos);
  EXPECT_EQ(rtf.substr(rtf.size() - 8), "\\par }\r\n");
}

// The file is not made, or cannot take its name, or a write fails: the box names it, an
// earlier file stays as it was and no temporary file is left.
TEST_F(SaidaArquivoTeste, FalhaMantemArquivoAnterior) {
  g_.Grava("LOJA0001", 2026, 12, 15, {CompraNumerada("PDV00001", 1), CompraNumerada("PDV00001", 2)});
  Relatorio& r = Listado("LOJA0001", {"COL_TERMINAL", "COL_VALOR", "COL_INDICE"});
  const std::string caminho = lst_ + "/LOG_1215.PRN";
  const std::string erro = "Erro ao criar arquivo [" + caminho + "].";
  EscreveArquivo(caminho, "anterior");
  auto falha = [&](const char* caso, const std::function<void()>& prepara, const std::function<void()>& desfaz) {
    SCOPED_TRACE(caso);
    dialogos_.Espera(kTituloMensagens, erro, IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
    prepara();
    std::string c;
    EXPECT_FALSE(GravaSaidaEmArquivo(r, "", kVersao, c));
    desfaz();
    EXPECT_TRUE(dialogos_.TodasMostradas());
  };
  falha("no lst folder", [&] { std::filesystem::rename(lst_, lst_ + ".fora"); },
        [&] { std::filesystem::rename(lst_ + ".fora", lst_); });
  EXPECT_EQ(LeArquivo(caminho), "anterior");
  rlimit antes{};
  falha(
      "a write fails",
      [&] {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &antes);
        rlimit pequeno = antes;
        pequeno.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &pequeno);
      },
      [&] {
        setrlimit(RLIMIT_FSIZE, &antes);
        signal(SIGXFSZ, SIG_DFL);
      });
  EXPECT_EQ(LeArquivo(caminho), "anterior");
  EXPECT_EQ(Entradas(), std::vector<std::string>{"LOG_1215.PRN"});

  std::filesystem::remove(caminho);
  std::filesystem::create_directories(caminho + "/dentro");
  falha("a directory in the way", [] {}, [] {});
  EXPECT_TRUE(std::filesystem::is_directory(caminho + "/dentro"));
  EXPECT_EQ(Entradas(), std::vector<std::string>{"LOG_1215.PRN"});
}
