#include "basico/monitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"

namespace {
char g_nomePrograma[9] = "";
}

void DefineNomePrograma(const char* nome) {
  std::strncpy(g_nomePrograma, nome, 8);
  g_nomePrograma[8] = '\0';
}

const char* NomePrograma() { return g_nomePrograma; }

void EnviaMsgMonitor(const char* texto) { (void)PublicaMsgMonitor(texto); }

bool PublicaMsgMonitor(const char* texto) {
  unsigned char reg[kTamMensagemMonitor] = {};
  std::memcpy(reg, g_nomePrograma, std::strlen(g_nomePrograma));
  size_t n = std::strlen(texto);
  std::memcpy(reg + 8, texto, n > 256 ? 256 : n);

  // The temporary name is unique per thread; the final name appears only once the
  // whole record is on disk, so the monitor never reads half a message.
  std::string tmp = ResolveNomeProprio("\\zelto\\tmp\\" + std::to_string(ObtemIdThread()));
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const ssize_t w = write(fd, reg, sizeof reg);
  const bool inteiro = w == static_cast<ssize_t>(sizeof reg);
  if (close(fd) != 0 || !inteiro) {
    // A full disk: an empty or cut record must not reach the monitor.
    unlink(tmp.c_str());
    return false;
  }

  std::string dir = tmp.substr(0, tmp.rfind('/') + 1);
  for (int i = 0; i < 100; ++i) {
    char nome[16];
    std::snprintf(nome, sizeof nome, "arq_%04d.msg", i);
    std::string fim = dir + nome;
    if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, fim.c_str(), RENAME_NOREPLACE) == 0)
      return true;
  }
  unlink(tmp.c_str());
  return false;
}
