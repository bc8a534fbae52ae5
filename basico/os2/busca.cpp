/*
 * Finds directory entries by a wildcard pattern without regard to case and hands them out one at a
 * time. The first call reads the directory in full, sorts the matches and stores them under a new
 * handle; later calls only advance an index in that list, so files created or deleted meanwhile do
 * not change a running search. The stored searches are shared between threads behind one mutex,
 * which is not held while the directory is read. A list stays in memory until DosFindClose, even
 * after its last match was handed out.
 */
#include "basico/os2/busca.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

#include "basico/os2/caminho.h"

namespace {

unsigned char Minuscula(char c) {
  // The inner cast matters: tolower is undefined for a negative char, which a byte above 127 can
  // be.
  return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
}

// '*' any run of characters, '?' exactly one; letters without case.
bool Casa(std::string_view nome, std::string_view padrao) {
  size_t n = 0, p = 0;
  size_t estrela = std::string_view::npos, retorno = 0;
  while (n < nome.size()) {
    if (p < padrao.size() && padrao[p] == '*') {
      // Remembers the star and lets it match nothing at first; `retorno` is where the name resumes
      // if that guess fails.
      estrela = p++;
      retorno = n;
    } else if (p < padrao.size() &&
               (padrao[p] == '?' || Minuscula(padrao[p]) == Minuscula(nome[n]))) {
      ++p;
      ++n;
    } else if (estrela != std::string_view::npos) {
      // Mismatch: the last star swallows one more character and matching resumes after it. For
      // "abcbd" against "a*bd", the "b" at index 1 fails on "c", the star grows to "bc", and "bd"
      // then fits.
      p = estrela + 1;
      n = ++retorno;
    } else {
      return false;
    }
  }
  while (p < padrao.size() && padrao[p] == '*') ++p;
  // Pattern left over beyond stars means the name is too short: "ab" does not match "ab?".
  return p == padrao.size();
}

// Windows reads a final ".*" as "any extension, or none": "log_0101.*" finds
// "log_0101" too, and "*.*" finds every name.
bool CasaNome(std::string_view nome, std::string_view padrao) {
  if (Casa(nome, padrao)) return true;
  if (padrao.size() >= 2 && padrao.substr(padrao.size() - 2) == ".*" &&
      nome.find('.') == std::string_view::npos)
    return Casa(nome, padrao.substr(0, padrao.size() - 2));
  return false;
}

bool MenorSemCaixa(const RegistroBusca& a, const RegistroBusca& b) {
  const size_t n = std::min(a.nome.size(), b.nome.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Minuscula(a.nome[i]), y = Minuscula(b.nome[i]);
    if (x != y) return x < y;
  }
  if (a.nome.size() != b.nome.size()) return a.nome.size() < b.nome.size();
  // Names equal but for case still need a fixed order; by bytes, "Log" comes before "log".
  return a.nome < b.nome;
}

bool Preenche(const std::string& caminho, RegistroBusca& reg) {
  struct stat st;
  // stat follows links; lstat takes over for a link whose target is gone, so it is still listed.
  // If both fail, as when the file was deleted after readdir saw it, the entry is dropped.
  if (stat(caminho.c_str(), &st) != 0 && lstat(caminho.c_str(), &st) != 0) return false;
  reg.atributos = 0;
  if (S_ISDIR(st.st_mode)) reg.atributos |= ATRIBUTO_DIRETORIO;
  if ((st.st_mode & S_IWUSR) == 0) reg.atributos |= ATRIBUTO_SOMENTE_LEITURA;
  if (reg.atributos == 0) reg.atributos = ATRIBUTO_NORMAL;
  reg.criacao = st.st_ctime;
  reg.ultimoAcesso = st.st_atime;
  reg.ultimaEscrita = st.st_mtime;
  reg.tamanho = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  return true;
}

// Every entry of the pattern's directory whose name matches its last component, sorted.
// A resolved pattern's directory part is a Linux path taken as it stands.
std::vector<RegistroBusca> Procura(std::string_view padrao, bool resolvido) {
  std::vector<RegistroBusca> achados;
  std::string s(padrao);
  if (s.find('\0') != std::string::npos) return achados;
  // In a resolved path a backslash is an ordinary Linux file name character and must stay.
  if (!resolvido) std::replace(s.begin(), s.end(), '\\', '/');
  while (s.size() > 1 && s.back() == '/') s.pop_back();

  std::string dir, ultimo;
  size_t barra = s.rfind('/');
  if (barra != std::string::npos) {
    // The slash stays with the directory: for "/x" this gives "/", where an empty string would
    // mean the current directory.
    dir = s.substr(0, barra + 1);
    ultimo = s.substr(barra + 1);
  } else if (!resolvido && s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') {
    // A drive without a slash, as in "c:x.msg", splits into "c:" and "x.msg".
    dir = s.substr(0, 2);
    ultimo = s.substr(2);
  } else {
    ultimo = s;
  }
  // Nothing to match: the pattern was empty, a bare "/" or only a drive.
  if (ultimo.empty()) return achados;

  std::string base = dir.empty() ? std::string("./") : resolvido ? dir : ResolveCaminho(dir);
  if (base.back() != '/') base += '/';

  DIR* d = opendir(base.c_str());
  if (d == nullptr) return achados;
  while (dirent* e = readdir(d)) {
    std::string_view nome(e->d_name);
    if (nome == "." || nome == ".." || !CasaNome(nome, ultimo)) continue;
    RegistroBusca reg;
    reg.nome = std::string(nome);
    if (Preenche(base + reg.nome, reg)) achados.push_back(std::move(reg));
  }
  closedir(d);
  // readdir promises no order, so the sort is what makes results repeatable.
  std::sort(achados.begin(), achados.end(), MenorSemCaixa);
  return achados;
}

struct Busca {
  std::vector<RegistroBusca> achados;
  // Index of the match that DosFindNext hands out next.
  size_t proximo = 0;
};

std::mutex g_mutexBuscas;
std::map<HDIR, Busca> g_buscas;
HDIR g_ultimoHandle = 0;

// Caller holds g_mutexBuscas. Never 0 ("no search") and never one still in use.
HDIR NovoHandle() {
  do {
    ++g_ultimoHandle;
  } while (g_ultimoHandle == 0 || g_buscas.count(g_ultimoHandle) != 0);
  return g_ultimoHandle;
}

// Registers the matches as a new search and hands out the first.
APIRET ComecaBusca(std::vector<RegistroBusca> achados, HDIR* h, RegistroBusca* reg,
                   ULONG* quantidade) {
  // No handle is registered for an empty result, so there is nothing to close.
  if (achados.empty()) return 1;
  *reg = achados.front();
  std::lock_guard<std::mutex> trava(g_mutexBuscas);
  HDIR novo = NovoHandle();
  // Starts at 1 because match 0 has been handed out. It was copied before this line, which moves
  // the list away.
  g_buscas[novo] = Busca{std::move(achados), 1};
  *h = novo;
  if (quantidade != nullptr) *quantidade = 1;
  return 0;
}

}  // namespace

APIRET DosFindFirst(std::string_view padrao, HDIR* h, ULONG, RegistroBusca* reg, ULONG,
                    ULONG* quantidade, ULONG) {
  if (quantidade != nullptr) *quantidade = 0;
  // Cleared before the checks, so a failed search leaves 0 in the caller's handle.
  if (h != nullptr) *h = 0;
  if (h == nullptr || reg == nullptr) return 1;
  return ComecaBusca(Procura(padrao, false), h, reg, quantidade);
}

APIRET DosFindFirst(const CaminhoResolvido& padrao, HDIR* h, ULONG, RegistroBusca* reg,
                    ULONG, ULONG* quantidade, ULONG) {
  if (quantidade != nullptr) *quantidade = 0;
  if (h != nullptr) *h = 0;
  if (h == nullptr || reg == nullptr) return 1;
  return ComecaBusca(Procura(padrao.linux, true), h, reg, quantidade);
}

APIRET DosFindNext(HDIR h, RegistroBusca* reg, ULONG, ULONG* quantidade) {
  if (quantidade != nullptr) *quantidade = 0;
  if (reg == nullptr) return 1;
  std::lock_guard<std::mutex> trava(g_mutexBuscas);
  auto it = g_buscas.find(h);
  // An unknown handle and an exhausted search give the same answer, 1, and leave `*reg` as it was.
  if (it == g_buscas.end() || it->second.proximo >= it->second.achados.size()) return 1;
  *reg = it->second.achados[it->second.proximo++];
  if (quantidade != nullptr) *quantidade = 1;
  return 0;
}

APIRET DosFindClose(HDIR h) {
  std::lock_guard<std::mutex> trava(g_mutexBuscas);
  // Closing the same handle twice is harmless: the second call finds no entry and returns 1.
  return g_buscas.erase(h) != 0 ? 0 : 1;
}
