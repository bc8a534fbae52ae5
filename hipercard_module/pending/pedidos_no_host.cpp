/*
 * Keeps a file of request keys, one line per key. Registra appends a key, Le reads them back as a
 * set, and Reescreve replaces the whole file with a given list. `linhas_` counts the lines
 * appended since the last successful rewrite.
 */
#include "hipercard_module/pending/pedidos_no_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "basico/os2/caminho.h"
#include "basico/os2/fila.h"

namespace {

constexpr size_t kTamEmpresa = 8, kTamMmdd = 4, kTamNsu = 6;
constexpr size_t kTamLinha = kTamEmpresa + kTamMmdd + kTamNsu;

std::string Linha(const ChavePedidoHost& c) {
  return c.empresa + c.mmdd + c.nsu + "\n";
}

// Le cuts a line by position, so the parts must have their exact widths (8+4+6 = 18 characters),
// and a newline in the company would split the line.
bool ChaveValida(const ChavePedidoHost& c) {
  return c.empresa.size() == kTamEmpresa && c.mmdd.size() == kTamMmdd && c.nsu.size() == kTamNsu &&
         c.empresa.find('\n') == std::string::npos;
}

bool EscreveTudo(int fd, const std::string& s) {
  size_t feito = 0;
  while (feito < s.size()) {
    const ssize_t n = write(fd, s.data() + feito, s.size() - feito);
    if (n <= 0) return false;
    feito += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string PedidosNoHost::Caminho() const {
  return ResolveCaminho("\\zelto\\tmp\\PedidosHost." + NumeroBase36(numeroModulo_));
}

bool PedidosNoHost::Registra(const ChavePedidoHost& chave) {
  if (!ChaveValida(chave)) return false;
  const int fd = open(Caminho().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // One write of the whole line: a kill never leaves half of it behind another line.
  const bool ok = EscreveTudo(fd, Linha(chave));
  close(fd);
  if (ok) ++linhas_;
  return ok;
}

// A file that cannot be opened gives an empty set. Repeated keys collapse into one, and a line of
// any length but 18 is skipped.
std::set<ChavePedidoHost> PedidosNoHost::Le() const {
  std::set<ChavePedidoHost> chaves;
  std::ifstream in(Caminho(), std::ios::binary);
  std::string linha;
  while (std::getline(in, linha)) {
    if (linha.size() != kTamLinha) continue;
    chaves.insert({linha.substr(0, kTamEmpresa), linha.substr(kTamEmpresa, kTamMmdd),
                   linha.substr(kTamEmpresa + kTamMmdd, kTamNsu)});
  }
  return chaves;
}

bool PedidosNoHost::Reescreve(const std::vector<ChavePedidoHost>& chaves) {
  const std::string destino = Caminho();
  const std::string aparte = destino + ".tmp";
  std::string texto;
  for (const ChavePedidoHost& c : chaves)
    if (ChaveValida(c)) texto += Linha(c);
  const int fd = open(aparte.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The new content is flushed to disk before the rename puts it in place, so until then the old
  // file stays complete. On failure the temporary file is removed and the count is kept.
  const bool ok = EscreveTudo(fd, texto) && fsync(fd) == 0;
  close(fd);
  if (!ok || std::rename(aparte.c_str(), destino.c_str()) != 0) {
    unlink(aparte.c_str());
    return false;
  }
  linhas_ = 0;
  return true;
}
