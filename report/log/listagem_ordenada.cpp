/*
 * Produces the listing sorted by chosen keys, with subtotals at each change of key. The calls go
 * in order: Prepara sets the keys, grava_tmp writes one keyed line per grid row,
 * ordena_arquivo_gerado sorts the file, totaliza_tmp turns it into display lines, and
 * exibe_arquivo_na_grade loads those into a one-column grid. The origins and lengths kept in
 * memory run parallel to the lines of the file, so whatever reorders one must reorder the others.
 * Subtotals are not taken from the text: each line's origin leads back to its log record, which is
 * read again.
 */
#include "report/log/listagem_ordenada.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "basico/os2/caminho.h"
#include "txlog/leitor_log.h"
#include "report/log/campos_registro.h"
#include "report/log/textos.h"

namespace {

// Indexed by field. A positive width aligns right, a negative one left; FormataCampo never uses
// the 0 of COL_INDICE.
constexpr int kLarguras[kQtdeColunas] = {
    -8,   // COL_HORA
    -10,  // COL_NOMEPROD
    8,    // COL_EMPRESA
    8,    // COL_NSUZELTO
    10,   // COL_NSUHOST
    -9,   // COL_TRANSACAO
    -9,   // COL_ESTADO
    4,    // COL_CODRESP
    19,   // COL_CARTAO
    16,   // COL_VALOR
    8,    // COL_TERMINAL
    7,    // COL_CODAUTORIZ
    25,   // COL_TITCOMPLTRN
    9,    // COL_CODPROCES
    3,    // COL_NUMPARCELAS
    8,    // COL_DATALANCA
    -6,   // COL_DOCCANCEL
    10,   // COL_VALORSAQUE
    10,   // COL_TAXASERVICO
    10,   // COL_TAXAEMBARQUE
    10,   // COL_TERMLOGICO
    10,   // COL_PRODUTO
    7,    // COL_BIT22
    16,   // COL_ESTAB
    14,   // COL_CPF_CNPJ
    14,   // COL_AUTORIZ
    10,   // COL_VALOR_MIRBELA
    0,    // COL_INDICE
};

struct ItemChave {
  // Compared byte for byte with the checked item, so the accented label must stay in CP1252.
  const char* item;
  ChaveClassificacao chave;
};
// The grid column a key reads and its width (the authorizer's key is cut at 10, left).
const ItemChave kItensChave[] = {
    {"Empresa", {COL_EMPRESA, 8}},
    {"Autorizador", {COL_AUTORIZ, -10}},
    {"Produto", {COL_NOMEPROD, -10}},
    {"Pdv", {COL_TERMINAL, 8}},
    {"C\xF3" "d. transa\xE7\xE3o", {COL_TRANSACAO, -9}},
};

constexpr char kCrLf[] = "\r\n";

// The field shown in grid column `coluna` of the layout; -1 for none.
int CampoDaColuna(const LayoutGrade& layout, int coluna) {
  // A column can have no field: an unknown key in [TELA] still takes a column number, and so does
  // the earlier line of a repeated key.
  for (int k = 0; k < kQtdeColunas; ++k)
    if (layout.coluna[static_cast<size_t>(k)] == coluna) return k;
  return -1;
}

// A text of `largura` bytes (cut or blank-padded) and CR LF; never shorter than CR LF.
std::string LinhaDe(std::string texto, int64_t tamanho) {
  // A size of 12 gives 10 bytes of text and CR LF. Display lines all pass through here with one
  // size, which lets exibe_arquivo_na_grade read the file in fixed blocks.
  const size_t largura = tamanho > 2 ? static_cast<size_t>(tamanho - 2) : 0;
  texto.resize(largura, ' ');
  return texto + kCrLf;
}

// A heading or a text line: a blank, then the text without its last character.
std::string LinhaTexto(const std::string& texto, int64_t tamanho) {
  return LinhaDe(" " + (texto.empty() ? texto : texto.substr(0, texto.size() - 1)), tamanho);
}

// A field padded to `largura` (left-aligned when negative; a longer text is kept whole),
// then one blank.
std::string Campo(int largura, const std::string& texto) {
  const size_t w = static_cast<size_t>(largura < 0 ? -largura : largura);
  std::string t = texto;
  // Unlike formata_largura this never cuts, so a large total is shown in full and pushes what
  // follows to the right.
  if (t.size() < w) t.insert(largura < 0 ? t.size() : 0, w - t.size(), ' ');
  return t + " ";
}

std::string Dinheiro(const std::string& valor) {
  const std::string m = EditaValorTotal(valor);
  return m.empty() ? "0,00" : m;
}

std::string LinhaSubtotal(const std::string& r1, const std::string& q1, const std::string& v1,
                          const std::string& r2, const std::string& q2, const std::string& v2) {
  // 106 bytes when no text exceeds its width: 15 + 15 + 20 and three blanks, twice.
  return Campo(-15, r1) + Campo(15, q1) + Campo(20, v1) + Campo(-15, r2) + Campo(15, q2) + Campo(20, v2);
}

// A number written in decimal digits (at most 18); false for anything else.
bool Numero(std::string_view t, int64_t& n) {
  // 18 digits always fit in an int64_t, so the loop cannot overflow. On a false return `n` may
  // hold the digits read so far and must not be used.
  if (t.empty() || t.size() > 18) return false;
  n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return true;
}

bool GravaTudo(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part of the block; the loop goes on from the first byte not yet taken.
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A new file of the listing's directory (nothing of that name may exist: the directory
// is ours, and a link left there is not followed).
int CriaArquivo(const std::string& caminho) {
  ::unlink(caminho.c_str());
  return ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

int LarguraCampo(int campo) { return campo >= 0 && campo < kQtdeColunas ? kLarguras[campo] : 0; }

// The result is always the width plus one byte, which keeps sort keys equal in length. "0042" at 8
// gives four blanks, "0042" and a blank; "ABC" at -10 gives "ABC" and eight blanks. A text too
// long loses its end, even when aligned right.
std::string formata_largura(std::string_view texto, int largura) {
  const size_t w = static_cast<size_t>(largura < 0 ? -largura : largura);
  std::string t(texto.substr(0, w));
  if (t.size() < w) {
    if (largura > 0)
      t.insert(0, w - t.size(), ' ');
    else
      t.append(w - t.size(), ' ');
  }
  t += ' ';
  return t;
}

namespace {

std::string FormataCampo(int campo, std::string_view texto) {
  // The index cell shows as a single blank; its number is added at the end of the line by
  // grava_tmp, outside the part that is displayed.
  if (campo == COL_INDICE) return " ";
  // Without a field there is no width to apply, so the text goes in whole.
  if (campo < 0) return std::string(texto) + " ";
  return formata_largura(texto, kLarguras[campo]);
}

}  // namespace

std::string formata_coluna(const LayoutGrade& layout, int coluna, std::string_view texto) {
  return FormataCampo(CampoDaColuna(layout, coluna), texto);
}

bool ChaveDoItem(std::string_view item, ChaveClassificacao& chave) {
  for (const ItemChave& i : kItensChave)
    if (item == i.item) {
      chave = i.chave;
      return true;
    }
  return false;
}

// Nothing is created on disk here; the directory is made when the first row is written.
ListagemOrdenada::ListagemOrdenada(std::string diretorioTemporario) : base_(std::move(diretorioTemporario)) {}

ListagemOrdenada::~ListagemOrdenada() { Fecha(); }

std::string ListagemOrdenada::DiretorioTemporarioSistema() {
  const char* t = std::getenv("TMPDIR");
  // Trailing slashes go, but a lone "/" is kept. An unset or blank TMPDIR falls back to "/tmp".
  std::string d = t != nullptr ? Apara(t) : "";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d.empty() ? "/tmp" : d;
}

std::string ListagemOrdenada::ArquivoListagemResumo(const std::string& diretorioBase, const std::string& dataLog) {
  // Takes month then day from a text that starts with DD/MM: "31/12" gives "1231". A text under 5
  // characters gives an empty part, which also keeps substr(3) within range.
  const std::string mmdd = dataLog.size() >= 5 ? dataLog.substr(3, 2) + dataLog.substr(0, 2) : "";
  return ResolveAbaixo(diretorioBase, "lst") + "/RSM_" + mmdd + ".PRN";
}

// Must run before the rows of each listing: it drops the files and state of the previous one. The
// order of the items is the order of the sort keys.
void ListagemOrdenada::Prepara(const std::vector<std::string>& itensMarcados, const std::string& dataLog) {
  elimina_arqs_txt();
  chaves_.clear();
  classifica_.clear();
  somaCancelados_ = false;
  for (const std::string& item : itensMarcados) {
    ChaveClassificacao c;
    // An item without a key is left out of the heading text as well as the sort.
    if (!ChaveDoItem(item, c)) continue;
    chaves_.push_back(c);
    classifica_ += "-" + item;
    if (c.campo == COL_TERMINAL || c.campo == COL_TRANSACAO) somaCancelados_ = true;
  }
  mmdd_ = dataLog.size() >= 5 ? dataLog.substr(3, 2) + dataLog.substr(0, 2) : "";
  // A directory kept from an earlier listing needs names for the new day. On the first listing
  // there is none yet, and CriaDiretorio sets the names.
  if (!diretorio_.empty()) {
    arquivoTmp_ = diretorio_ + "/LOG_" + mmdd_ + ".PRN";
    arquivoOrdenado_ = diretorio_ + "/LOG_" + mmdd_ + ".TXT";
  }
}

bool ListagemOrdenada::CriaDiretorio() {
  if (!diretorio_.empty()) return true;
  // mkdtemp replaces the X's in place, so it needs a writable string. diretorio_ is assigned only
  // on success, and a failed attempt can be repeated by a later row.
  std::string modelo = base_ + "/quorvin-XXXXXX";
  if (::mkdtemp(modelo.data()) == nullptr) return false;  // mkdtemp makes it 0700
  diretorio_ = modelo;
  arquivoTmp_ = diretorio_ + "/LOG_" + mmdd_ + ".PRN";
  arquivoOrdenado_ = diretorio_ + "/LOG_" + mmdd_ + ".TXT";
  return true;
}

void ListagemOrdenada::FechaTmp() {
  if (tmp_ != nullptr) {
    // fclose writes out what is still buffered, so a full disk may show up only here. The flag
    // then makes ordena_arquivo_gerado refuse the file.
    if (std::fclose(tmp_) != 0) falhaGravacao_ = true;
    tmp_ = nullptr;
  }
}

void ListagemOrdenada::elimina_arqs_txt() {
  // Closing comes first, both to release the files before they are removed and because FechaTmp
  // may set falhaGravacao_, which is cleared further down.
  FechaTmp();
  logAberto_.Fecha();
  caminhoAberto_.clear();
  // The files go but the directory stays for the next listing; Fecha removes it.
  if (!diretorio_.empty()) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(diretorio_, ec)) {
      std::error_code ec2;
      std::filesystem::remove(e.path(), ec2);
    }
  }
  origens_.clear();
  origens_.shrink_to_fit();
  tamanhos_.clear();
  tamanhos_.shrink_to_fit();
  separadores_.clear();
  camposColunas_.clear();
  posicaoBarra_ = 0;
  tamanhoExibicao_ = 0;
  falhaGravacao_ = false;
  ordenado_ = false;
  Erro.clear();
}

// Can be called again, as the destructor does: with diretorio_ empty there is nothing left to
// remove. Clearing the names also keeps exibe_arquivo_na_grade from opening a file that is gone.
void ListagemOrdenada::Fecha() {
  elimina_arqs_txt();
  if (!diretorio_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(diretorio_, ec);
  }
  diretorio_.clear();
  arquivoTmp_.clear();
  arquivoOrdenado_.clear();
}

std::string ListagemOrdenada::Chave(const TabelaGrade& grade, int linha, const LayoutGrade& layout) const {
  // Every row's key has the same length, for instance 11 bytes for Pdv alone: two blanks, 8
  // characters and the blank of formata_largura. The cell is found through layout.coluna, so a
  // field outside the visible grid can be a sort key too.
  std::string chave = " ";
  for (const ChaveClassificacao& c : chaves_)
    chave += " " + formata_largura(grade.Vista(linha, layout.coluna[static_cast<size_t>(c.campo)]), c.largura);
  return chave;
}

// Writes the key, "|", the columns joined by "+", the index in at least 10 characters, "+ " and CR
// LF. A failure sets falhaGravacao_, which lasts until elimina_arqs_txt, so a listing with a
// missing row is never sorted as if it were complete.
bool ListagemOrdenada::grava_tmp(const TabelaGrade& grade, int linha, const LayoutGrade& layout, OrigemLinha origem) {
  if (tmp_ == nullptr) {
    if (!CriaDiretorio()) {
      falhaGravacao_ = true;
      return false;
    }
    // The first row starts a new file. Once rows exist, a file that was closed is reopened for
    // appending, since creating it again would lose them.
    const int fd = origens_.empty() ? CriaArquivo(arquivoTmp_)
                                    : ::open(arquivoTmp_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    tmp_ = fd >= 0 ? ::fdopen(fd, "ab") : nullptr;
    if (tmp_ == nullptr) {
      if (fd >= 0) ::close(fd);
      falhaGravacao_ = true;
      return false;
    }
  }
  std::string l = Chave(grade, linha, layout);
  const size_t barra = l.size();
  l += '|';
  // The search for each column's field is done once for the listing, not for every cell. This
  // relies on the layout staying the same until elimina_arqs_txt clears the list.
  if (camposColunas_.size() != static_cast<size_t>(grade.ColCount)) {
    camposColunas_.clear();
    for (int c = 0; c < grade.ColCount; ++c) camposColunas_.push_back(CampoDaColuna(layout, c));
  }
  std::vector<uint32_t> separadores;
  for (int c = 0; c < grade.ColCount; ++c) {
    if (c > 0) {
      // Counted from the byte after "|". If the first column is the hour, it fills 8 + 1 bytes and
      // the first separator is at 9.
      separadores.push_back(static_cast<uint32_t>(l.size() - barra - 1));
      l += '+';
    }
    l += FormataCampo(camposColunas_[static_cast<size_t>(c)], grade.Vista(linha, c));
  }
  char numero[32];
  std::snprintf(numero, sizeof numero, "%10s",
                std::string(grade.Vista(linha, layout.coluna[COL_INDICE])).c_str());
  l += numero;
  l += "+ ";
  l += kCrLf;
  if (std::fwrite(l.data(), 1, l.size(), tmp_) != l.size()) {
    // A line cut short would shift every later one: nothing more is written.
    falhaGravacao_ = true;
    FechaTmp();
    return false;
  }
  // The first line stands for all: totaliza_tmp cuts every line at this bar and blanks these
  // separators.
  if (origens_.empty()) {
    posicaoBarra_ = barra;
    separadores_ = std::move(separadores);
  }
  // Added only after fwrite took the whole line, so entry i of both lists belongs to line i of the
  // file.
  origens_.push_back(std::move(origem));
  tamanhos_.push_back(static_cast<uint32_t>(l.size()));
  TamanhoLinhaTmp = static_cast<int64_t>(l.size());
  return true;
}

// Sorts the file in memory and replaces it. False with Erro empty means there were no rows; false
// with Erro filled means a failure.
bool ListagemOrdenada::ordena_arquivo_gerado() {
  FechaTmp();
  Erro.clear();
  ordenado_ = false;
  if (origens_.empty() && !falhaGravacao_) return false;
  auto falha = [this](const std::string& arquivo) {
    Erro = "Problemas executar [" + arquivo + "]! ";
    return false;
  };
  if (falhaGravacao_) return falha(arquivoTmp_.empty() ? base_ + "/quorvin-XXXXXX" : arquivoTmp_);

  std::string texto;
  {
    const int fd = ::open(arquivoTmp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return falha(arquivoTmp_);
    struct stat st {};
    // The file must be exactly as long as the recorded lines together, because the lines are cut
    // out of it by length alone.
    const size_t esperado = std::accumulate(tamanhos_.begin(), tamanhos_.end(), size_t{0});
    bool ok = ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) == esperado;
    if (ok) {
      texto.resize(esperado);
      size_t lidos = 0;
      while (ok && lidos < esperado) {
        const ssize_t n = ::read(fd, texto.data() + lidos, esperado - lidos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else lidos += static_cast<size_t>(n);
      }
    }
    ::close(fd);
    if (!ok) return falha(arquivoTmp_);
  }
  std::vector<std::string_view> linhas;
  linhas.reserve(tamanhos_.size());
  // The views point into `texto`, which must not change until the sorted file is written.
  for (size_t i = 0, pos = 0; i < tamanhos_.size(); pos += tamanhos_[i], ++i)
    linhas.emplace_back(texto.data() + pos, tamanhos_[i]);
  // Positions are sorted instead of lines, so the same order can be applied to the origins and
  // lengths. Whole lines are compared: equal keys are ordered by the columns after them.
  // Right-aligned numbers sort by value, since a blank comes before a digit: "   9" is ahead of "
  // 10".
  std::vector<uint32_t> ordem(linhas.size());
  std::iota(ordem.begin(), ordem.end(), 0u);
  // string_view compares as unsigned bytes (char_traits<char>): the locale plays no part.
  std::stable_sort(ordem.begin(), ordem.end(), [&](uint32_t a, uint32_t b) { return linhas[a] < linhas[b]; });

  // The sorted text is written beside the file and then takes its name.
  const int fd = CriaArquivo(arquivoOrdenado_);
  if (fd < 0) return falha(arquivoOrdenado_);
  std::string bloco;
  bloco.reserve(1 << 20);
  bool ok = true;
  for (uint32_t i : ordem) {
    bloco.append(linhas[i]);
    // Output is gathered into blocks of about 1 MiB to keep the number of write calls low; the
    // rest goes out after the loop.
    if (bloco.size() >= (1u << 20)) {
      ok = ok && GravaTudo(fd, bloco.data(), bloco.size());
      bloco.clear();
    }
  }
  ok = ok && GravaTudo(fd, bloco.data(), bloco.size());
  // close stands first in the expression so that the descriptor is released even when a write has
  // failed.
  ok = (::close(fd) == 0) && ok;
  // After the rename the sorted text bears the unsorted file's name, which leaves arquivoOrdenado_
  // free for the display file of totaliza_tmp.
  if (!ok || std::rename(arquivoOrdenado_.c_str(), arquivoTmp_.c_str()) != 0) {
    ::unlink(arquivoOrdenado_.c_str());
    return falha(arquivoOrdenado_);
  }
  // Moved into new lists, as an exchange in place would overwrite entries still needed. With an
  // order of 2, 0, 1, the new first entry is the old third.
  std::vector<OrigemLinha> origens(origens_.size());
  std::vector<uint32_t> tamanhos(tamanhos_.size());
  for (size_t j = 0; j < ordem.size(); ++j) {
    origens[j] = std::move(origens_[ordem[j]]);
    tamanhos[j] = tamanhos_[ordem[j]];
  }
  origens_ = std::move(origens);
  tamanhos_ = std::move(tamanhos);
  // Set only once file and lists agree; totaliza_tmp does nothing without it.
  ordenado_ = true;
  return true;
}

// Adds one line's log record to the totals of the current break. A record that cannot be located,
// opened or read leaves them unchanged, though its line is still displayed.
void ListagemOrdenada::discrimina_quebra(const OrigemLinha& origem, const ContextoQuebras& ctx, TotaisListagem& totais,
                                         TabCancelamentos& cancelamentos) const {
  std::string caminho = origem.arquivoLog;
  if (caminho.empty()) {
    // A company names a path only when it is a company code.
    const std::string empresa = Apara(origem.empresa);
    if (!CodigoEmpresaValido(empresa)) return;
    const std::string ext = MaiusculasAscii(Apara(origem.autorizador)) == "POLICARD" ? ".pol" : ".dat";
    caminho = ResolveAbaixo(ctx.DiretorioLog, "empresas\\" + empresa + "\\log_" + mmdd_ + ext);
  }
  // Lines of a break mostly come from one file: it stays open from one line to the next.
  if (caminho != caminhoAberto_ || !logAberto_.Aberto()) {
    logAberto_.Fecha();
    // Forgotten before the attempt, so that after a failed open no path is held as the open one.
    caminhoAberto_.clear();
    if (logAberto_.Abre(CaminhoResolvido(caminho), true) != 0) return;
    caminhoAberto_ = caminho;
  }
  RegistroLog registro;
  if (logAberto_.LeRegistro(origem.indice, registro.Bytes()) != 0) return;  // a record not read adds nothing
  RegistroAvaliado avaliado(registro);
  CamposRegistro campos;
  ExtraiNsuHost(registro, campos);
  ExtraiNsuZelto(registro, campos);
  ExtraiDocCancelado(registro, campos);
  AcumulaTotais(totais, ctx.TipoRelatorio, avaliado, origem.extensoes, origem.valorSaque);
  int64_t nsu = 0;
  // Only for a break by PDV or transaction. A record that is not itself a valid cancellation, but
  // whose NSU is the document of one already matched, adds its value to the cancellations. The
  // comparison is between numbers, so "000123" matches "123".
  if (somaCancelados_ && !EhCancelamentoValido(avaliado) && Numero(VistaTexto(registro, kCampoNsu), nsu)) {
    const std::string valor(VistaTexto(registro, kCampoValor).substr(0, 13));
    for (const CancelamentoCasado& c : cancelamentos.casados) {
      int64_t doc = 0;
      if (Numero(Apara(c.doc), doc) && doc == nsu) totais.Cancelamentos.Soma(valor);
    }
  }
  // Comes after the comparison above, which therefore sees the table as the earlier records of the
  // break left it.
  ProcuraCancelamento(cancelamentos, avaliado, campos.TextoDocCancelado, caminho);
}

int64_t ListagemOrdenada::TamanhoExibicao(const TabelaGrade& grade, const LayoutGrade& layout) const {
  int64_t r = 0;
  // The extra byte per column makes this equal to the size totaliza_tmp works out from a real
  // line: columns of 9, 11 and 1 bytes give 24.
  for (int c = 0; c < grade.ColCount; ++c) r += static_cast<int64_t>(formata_coluna(layout, c, "").size()) + 1;
  return r;
}

void ListagemOrdenada::totaliza_tmp(const ContextoQuebras& ctx, const std::function<void(int)>& progresso) {
  FechaTmp();
  // Runs on every return, the early ones included: the sorted file is removed and ordenado_
  // cleared, so a second call finds nothing to do.
  struct Limpeza {
    ListagemOrdenada& l;
    ~Limpeza() {
      if (!l.arquivoTmp_.empty()) ::unlink(l.arquivoTmp_.c_str());
      l.ordenado_ = false;
    }
  } limpeza{*this};
  if (!ordenado_ || origens_.empty()) return;
  FILE* entrada = nullptr;
  {
    const int fd = ::open(arquivoTmp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || (entrada = ::fdopen(fd, "rb")) == nullptr) {
      // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose releases
      // it.
      if (fd >= 0) ::close(fd);
      return;
    }
  }
  const int fdSaida = CriaArquivo(arquivoOrdenado_);
  FILE* saida = fdSaida >= 0 ? ::fdopen(fdSaida, "wb") : nullptr;
  if (saida == nullptr) {
    if (fdSaida >= 0) ::close(fdSaida);
    std::fclose(entrada);
    return;
  }
  auto escreve = [&](const std::string& s) { std::fwrite(s.data(), 1, s.size(), saida); };
  auto le = [&](size_t i, std::string& linha) {
    // The file is read straight through, so this must be called for 0, 1, 2 and so on without a
    // gap. A short read leaves the line empty, and its key with it.
    linha.resize(tamanhos_[i]);
    if (std::fread(linha.data(), 1, linha.size(), entrada) != linha.size()) linha.clear();
  };

  // All lines have one layout: the key's length and the separators are the first's.
  const int64_t p = static_cast<int64_t>(posicaoBarra_) + 1;  // 1-based "|"
  // The line's tail is 14 bytes: 10 of index, "+ " and CR LF. Taking off the key, the bar and 13
  // leaves the columns' bytes plus one. Columns of 9, 11 and 1 bytes with two separators make 23,
  // so r is 24: 22 bytes of text and CR LF. Only the last column's closing blank is lost.
  const int64_t r = static_cast<int64_t>(tamanhos_[0]) - p - 13;
  tamanhoExibicao_ = r;
  const std::string branco = LinhaDe("", r);
  // The bar is part of the key, so the key of a line that was read is never empty; an empty key
  // marks the end.
  auto chaveDe = [&](const std::string& linha) { return linha.substr(0, std::min(linha.size(), posicaoBarra_ + 1)); };
  auto cabecalho = [&](const std::string& chave) {
    // The bar is cut here, and LinhaTexto then drops the blank that closes the last key field.
    escreve(LinhaTexto(" Classificacao por " + classifica_ + " : " + chave.substr(0, chave.size() - 1), r));
    escreve(branco);
  };
  auto exibe = [&](std::string linha) {
    // The index and its tail are still in this text; LinhaDe cuts them off, since they lie beyond
    // r - 2 bytes.
    std::string texto = linha.size() > posicaoBarra_ + 1 ? linha.substr(posicaoBarra_ + 1) : "";
    for (uint32_t s : separadores_)
      if (s < texto.size()) texto[s] = ' ';
    PosicaoColuna13 = separadores_.size() >= 13 ? static_cast<int64_t>(separadores_[12]) + 1 : TamanhoLinhaTmp;
    escreve(LinhaDe(texto, r));
  };

  TotaisListagem totais;
  TabCancelamentos cancelamentos;
  auto subtotais = [&] {
    // The cancellations must be settled before the valid sales are corrected with them on the next
    // line.
    VerificaCancelamentos(cancelamentos);
    const Total v = VendasValidasCorrigidas(totais.VendasValidas, cancelamentos);
    const auto q = [](const Total& t) { return std::to_string(t.qtde); };
    const TotaisListagem& t = totais;
    escreve(branco);
    escreve(LinhaDe(LinhaSubtotal("", "Quantidade", "Valor", "", "Quantidade", "Valor"), r));
    escreve(LinhaDe(LinhaSubtotal("Todas", q(t.Todas), "", "Pagamentos", q(t.Pagamentos), Dinheiro(t.Pagamentos.valor)), r));
    escreve(LinhaDe(LinhaSubtotal("Debito", q(t.Debito), Dinheiro(t.Debito.valor), "Cancelamentos", q(t.Cancelamentos),
                                  Dinheiro(t.Cancelamentos.valor)), r));
    escreve(LinhaDe(LinhaSubtotal("Credito", q(t.Credito), Dinheiro(t.Credito.valor), "Negadas", q(t.Negadas),
                                  Dinheiro(t.Negadas.valor)), r));
    escreve(LinhaDe(LinhaSubtotal("Pendentes", q(t.Pendentes), Dinheiro(t.Pendentes.valor), "Nao validadas",
                                  q(t.NaoValidadas), Dinheiro(t.NaoValidadas.valor)), r));
    escreve(LinhaDe(LinhaSubtotal("Garantias", q(t.Garantias), Dinheiro(t.Garantias.valor), "Vendas validas", q(v),
                                  Dinheiro(v.valor)), r));
    escreve(branco);
  };

  const size_t n = origens_.size();
  std::string atual, proxima;
  le(0, atual);
  std::string chave = chaveDe(atual);
  cabecalho(chave);
  for (size_t i = 0; i < n; ++i) {
    // One line is read ahead, because a break can be closed only when the next key is known.
    if (i + 1 < n)
      le(i + 1, proxima);
    else
      proxima.clear();
    const std::string chaveProxima = chaveDe(proxima);
    // The line's record goes into the break before the break's cancellations are
    // checked, so a break's last record is corrected with the others.
    discrimina_quebra(origens_[i], ctx, totais, cancelamentos);
    exibe(atual);
    if (chaveProxima != chave) {
      subtotais();
      // After the last line the next key is empty: the subtotals are written but no new heading
      // follows.
      if (!chaveProxima.empty()) {
        chave = chaveProxima;
        // Reset only after the subtotals were written, so the next break starts from zero and its
        // cancellations match only within it.
        totais = TotaisListagem{};
        cancelamentos.Zera();
        cabecalho(chave);
      }
    }
    // The line read ahead becomes the current one without a copy; the other buffer is refilled on
    // the next turn.
    atual.swap(proxima);
    // With 3 lines it reports 33, 66 and 100.
    if (progresso) progresso(static_cast<int>((i + 1) * 100 / n));
  }
  // From here on the lines that matter are the display file's, which have this fixed size.
  TamanhoLinhaTmp = r;
  logAberto_.Fecha();
  caminhoAberto_.clear();
  std::fclose(entrada);
  std::fclose(saida);
}

void ListagemOrdenada::exibe_arquivo_na_grade(TabelaGrade& grade, const LayoutGrade& layout) {
  // The size left by totaliza_tmp, or one worked out from the layout when that step set none.
  const int64_t r = tamanhoExibicao_ > 0 ? tamanhoExibicao_ : TamanhoExibicao(grade, layout);
  TamanhoLinhaTmp = r;
  std::string titulos[2];
  PosicaoColuna13 = -1;
  for (int c = 0; c < grade.ColCount; ++c) {
    if (c == 12) PosicaoColuna13 = static_cast<int64_t>(titulos[0].size()) + 1;
    // The titles are read from the grid's first two rows, so this must be finished before the grid
    // is reduced to one column below.
    for (int t = 0; t < 2; ++t) titulos[t] += " " + formata_coluna(layout, c, grade.Vista(t, c));
  }
  if (PosicaoColuna13 < 0) PosicaoColuna13 = static_cast<int64_t>(titulos[0].size()) + 1;
  const size_t largura = r > 2 ? static_cast<size_t>(r - 2) : 0;
  for (std::string& t : titulos) t.resize(largura, ' ');
  LinhasTituloTmp = titulos[0] + kCrLf + titulos[1] + kCrLf + std::string(largura, '_') + kCrLf;

  grade.ColCount = 1;
  grade.LarguraLinha = 1;
  grade.larguras = {1825};
  grade.Limpa(2);
  grade.Define(0, 0, titulos[0]);
  grade.Define(1, 0, titulos[1]);
  FILE* f = nullptr;
  {
    const int fd = arquivoOrdenado_.empty() ? -1 : ::open(arquivoOrdenado_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && (f = ::fdopen(fd, "rb")) == nullptr) ::close(fd);
  }
  if (f == nullptr) return;  // no display file: the titles alone
  // At least 2, the size of CR LF alone. With 0 the read loop would never end, and the length of
  // the text below would wrap around.
  const size_t tamanho = static_cast<size_t>(std::max<int64_t>(r, 2));
  std::string linha(tamanho, '\0');
  // Only a guess at the room needed for lines, headings and subtotals.
  grade.Reserva(static_cast<size_t>(grade.RowCount()) + origens_.size() * 2);
  // Relies on every display line having the same size; an incomplete block at the end is not
  // shown.
  while (std::fread(linha.data(), 1, tamanho, f) == tamanho) {
    const std::string_view texto(linha.data(), tamanho - 2);
    const int l = grade.NovaLinha();
    grade.Define(l, 0, texto);
    // A "?" anywhere in the line colours the whole row, whichever column it came from.
    grade.cores.back() = texto.find('?') != std::string_view::npos ? CorLinha::Amarela : CorLinha::Branca;
  }
  std::fclose(f);
}
