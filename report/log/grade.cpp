#include "report/log/grade.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr size_t kTamMaxChave = 255;

std::string_view SemBrancos(std::string_view t) {
  const size_t ini = t.find_first_not_of(' ');
  if (ini == std::string_view::npos) return {};
  return t.substr(ini, t.find_last_not_of(' ') - ini + 1);
}

// Byte order: the bytes as unsigned values, a prefix before the longer text. Neither the
// locale nor the sign of char may change it (accents and CP1252's 0x80-0x9F sort after
// ASCII).
bool MenorEmBytes(const std::string& a, const std::string& b) {
  const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return r != 0 ? r < 0 : a.size() < b.size();
}

// Sorts rows [primeira, ultima] by the given keys (keys[i] belongs to row primeira + i).
// The rows are moved once each, whatever their number; the sort needs no recursion that
// grows with the rows.
void OrdenaPorChaves(TabelaGrade& grade, int primeira, std::vector<std::string> chaves) {
  const size_t n = chaves.size();
  std::vector<size_t> ordem(n);
  std::iota(ordem.begin(), ordem.end(), size_t{0});
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t a, size_t b) { return MenorEmBytes(chaves[a], chaves[b]); });
  const size_t base = static_cast<size_t>(primeira);
  std::vector<std::vector<std::string>> linhas(n);
  std::vector<CorLinha> cores(n);
  for (size_t i = 0; i < n; ++i) {
    linhas[i] = std::move(grade.linhas[base + ordem[i]]);
    cores[i] = grade.cores[base + ordem[i]];
  }
  for (size_t i = 0; i < n; ++i) {
    grade.linhas[base + i] = std::move(linhas[i]);
    grade.cores[base + i] = cores[i];
  }
}

}  // namespace

int ContaLinhasGrade(const TabelaGrade& grade) {
  int n = 0;
  while (n < grade.RowCount() && !grade.Celula(n, 0).empty()) ++n;
  return n;
}

void LimpaStringGrid(TabelaGrade& grade) { grade.Limpa(); }

void LimpaAlignGrid(TabelaGrade& grade) {
  grade.linhas.assign(1, std::vector<std::string>(static_cast<size_t>(grade.LarguraLinha)));
  grade.cores.assign(1, CorLinha::Branca);
}

std::string ChaveLinhaGrade(const TabelaGrade& grade, std::span<const int> colunas, int linha) {
  std::string chave;
  for (int c : colunas) {
    if (c < 0 || c >= grade.ColCount) continue;
    chave += SemBrancos(grade.Celula(linha, c));
    if (chave.size() >= kTamMaxChave) break;
  }
  if (chave.size() > kTamMaxChave) chave.resize(kTamMaxChave);
  return chave;
}

void OrdenaGrade(TabelaGrade& grade, std::span<const int> colunas, int primeira, int ultima) {
  grade.cores.resize(grade.linhas.size(), CorLinha::Branca);
  primeira = std::max(primeira, 0);
  ultima = std::min(ultima, grade.RowCount() - 1);
  if (primeira >= ultima) return;
  std::vector<std::string> chaves;
  chaves.reserve(static_cast<size_t>(ultima - primeira + 1));
  for (int l = primeira; l <= ultima; ++l) chaves.push_back(ChaveLinhaGrade(grade, colunas, l));
  OrdenaPorChaves(grade, primeira, std::move(chaves));
}

void OrdenaColunaGrade(TabelaGrade& grade, int coluna, int primeira) {
  grade.cores.resize(grade.linhas.size(), CorLinha::Branca);
  primeira = std::max(primeira, 0);
  const int ultima = grade.RowCount() - 1;
  if (primeira >= ultima) return;
  std::vector<std::string> chaves;
  chaves.reserve(static_cast<size_t>(ultima - primeira + 1));
  for (int l = primeira; l <= ultima; ++l) chaves.push_back(grade.Celula(l, coluna));
  OrdenaPorChaves(grade, primeira, std::move(chaves));
}
