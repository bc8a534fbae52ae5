// The [TELA] section of DALBRO.INI as Pelmor edits it: which listing columns show, in
// what order. Every other line of the file stays as it is.
#pragma once
#include <string>
#include <vector>

// The keys shown now (file order), then the other known keys, not shown.
struct ColunasTela {
  std::vector<std::string> mostradas;
  std::vector<std::string> ocultas;
};
ColunasTela LeColunasTela(const std::string& arquivo);

// The file's text with its [TELA] section replaced by `chaves` ("KEY=_" lines, CR LF),
// the index column always last. A file without the section gets it at its end.
std::string TextoComTela(const std::string& texto, const std::vector<std::string>& chaves);

// Writes the section into `arquivo` (replaced whole on disk). False when it cannot.
bool GravaColunasTela(const std::string& arquivo, const std::vector<std::string>& chaves);
