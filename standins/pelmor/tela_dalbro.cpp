/*
 * Reads and rewrites the list of shown columns in the INI text. Reading splits the known column
 * keys into shown and hidden ones; saving builds a new section from the chosen keys and copies the
 * rest of the text around it, line by line. The text work is kept apart from the disk access, so
 * it can be run on a plain string.
 */
#include "standins/pelmor/tela_dalbro.h"

#include <algorithm>

#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "report/log/layout_colunas.h"

namespace {

bool Conhecida(const std::string& chave) {
  for (int c = 0; c < kQtdeColunas; ++c)
    if (chave == ChaveColuna(c)) return true;
  return false;
}

// "[TELA]" as a section header line (letter case and blanks aside).
bool EhSecao(const std::string& linha, std::string* nome) {
  const size_t a = linha.find_first_not_of(" \t");
  if (a == std::string::npos || linha[a] != '[') return false;
  const size_t b = linha.find(']', a);
  if (b == std::string::npos) return false;
  if (nome != nullptr) {
    *nome = linha.substr(a + 1, b - a - 1);
    for (char& c : *nome) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return true;
}

}  // namespace

// The first occurrence of a key fixes its place; repeated and unknown keys are dropped. Known keys
// absent from the section go to the hidden list in column-number order, so the operator can still
// tick them.
ColunasTela LeColunasTela(const std::string& arquivo) {
  ColunasTela t;
  for (const LinhaChave& l : PerfilLeLinhasSecao(CaminhoResolvido(arquivo), "TELA"))
    if (Conhecida(l.chave) && std::find(t.mostradas.begin(), t.mostradas.end(), l.chave) == t.mostradas.end())
      t.mostradas.push_back(l.chave);
  for (int c = 0; c < kQtdeColunas; ++c)
    if (std::find(t.mostradas.begin(), t.mostradas.end(), ChaveColuna(c)) == t.mostradas.end())
      t.ocultas.push_back(ChaveColuna(c));
  return t;
}

std::string TextoComTela(const std::string& texto, const std::vector<std::string>& chaves) {
  // The index column is never left out, and stays last: the listing finds its records by it.
  std::string secao = "[TELA]\r\n";
  for (const std::string& c : chaves)
    if (c != ChaveColuna(COL_INDICE)) secao += c + "=_\r\n";
  secao += std::string(ChaveColuna(COL_INDICE)) + "=_\r\n";

  std::string saida;
  bool dentro = false, escrita = false;
  size_t i = 0;
  while (i < texto.size()) {
    size_t fim = texto.find('\n', i);
    // A last line without a line feed runs to the end of the text, and i then equals size(), which
    // ends the loop.
    if (fim == std::string::npos) fim = texto.size() - 1;
    const std::string linha = texto.substr(i, fim - i + 1);
    i = fim + 1;
    std::string nome;
    if (EhSecao(linha, &nome)) {
      // Any header line ends the skipping of the old section. Only the first [TELA] is replaced; a
      // later one is copied as it stands.
      dentro = nome == "TELA" && !escrita;
      if (dentro) {
        saida += secao;
        escrita = true;
        continue;
      }
    }
    if (!dentro) saida += linha;
  }
  if (!escrita) {
    // Without this the header would be glued to an unfinished last line.
    if (!saida.empty() && saida.back() != '\n') saida += "\r\n";
    saida += secao;
  }
  return saida;
}

bool GravaColunasTela(const std::string& arquivo, const std::vector<std::string>& chaves) {
  return ReescreveArquivo(arquivo, 1 << 20, [&](bool, std::string& texto) {
    texto = TextoComTela(texto, chaves);
    return Edicao::Grava;
  });
}
