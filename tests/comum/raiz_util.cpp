/*
 * Builds a throwaway tree under /tmp and points ZELTO_ROOT at it; the destructor restores the
 * variable, then deletes the tree. The environment is process-wide, so overlapping objects must
 * end in reverse order.
 */
#include "tests/comum/raiz_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

RaizTemporaria::RaizTemporaria() {
  char modelo[] = "/tmp/zelto_teste_XXXXXX";
  // Rewrites the X's in place, hence the writable array.
  char* d = mkdtemp(modelo);
  if (d == nullptr) std::abort();
  base_ = d;
  raiz_ = base_ + "/zelto";
  for (const char* sub : {"", "/bin", "/config", "/config/empresas", "/tmp", "/log", "/audit"})
    fs::create_directories(raiz_ + sub);
  const char* antiga = std::getenv("ZELTO_ROOT");
  if (antiga != nullptr) raizAnterior_ = antiga;
  // Tells a variable set to empty from one not set.
  temAnterior_ = antiga != nullptr;
  setenv("ZELTO_ROOT", raiz_.c_str(), 1);
}

RaizTemporaria::~RaizTemporaria() {
  if (temAnterior_)
    setenv("ZELTO_ROOT", raizAnterior_.c_str(), 1);
  else
    unsetenv("ZELTO_ROOT");
  std::error_code ec;
  // The error_code form reports failure without throwing from the destructor.
  fs::remove_all(base_, ec);
}

void RaizTemporaria::Escreve(const std::string& relativo, const std::string& conteudo) const {
  fs::path p = fs::path(raiz_) / relativo;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << conteudo;
}

std::string RaizTemporaria::Le(const std::string& relativo) const {
  // A file that cannot be opened reads as empty.
  std::ifstream f(fs::path(raiz_) / relativo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
