/*
 * Keeps settings as text under one profile section and turns them into numbers or strings on the
 * way out. Reads go through Le and writes through Grava, which open and close the profile
 * themselves, so nothing stays open between calls. CodigoNaLista touches no profile and works on
 * the texts it is given.
 */
#include "basico/ajustes_zelto.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "basico/os2/perfil.h"

namespace {

constexpr const char* kArquivo = "/zelto/config/zelto.ini";
constexpr const char* kSecao = "ZELTO";

// One key through the slot: its value, or nothing when absent or empty.
std::optional<std::string> Le(const char* chave, size_t maximo) {
  std::string buffer(maximo + 1, '\0');
  const HINI h = PrfOpenProfile(0, kArquivo);
  const ULONG n = PrfQueryProfileString(h, kSecao, chave, "", buffer.data(),
                                        static_cast<ULONG>(buffer.size()));
  PrfCloseProfile(h);
  // The count includes the closing NUL, so 1 means an empty text; a stored 60 gives 3 and is cut
  // to two characters.
  if (n <= 1) return std::nullopt;
  buffer.resize(n - 1);
  return buffer;
}

int Grava(const char* chave, const std::string& valor) {
  const HINI h = PrfOpenProfile(0, kArquivo);
  const ULONG ok = PrfWriteProfileString(h, kSecao, chave, valor.c_str());
  PrfCloseProfile(h);
  return ok != 0 ? 1 : 0;
}

// Wide enough for any number and for what the screen coordinates ever hold.
constexpr size_t kMaxNumero = 32;

int LeNumero(const char* chave, long& valor) {
  auto v = Le(chave, kMaxNumero);
  if (!v) return 0;
  valor = std::strtol(v->c_str(), nullptr, 10);
  return 1;
}

int LeTexto(const char* chave, size_t maximo, std::string& texto) {
  auto v = Le(chave, maximo);
  if (!v) return 0;
  texto = *v;
  return 1;
}

}  // namespace

int LeUltimaData(long& data) { return LeNumero("ULTIMADATA", data); }

int GravaUltimaData(long data) { return Grava("ULTIMADATA", std::to_string(data)); }

int LeCoordenadas(long& x, long& y) {
  // Defaults go in first because LeNumero leaves its target alone when a key is absent: with just
  // ABSCISSA at 100 the caller gets 100 and 25, and result 0.
  x = kAbscissaPadrao;
  y = kOrdenadaPadrao;
  const int temX = LeNumero("ABSCISSA", x);
  const int temY = LeNumero("ORDENADA", y);
  return temX && temY ? 1 : 0;
}

int GravaCoordenadas(long x, long y) {
  const int okX = Grava("ABSCISSA", std::to_string(x));
  const int okY = Grava("ORDENADA", std::to_string(y));
  return okX && okY ? 1 : 0;
}

int LeTabLog(std::string& texto) { return LeTexto("TAB_LOG", kMaxTabLog, texto); }
int GravaTabLog(const std::string& texto) { return Grava("TAB_LOG", texto); }
int LeTabAudit(std::string& texto) { return LeTexto("TAB_AUDIT", kMaxTabAudit, texto); }
int GravaTabAudit(const std::string& texto) { return Grava("TAB_AUDIT", texto); }

int CodigoNaLista(const char* codigo, const char* lista) {
  if (codigo == nullptr || lista == nullptr || std::strlen(codigo) < 6) return 0;
  const size_t n = std::strlen(lista);
  // Steps of six keep the comparison on slice borders: in ABCDEFGHIJKL, CDEFGH is not found. A
  // tail shorter than six is ignored.
  for (size_t i = 0; i + 6 <= n; i += 6)
    if (std::memcmp(lista + i, codigo, 6) == 0) return 1;
  return 0;
}
