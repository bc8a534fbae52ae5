/*
 * Keeps each grid row as one string with its cells back to back, beside a flat array of cell ends,
 * and sorts rows by byte-ordered keys. Define edits a row's string and shifts the ends from that
 * cell on, and Vista cuts a cell out between two ends. Colours and file origins lie in parallel
 * arrays that must be resized and permuted with the rows. A sort builds a key per row, orders row
 * indices and hands that order to Permuta. Changing LarguraLinha while rows are held does not
 * alter their width.
 */
#include "report/log/grade.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace {

constexpr size_t kTamMaxChave = 255;

// Only spaces are trimmed, not tabs, and a cell of nothing but spaces gives an empty text.
std::string_view SemBrancos(std::string_view t) {
  const size_t ini = t.find_first_not_of(' ');
  if (ini == std::string_view::npos) return {};
  return t.substr(ini, t.find_last_not_of(' ') - ini + 1);
}

// Byte order: the bytes as unsigned values, a prefix before the longer text. Neither the
// locale nor the sign of char may change it (accents and CP1252's 0x80-0x9F sort after
// ASCII).
bool MenorEmBytes(const std::string& a, const std::string& b) {
  // memcmp compares the bytes as unsigned. A result of 0 means the shorter text is a prefix of the
  // other, or equal to it, so the length decides: "AB" comes before "ABC".
  const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return r != 0 ? r < 0 : a.size() < b.size();
}

// Sorts rows [primeira, ultima] by the given keys (keys[i] belongs to row primeira + i).
// The rows are moved once each, whatever their number; the sort needs no recursion that
// grows with the rows.
void OrdenaPorChaves(TabelaGrade& grade, int primeira, const std::vector<std::string>& chaves) {
  // Indices are sorted instead of rows, and ordem[i] ends up as the old offset of the row that
  // goes to place i, the form Permuta takes. Keys "b", "a", "c" give 1, 0, 2.
  std::vector<size_t> ordem(chaves.size());
  std::iota(ordem.begin(), ordem.end(), size_t{0});
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t a, size_t b) { return MenorEmBytes(chaves[a], chaves[b]); });
  grade.Permuta(primeira, ordem);
}

}  // namespace

void TabelaGrade::Limpa(int linhas) {
  const size_t n = static_cast<size_t>(std::max(linhas, 0));
  largura_ = std::max(LarguraLinha, 0);
  textos_.assign(n, std::string());
  fins_.assign(n * static_cast<size_t>(largura_), 0);
  cores.assign(n, CorLinha::Branca);
  origens.assign(n, 0);
  arquivos.clear();
}

void TabelaGrade::Redimensiona(int linhas) {
  const size_t n = static_cast<size_t>(std::max(linhas, 0));
  // The ends of held rows were laid out with the old width, so a new one is taken only while there
  // are no rows; otherwise every later row would be read at the wrong offset.
  if (textos_.empty()) largura_ = std::max(LarguraLinha, 0);
  textos_.resize(n);
  fins_.resize(n * static_cast<size_t>(largura_), 0);
  cores.resize(n, CorLinha::Branca);
  origens.resize(n, 0);
}

void TabelaGrade::Reserva(size_t linhas) {
  if (textos_.capacity() >= linhas) return;
  // With a capacity of 1000, asking for 1001 rows reserves 2000, so small successive requests do
  // not each move the table.
  linhas = std::max(linhas, 2 * textos_.capacity());
  const int largura = textos_.empty() ? std::max(LarguraLinha, 0) : largura_;
  textos_.reserve(linhas);
  fins_.reserve(linhas * static_cast<size_t>(largura));
  cores.reserve(linhas);
  origens.reserve(linhas);
}

int TabelaGrade::NovaLinha() {
  if (textos_.empty()) largura_ = std::max(LarguraLinha, 0);
  std::string& texto = textos_.emplace_back();
  // The rows of a listing are alike: room for the text of the row before, so that a row
  // is seldom copied over as its cells are written.
  if (textos_.size() > 1) texto.reserve(textos_[textos_.size() - 2].size());
  fins_.resize(fins_.size() + static_cast<size_t>(largura_), 0);
  // `cores` and `origens` are public and may not match the number of rows. After the resize the
  // last entry is still overwritten, since a longer array would keep an old value there.
  cores.resize(textos_.size(), CorLinha::Branca);
  cores.back() = CorLinha::Branca;
  origens.resize(textos_.size(), 0);
  origens.back() = 0;
  return RowCount() - 1;
}

void TabelaGrade::DefineArquivo(int linha, const std::string& caminho) {
  if (linha < 0 || linha >= RowCount()) return;
  origens.resize(textos_.size(), 0);
  uint32_t& o = origens[static_cast<size_t>(linha)];
  if (caminho.empty()) {
    o = 0;
    return;
  }
  // The rows of one file come one after another: the last name is the one met again.
  if (arquivos.empty() || arquivos.back() != caminho) {
    // The whole list is searched only when the name differs from the last one. With files A and B
    // known, a row of A stores 1, and a new C is appended and stores 3.
    const auto it = std::find(arquivos.begin(), arquivos.end(), caminho);
    if (it == arquivos.end()) {
      arquivos.push_back(caminho);
      o = static_cast<uint32_t>(arquivos.size());
    } else {
      o = static_cast<uint32_t>(it - arquivos.begin()) + 1;
    }
    return;
  }
  o = static_cast<uint32_t>(arquivos.size());
}

std::string TabelaGrade::ArquivoDaLinha(int linha) const {
  if (linha < 0 || static_cast<size_t>(linha) >= origens.size()) return "";
  const uint32_t o = origens[static_cast<size_t>(linha)];
  // An index past the list also reads as no file, because both arrays can be changed from outside.
  return o == 0 || o > arquivos.size() ? "" : arquivos[o - 1];
}

void TabelaGrade::Define(int linha, int coluna, std::string_view texto) {
  if (linha < 0 || linha >= RowCount() || coluna < 0 || coluna >= largura_) return;
  std::string& t = textos_[static_cast<size_t>(linha)];
  uint32_t* fins = fins_.data() + static_cast<size_t>(linha) * static_cast<size_t>(largura_);
  const size_t c = static_cast<size_t>(coluna);
  // A cell starts where the one before it ends. Cells "ab", "" and "xyz" have the ends 2, 2, 5;
  // writing "q" in column 1 finds ini 2 and tam 0, makes the row "abqxyz" and moves the ends to 2,
  // 3, 6.
  const size_t ini = c == 0 ? 0 : fins[c - 1];
  const size_t tam = fins[c] - ini;
  // The ends are 32-bit, so an oversized row is refused before the text is touched, which leaves
  // row and ends in agreement.
  if (t.size() - tam + texto.size() > UINT32_MAX) throw std::length_error("TabelaGrade: row too long");
  t.replace(ini, tam, texto);
  // Unsigned arithmetic wraps, so a shorter text moves the ends back as well.
  const uint32_t delta = static_cast<uint32_t>(texto.size() - tam);
  if (delta != 0)
    for (size_t k = c; k < static_cast<size_t>(largura_); ++k) fins[k] += delta;
}

std::string_view TabelaGrade::Vista(int linha, int coluna) const {
  if (linha < 0 || linha >= RowCount() || coluna < 0 || coluna >= largura_) return {};
  const std::string& t = textos_[static_cast<size_t>(linha)];
  const uint32_t* fins = fins_.data() + static_cast<size_t>(linha) * static_cast<size_t>(largura_);
  const size_t c = static_cast<size_t>(coluna);
  const size_t ini = c == 0 ? 0 : fins[c - 1];
  return std::string_view(t).substr(ini, fins[c] - ini);
}

void TabelaGrade::Permuta(int primeira, std::span<const size_t> ordem) {
  const size_t n = ordem.size();
  const size_t base = static_cast<size_t>(primeira);
  const size_t largura = static_cast<size_t>(largura_);
  cores.resize(textos_.size(), CorLinha::Branca);
  origens.resize(textos_.size(), 0);
  // The new order is gathered in temporaries first, since writing straight into the table would
  // overwrite rows still to be moved. Nothing is range-checked: primeira plus ordem.size() must
  // stay within the rows, and a repeated index would take a text already moved away.
  std::vector<std::string> textos(n);
  std::vector<uint32_t> fins(n * largura);
  std::vector<CorLinha> cs(n);
  std::vector<uint32_t> os(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t de = base + ordem[i];
    textos[i] = std::move(textos_[de]);
    std::copy_n(fins_.begin() + static_cast<std::ptrdiff_t>(de * largura), largura,
                fins.begin() + static_cast<std::ptrdiff_t>(i * largura));
    cs[i] = cores[de];
    os[i] = origens[de];
  }
  for (size_t i = 0; i < n; ++i) {
    textos_[base + i] = std::move(textos[i]);
    cores[base + i] = cs[i];
    origens[base + i] = os[i];
  }
  std::copy(fins.begin(), fins.end(), fins_.begin() + static_cast<std::ptrdiff_t>(base * largura));
}

int ContaLinhasGrade(const TabelaGrade& grade) {
  int n = 0;
  while (n < grade.RowCount() && !grade.Vista(n, 0).empty()) ++n;
  return n;
}

void LimpaStringGrid(TabelaGrade& grade) { grade.Limpa(); }

void LimpaAlignGrid(TabelaGrade& grade) { grade.Limpa(1); }

std::string ChaveLinhaGrade(const TabelaGrade& grade, std::span<const int> colunas, int linha) {
  std::string chave;
  for (int c : colunas) {
    if (c < 0 || c >= grade.ColCount) continue;
    // Cells are joined without a separator, so "AB" with "C" and "A" with "BC" give the same key.
    chave += SemBrancos(grade.Vista(linha, c));
    if (chave.size() >= kTamMaxChave) break;
  }
  // The last cell added may overshoot the limit, as the loop tests the length only after adding
  // it.
  if (chave.size() > kTamMaxChave) chave.resize(kTamMaxChave);
  return chave;
}

void OrdenaGrade(TabelaGrade& grade, std::span<const int> colunas, int primeira, int ultima) {
  primeira = std::max(primeira, 0);
  ultima = std::min(ultima, grade.RowCount() - 1);
  // One row or none needs no sorting, and past this point the row count below cannot be negative.
  if (primeira >= ultima) return;
  std::vector<std::string> chaves;
  chaves.reserve(static_cast<size_t>(ultima - primeira + 1));
  for (int l = primeira; l <= ultima; ++l) chaves.push_back(ChaveLinhaGrade(grade, colunas, l));
  OrdenaPorChaves(grade, primeira, chaves);
}

void OrdenaColunaGrade(TabelaGrade& grade, int coluna, int primeira) {
  primeira = std::max(primeira, 0);
  const int ultima = grade.RowCount() - 1;
  if (primeira >= ultima) return;
  std::vector<std::string> chaves;
  chaves.reserve(static_cast<size_t>(ultima - primeira + 1));
  // Unlike ChaveLinhaGrade, this keeps the blanks, so a leading space sorts a text early. A column
  // outside the table gives equal keys, and the rows stay as they are.
  for (int l = primeira; l <= ultima; ++l) chaves.emplace_back(grade.Vista(l, coluna));
  OrdenaPorChaves(grade, primeira, chaves);
}
