/*
 * Writes the error line and byte dumps to stdout and reads single keys from stdin. Key reads go
 * through EntradaCrua, which changes the terminal only for its own lifetime, while the
 * g_modoConsole switch decides whether MostraErro shows its text on screen besides sending it to
 * the monitor.
 */
#include "basico/console.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "basico/mascara_cartao.h"
#include "basico/monitor.h"

namespace {

std::atomic<bool> g_modoConsole{false};

// Keys are read one at a time without echo, as a console getch does. On a terminal the
// line discipline is switched off for the read (and Enter gives a carriage return, not a
// line feed); other inputs are read as they are.
class EntradaCrua {
 public:
  EntradaCrua() {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &antes_) == 0) {
      termios crua = antes_;
      crua.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      crua.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
      // One byte minimum and no timer: read blocks until a key arrives.
      crua.c_cc[VMIN] = 1;
      crua.c_cc[VTIME] = 0;
      // Set only when the old settings were read and the new ones applied, so the destructor never
      // restores an unfilled antes_.
      restaura_ = tcsetattr(STDIN_FILENO, TCSANOW, &crua) == 0;
    }
  }
  ~EntradaCrua() {
    if (restaura_) tcsetattr(STDIN_FILENO, TCSANOW, &antes_);
  }
  EntradaCrua(const EntradaCrua&) = delete;
  EntradaCrua& operator=(const EntradaCrua&) = delete;

  int Le() {
    unsigned char c;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, &c, 1);
      // The unsigned byte keeps 0xFF as 255, distinct from the -1 for end of input or error.
      if (n == 1) return c;
      if (n < 0 && errno == EINTR) continue;
      return -1;
    }
  }

 private:
  termios antes_{};
  bool restaura_ = false;
};

void BrancoLinha22() {
  PosicionaCursor(22, 0);
  std::printf("%80s", "");
}

}  // namespace

void DefineModoConsole(bool ligado) { g_modoConsole.store(ligado); }

bool ModoConsole() { return g_modoConsole.load(); }

void MostraErro(const char* texto) {
  if (texto == nullptr) texto = "";
  if (ModoConsole()) {
    BrancoLinha22();
    PosicionaCursor(22, 1);
    std::printf(">> ERRO: %s. Digite Enter.", texto);
    std::fflush(stdout);
  }
  EnviaMsgMonitor(texto);
}

void PosicionaCursor(uint8_t linha, uint8_t coluna) {
  std::printf("\033[%u;%uH", static_cast<unsigned>(linha), static_cast<unsigned>(coluna));
  std::fflush(stdout);
}

void MostraErroConsistencia(const char* texto, uint16_t n, const void* bytes) {
  std::printf("Erro Consistencia: %s\n", texto == nullptr ? "" : texto);
  std::vector<uint8_t> copia;
  if (bytes != nullptr) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Masking works on a copy, leaving the caller's bytes as they were. With null bytes the dump
    // is empty whatever n says.
    copia.assign(p, p + n);
    MascaraCartoesEmClaro(copia);
  }
  for (uint8_t b : copia) std::printf("%02x  ", b);
  std::printf("\n");
  std::fflush(stdout);
}

void AguardaEnter() {
  {
    // One object spans the whole wait, so echo stays off between keys; the inner scope restores
    // the terminal before the bell.
    EntradaCrua entrada;
    for (;;) {
      int c = entrada.Le();
      if (c == 13 || c == '\n' || c < 0) break;
    }
  }
  std::putchar(7);
  std::fflush(stdout);
}

int LeTecla() {
  EntradaCrua entrada;
  return entrada.Le();
}
