// The process entry of every program built on the library.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "basico/os2/processo.h"

int main(int argc, char** argv) {
  // A socket must never become descriptor 0, which the services treat as "no socket".
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      int nulo = open("/dev/null", O_RDWR);
      if (nulo >= 0 && nulo != fd) {
        dup2(nulo, fd);
        close(nulo);
      }
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN);
  // Logs, audit, queues and scratch files can hold card data or keys.
  umask(077);
  return ModuleMain(argc, argv);
}
