/*
 * Turns the [TELA] section of DALBRO.INI into the layout the listing grid is drawn from. One
 * built-in table supplies keys, titles and width units, so a title taken from TabColunas can be
 * measured again by define_width_grade. monta_titulos_grade makes the file if it is absent, reads
 * its lines, numbers the fields and only then derives titles, widths and the index column. Both
 * title rows and the widths are indexed by grid column, while the table and the layout's column
 * array are indexed by field.
 */
#include "report/log/layout_colunas.h"

#include <algorithm>

#include "basico/os2/arquivo.h"
#include "basico/os2/perfil.h"

namespace {

// `titulo` may be null, so it is read through TituloColuna. `unidade` is a quarter of the pixel
// width.
struct Coluna {
  const char* chave;
  const char* titulo;
  int unidade;
};

// Indexed by IndiceColuna, so the rows must keep the enum's order. Titles are later looked up by
// searching for the key inside each entry, first hit wins: COL_VALOR must therefore stay ahead of
// COL_VALORSAQUE and COL_VALOR_MIRBELA, which contain it.
const Coluna kColunas[kQtdeColunas] = {
    {"COL_HORA", "Hora", 18},
    {"COL_NOMEPROD", "Nome produto", 29},
    {"COL_EMPRESA", "Codigo empresa", 20},
    {"COL_NSUZELTO", "NSU Zelto", 18},
    {"COL_NSUHOST", "NSU Host", 18},
    {"COL_TRANSACAO", "Codigo transacao", 23},
    {"COL_ESTADO", "Estado transacao", 23},
    {"COL_CODRESP", "Codigo resposta", 20},
    {"COL_CARTAO", "Numero_cartao ou Banco Ag\xEAncia Conta", 45},
    {"COL_VALOR", "Valor", 30},
    {"COL_TERMINAL", nullptr, 23},  // the edition's title
    {"COL_CODAUTORIZ", "Codigo autoriz.", 28},
    {"COL_TITCOMPLTRN", "Tit compl trans", 110},
    {"COL_CODPROCES", "Codigo proc.", 30},
    {"COL_NUMPARCELAS", "Numero parcelas", 20},
    {"COL_DATALANCA", "Data lancamento", 25},
    {"COL_DOCCANCEL", "Documento canc.", 18},
    {"COL_VALORSAQUE", "Valor Saque", 29},
    {"COL_TAXASERVICO", "Taxa Servi\xE7o", 35},
    {"COL_TAXAEMBARQUE", "Taxa Embarque", 30},
    {"COL_TERMLOGICO", "Terminal L\xF3gico", 18},
    {"COL_PRODUTO", "Produto Rendavio", 30},
    {"COL_BIT22", "Bit_22", 20},
    {"COL_ESTAB", "Estabelecimento", 30},
    {"COL_CPF_CNPJ", "Cpf/Cnpj", 30},
    {"COL_AUTORIZ", "Autorizador", 30},
    {"COL_VALOR_MIRBELA", "Valor Parcial", 30},
    {"COL_INDICE", "Indice para controle interno", 1},
};

// Order in which fields absent from [TELA] get the columns beyond the grid.
const IndiceColuna kOrdemAusentes[kQtdeColunas] = {
    COL_NOMEPROD, COL_NSUHOST, COL_TRANSACAO, COL_ESTADO, COL_CODRESP, COL_CARTAO,
    COL_VALOR, COL_EMPRESA, COL_HORA, COL_NSUZELTO, COL_TERMINAL, COL_CODAUTORIZ,
    COL_TITCOMPLTRN, COL_CODPROCES, COL_NUMPARCELAS, COL_DATALANCA, COL_DOCCANCEL,
    COL_VALORSAQUE, COL_TAXASERVICO, COL_TAXAEMBARQUE, COL_TERMLOGICO, COL_PRODUTO,
    COL_BIT22, COL_ESTAB, COL_CPF_CNPJ, COL_AUTORIZ, COL_VALOR_MIRBELA, COL_INDICE};

// A line without "=" is returned whole, since substr then runs to the end.
std::string ChaveDaLinha(const std::string& linha) { return linha.substr(0, linha.find('=')); }

const char* TituloColuna(int coluna, const PoliticaEdicao& edicao) {
  return coluna == COL_TERMINAL ? edicao.tituloColTerminal : kColunas[coluna].titulo;
}

}  // namespace

const char* ChaveColuna(int coluna) { return kColunas[coluna].chave; }

std::array<std::string, kQtdeColunas> TabColunas(const PoliticaEdicao& edicao) {
  std::array<std::string, kQtdeColunas> t;
  for (int i = 0; i < kQtdeColunas; ++i) {
    std::string chave = kColunas[i].chave;
    // Only shorter keys are padded. COL_VALOR_MIRBELA has 17 characters and goes in uncut.
    if (chave.size() < 16) chave.resize(16, ' ');
    t[i] = chave + "=_ " + TituloColuna(i, edicao);
  }
  return t;
}

int define_width_grade(const std::string& titulo, const PoliticaEdicao& edicao) {
  if (titulo == "CodRede") return 1;
  // The search is by exact title, so a terminal title is found only with the same edition that
  // produced it.
  for (int i = 0; i < kQtdeColunas; ++i)
    if (titulo == TituloColuna(i, edicao)) return kColunas[i].unidade;
  return 0;
}

int LayoutGrade::LarguraLinha() const {
  int n = ColCount;
  // Fields that are not listed are numbered past ColCount. With 3 distinct known keys listed, the
  // other 25 fields take columns 3 to 27, and a row needs 28 cells.
  for (int c : coluna) n = std::max(n, c + 1);
  return n;
}

LayoutGrade monta_titulos_grade(const std::string& diretorioConfig, const PoliticaEdicao& edicao) {
  const auto entradas = TabColunas(edicao);
  if (ExisteArquivo(CaminhoResolvido(diretorioConfig + "/DALBRO.INI")) == 0) {
    const CaminhoResolvido novo(diretorioConfig + "/DALBRO.ini");
    for (const Coluna& c : kColunas) PerfilGravaString(novo, "TELA", c.chave, "_");
    PerfilGravaString(novo, "IMPRESSORA", "IMPRESSAO", "GRAFICA");
  }
  // Resolved after the step above, so that a file just created as DALBRO.ini can be found under
  // this name too.
  std::string arquivo = ResolveAbaixo(diretorioConfig, "DALBRO.INI");

  LayoutGrade g;
  // -1 means "not listed" until the absent fields are numbered below; no field keeps it
  // afterwards.
  g.coluna.fill(-1);
  for (const LinhaChave& l : PerfilLeLinhasSecao(CaminhoResolvido(arquivo), "TELA"))
    g.linhasTela.push_back(l.chave + "=" + l.valor);
  const int n = static_cast<int>(g.linhasTela.size());
  for (int i = 0; i < n; ++i) {
    const std::string chave = ChaveDaLinha(g.linhasTela[static_cast<size_t>(i)]);
    for (int c = 0; c < kQtdeColunas; ++c)
      if (chave == kColunas[c].chave) g.coluna[c] = i;  // a repeated key: its last line
  }
  // If the lines are COL_HORA and COL_VALOR, those fields get 0 and 1; numbering goes on at 2 with
  // COL_NOMEPROD, then 3 with COL_NSUHOST.
  int proximo = n;
  for (IndiceColuna c : kOrdemAusentes)
    if (g.coluna[c] < 0) g.coluna[c] = proximo++;

  // Titles: each line but the index column's, by the first built-in entry holding its key.
  std::vector<std::string> titulos;
  for (const std::string& linha : g.linhasTela) {
    const std::string chave = ChaveDaLinha(linha);
    if (chave.find("COL_INDICE") != std::string::npos) continue;
    std::string titulo = chave;
    for (const std::string& e : entradas)
      if (e.find(chave) != std::string::npos) {
        titulo = e.substr(e.find("=_") + 2);
        break;
      }
    titulos.push_back(titulo);
  }
  // The extra column is the index's. With all 28 keys listed and the index last, 27 titles give 28
  // columns and the index is column 27.
  g.ColCount = static_cast<int>(titulos.size()) + 1;
  g.titulo0.assign(static_cast<size_t>(g.ColCount), "");
  g.titulo1.assign(static_cast<size_t>(g.ColCount), "");
  g.larguras.assign(static_cast<size_t>(g.ColCount), 0);
  for (size_t i = 0; i < titulos.size(); ++i) {
    // The entry's title still starts with the blank of "=_ "; it must go, or define_width_grade
    // would not match the title and the width would be 0.
    const std::string t = titulos[i].empty() ? "" : titulos[i].substr(1);
    g.larguras[i] = 4 * define_width_grade(t, edicao);
    const size_t branco = t.find(' ');
    // Splits at the first blank: "Codigo empresa" becomes "Codigo " above "empresa", and "Hora"
    // stays alone in the first row.
    g.titulo0[i] = branco == std::string::npos ? t : t.substr(0, branco + 1);
    g.titulo1[i] = branco == std::string::npos ? "" : t.substr(branco + 1);
  }
  // The index column: normally the last one. Listed elsewhere or not at all, it is only
  // titled when it falls inside the grid.
  const int indice = g.coluna[COL_INDICE];
  // This bound also protects the three vectors, which hold ColCount entries.
  if (indice < g.ColCount) {
    g.titulo0[static_cast<size_t>(indice)] = "Indice";
    g.titulo1[static_cast<size_t>(indice)].clear();
    g.larguras[static_cast<size_t>(indice)] = -1;
  }
  return g;
}
