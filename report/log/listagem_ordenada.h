// The listing sorted by the keys checked in "Classificar por:". Every row the record loop
// inserts is also written as one text line (its key in front) to a file of the listing's
// own directory; after the last log file the lines are sorted, each change of key opens a
// heading (" Classificacao por ...") and closes with the break's sub-totals, and the
// result is shown in the grid as one-column text rows. Printing and file output read the
// display file, `TamanhoLinhaTmp`, `PosicaoColuna13` and `LinhasTituloTmp` afterwards.
//
// The files live in a private directory (mode 0700, made by mkdtemp under the system's
// temporary directory at the listing's first row) and go with it when the listing is
// closed: two runs never share a name, and nothing at an old fixed name of the shared
// temporary directory (another user's file, a symbolic link) is ever opened or deleted.
// The sort runs in this process, whole lines in byte order whatever the locale, equal
// lines keeping their order.
//
// What the break totals need of a line (the record's number, company, authorizer and log
// file) is carried beside the text, one entry per written line, moved with the sort: a
// "+" or "|" inside a cell never makes a line name another record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "txlog/leitor_log.h"
#include "report/log/classificadores.h"
#include "report/log/grade.h"
#include "report/log/layout_colunas.h"
#include "report/log/totais.h"

// ---- Column formatting (also for report files) ---------------------------------------------
// The fixed width of a field in reports: positive right-aligns, negative left-aligns; 0
// for COL_INDICE (its text is left out) and for a number that is no field.
int LarguraCampo(int campo);
// The text cut to |largura| characters, padded with blanks to that width (right-aligned
// for a positive width, left-aligned for a negative one), then one blank.
std::string formata_largura(std::string_view texto, int largura);
// A grid column's cell as reports write it: formatted to its field's width, one blank
// after it; COL_INDICE gives one blank; a column no field owns keeps its text (and the
// blank).
std::string formata_coluna(const LayoutGrade& layout, int coluna, std::string_view texto);

// One sort key: the field whose cell it takes and the width it is formatted to.
struct ChaveClassificacao {
  int campo = 0;
  int largura = 0;
};
// The key of an item of "Classificar por:" ("Autorizador", "Produto", "Pdv",
// "C\xF3d. transa\xE7\xE3o", and "Empresa" of the single-company edition); false for any
// other text.
bool ChaveDoItem(std::string_view item, ChaveClassificacao& chave);

// What the break totals carry of a written line besides its text.
struct OrigemLinha {
  uint32_t indice = 0;       // the record's number in its log file
  std::string empresa;       // the record's company (a path only when a valid code)
  std::string autorizador;   // the authorizer's name as the grid shows it
  std::string arquivoLog;    // the resolved log file the record came from ("": the
                             // company's general log of the day, or .pol for POLICARD)
  ExtensoesRegistro extensoes;  // what the extension files said of the record
  std::string valorSaque;       // its withdrawal amount (types 18 and 19)
};

// What the break totals need of the listing.
struct ContextoQuebras {
  std::string DiretorioLog;  // the logs' base directory (resolved)
  int TipoRelatorio = 1;
};

class ListagemOrdenada {
 public:
  // `diretorioTemporario`: where the listing's own directory is made; by default the
  // system's (TMPDIR, else /tmp).
  explicit ListagemOrdenada(std::string diretorioTemporario = DiretorioTemporarioSistema());
  ~ListagemOrdenada();  // the directory and its files go
  ListagemOrdenada(const ListagemOrdenada&) = delete;
  ListagemOrdenada& operator=(const ListagemOrdenada&) = delete;

  // The system's temporary directory, trimmed, without a trailing '/'.
  static std::string DiretorioTemporarioSistema();
  // The unsorted file's name of the sales summary (report type 9): `diretorioBase` +
  // "lst/RSM_" + MM + DD + ".PRN" of `dataLog` ("DD/MM/YYYY").
  static std::string ArquivoListagemResumo(const std::string& diretorioBase, const std::string& dataLog);

  // Before the first log file of a listing (once for a listing of every company, whose
  // rows are sorted together): the checked items of "Classificar por:" in list order and
  // the log date "DD/MM/YYYY". The files of an earlier listing go; the rows start again.
  // Items that are no key are left out.
  void Prepara(const std::vector<std::string>& itensMarcados, const std::string& dataLog);
  // The checked keys, each after "-" ("-Autorizador-Pdv"); "" when none.
  const std::string& ver_se_classifica() const { return classifica_; }
  bool Ativa() const { return !chaves_.empty(); }
  // Whether "Pdv" or "C\xF3d. transa\xE7\xE3o" is a key (break cancellations are counted).
  bool ChavePdvOuTransacao() const { return somaCancelados_; }

  // Appends row `linha` of the grid (its first ColCount cells) with its key. The first
  // row makes the listing's directory. False when the row could not be written (the
  // listing then reports the file at the sort).
  bool grava_tmp(const TabelaGrade& grade, int linha, const LayoutGrade& layout, OrigemLinha origem);
  // Sorts the written lines in place (the file keeps its name). False without a row
  // (nothing to sort) or when a file could not be read or written; then Erro holds
  // "Problemas executar [" + the file's path + "]! ".
  bool ordena_arquivo_gerado();
  // The display file from the sorted one: headings, display lines, sub-totals of each
  // break; the sorted file is deleted afterwards. `progresso` gets the percent done.
  void totaliza_tmp(const ContextoQuebras& ctx, const std::function<void(int)>& progresso = {});
  // One record read again (read-only) into the break's totals and cancellations.
  void discrimina_quebra(const OrigemLinha& origem, const ContextoQuebras& ctx, TotaisListagem& totais,
                         TabCancelamentos& cancelamentos) const;
  // The grid becomes one column: its two title rows (LinhasTituloTmp from them) and a row
  // per display line, yellow where the line holds "?".
  void exibe_arquivo_na_grade(TabelaGrade& grade, const LayoutGrade& layout);
  // The listing's files are deleted (the directory stays for the next listing).
  void elimina_arqs_txt();
  // The directory and its files go (the form closes); a later listing makes a new one.
  void Fecha();

  // "" until the listing's first row made the directory.
  const std::string& Diretorio() const { return diretorio_; }
  const std::string& ArquivoListagemTmp() const { return arquivoTmp_; }
  const std::string& ArquivoListagemOrdenada() const { return arquivoOrdenado_; }
  size_t Linhas() const { return origens_.size(); }
  const std::vector<OrigemLinha>& Origens() const { return origens_; }

  int64_t TamanhoLinhaTmp = 0;
  int64_t PosicaoColuna13 = 0;
  std::string LinhasTituloTmp;
  std::string Erro;  // the last failure's message; "" when none

 private:
  bool CriaDiretorio();
  void FechaTmp();
  std::string Chave(const TabelaGrade& grade, int linha, const LayoutGrade& layout) const;
  int64_t TamanhoExibicao(const TabelaGrade& grade, const LayoutGrade& layout) const;

  std::string base_;
  std::string diretorio_, arquivoTmp_, arquivoOrdenado_, mmdd_;
  std::vector<ChaveClassificacao> chaves_;
  std::string classifica_;
  bool somaCancelados_ = false;
  FILE* tmp_ = nullptr;
  bool falhaGravacao_ = false;
  std::vector<OrigemLinha> origens_;   // one per written line, in the file's order
  std::vector<uint32_t> tamanhos_;     // the written lines' lengths, CR LF included
  size_t posicaoBarra_ = 0;            // 0-based position of the "|" (the key's length)
  std::vector<uint32_t> separadores_;  // the "+" after the "|", 0-based from it
  std::vector<int> camposColunas_;     // the field of each grid column (this listing's layout)
  int64_t tamanhoExibicao_ = 0;        // display line length, CR LF included
  bool ordenado_ = false;
  mutable std::string caminhoAberto_;  // the log discrimina_quebra has open
  mutable ArquivoLogLeitura logAberto_;
};
