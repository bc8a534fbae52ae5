/*
 * Turns Windows-style names into Linux paths by splitting them into components and walking these
 * down from a base directory, correcting letter case against what is on disk. The public resolvers
 * differ mainly in how they choose that base; the walk itself is shared. Nothing is cached, so the
 * environment and the directories are consulted again on each resolution. The two validators at
 * the end only inspect characters and never touch the disk.
 */
#include "basico/os2/caminho.h"

#include "basico/texto.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <vector>

std::string RaizZelto() {
  const char* env = std::getenv("ZELTO_ROOT");
  std::string raiz = (env != nullptr && *env != '\0') ? env : "/zelto";
  while (raiz.size() > 1 && raiz.back() == '/') raiz.pop_back();
  return raiz;
}

namespace {

std::string Junta(const std::string& base, const std::string& comp) {
  // An empty base means a relative name; adding '/' here would turn "log" into the rooted "/log".
  if (base.empty()) return comp;
  if (base.back() == '/') return base + comp;
  return base + "/" + comp;
}

// Name of an existing entry of `dir` that equals `comp` without case; the first in
// name order so the answer does not depend on the directory's internal order.
bool ProcuraSemCaixa(const std::string& dir, const std::string& comp, std::string& achado) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    std::string_view nome(e->d_name);
    // Keeps the smallest match in byte order: for "log", with both "Log" and "LOG" present, "LOG"
    // wins.
    if (IguaisSemCaixa(nome, comp) && (!ok || nome < achado)) {
      achado = std::string(nome);
      ok = true;
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

namespace {

// Walks `comps` below `base` with the exact-then-caseless lookup; after the first
// component that does not exist the rest are kept as spelled.
std::string Desce(std::string base, const std::vector<std::string>& comps, size_t primeiro) {
  bool procura = true;
  for (size_t i = primeiro; i < comps.size(); ++i) {
    const std::string& comp = comps[i];
    std::string exato = Junta(base, comp);
    if (procura && comp != "." && comp != "..") {
      struct stat st;
      std::string achado;
      // lstat does not follow links, so a dangling symbolic link still counts as an existing
      // entry.
      if (lstat(exato.c_str(), &st) == 0) {
        base = exato;
      } else if (ProcuraSemCaixa(base, comp, achado)) {
        base = Junta(base, achado);
      } else {
        base = exato;
        // Nothing can exist below a missing component, so the remaining ones are joined without
        // further directory reads.
        procura = false;
      }
    } else {
      base = exato;
    }
  }
  return base;
}

std::vector<std::string> Componentes(std::string_view s) {
  std::vector<std::string> comps;
  for (size_t i = 0; i < s.size();) {
    size_t j = s.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = s.size();
    // An empty run between separators adds nothing: "a//b" gives "a" and "b".
    if (j > i) comps.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
  return comps;
}

}  // namespace

std::string ResolveAbaixo(std::string_view diretorio, std::string_view cauda) {
  std::vector<std::string> comps;
  for (std::string& c : Componentes(cauda))
    if (c != ".") comps.push_back(std::move(c));
  std::string base = diretorio.empty() ? std::string(".") : std::string(diretorio);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return Desce(base, comps, 0);
}

std::string ResolveCaminho(std::string_view nome) {
  std::string s(nome);
  for (char& c : s)
    if (c == '\\') c = '/';
  // Only the two characters go: "C:\pdv" stays rooted as "/pdv", while "C:pdv" becomes the
  // relative "pdv".
  if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':')
    s.erase(0, 2);

  const bool absoluto = !s.empty() && s[0] == '/';
  const bool barraFinal = s.size() > 1 && s.back() == '/';
  std::vector<std::string> comps = Componentes(s);

  std::string base;
  size_t primeiro = 0;
  if (absoluto) {
    std::string raiz = RaizZelto();
    if (!comps.empty() && IguaisSemCaixa(comps[0], "zelto")) {
      base = raiz;
      // The root replaces this component, whatever its own name: with root "/srv/loja",
      // "\ZELTO\log" starts at "/srv/loja" and walks only "log".
      primeiro = 1;
    } else {
      size_t p = raiz.rfind('/');
      // Root "/srv/zelto" gives "/srv"; "/zelto" gives "/".
      base = (p == std::string::npos || p == 0) ? "/" : raiz.substr(0, p);
    }
  }
  base = Desce(std::move(base), comps, primeiro);
  if (base.empty()) base.assign(1, absoluto ? '/' : '.');
  if (barraFinal && base.back() != '/') base += '/';
  return base;
}

std::string ResolveNomeProprio(std::string_view nome) {
  const size_t barra = nome.find_last_of("/\\");
  if (barra == std::string_view::npos) return std::string(nome);
  // The separator stays in the directory part, so "\x.ini" resolves "\" as rooted rather than an
  // empty, relative name.
  std::string dir = ResolveCaminho(nome.substr(0, barra + 1));
  if (dir.back() != '/') dir += '/';
  dir.append(nome.substr(barra + 1));
  return dir;
}

bool ComponenteSeguro(std::string_view c) {
  if (c.empty() || c == "." || c == "..") return false;
  for (char ch : c)
    if (ch == '/' || ch == '\\' || ch == ':' || ch == '\0') return false;
  return true;
}

bool CodigoEmpresaValido(std::string_view codigo, bool aceitaEspeciais) {
  if (codigo.size() != 8) return false;
  // Asterisks would fail the alphanumeric loop below, so this test must come first.
  if (aceitaEspeciais && (codigo == "********" || codigo == "00000000")) return true;
  for (char ch : codigo)
    if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
  return true;
}
