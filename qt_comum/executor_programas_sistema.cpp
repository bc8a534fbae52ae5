#include "qt_comum/executor_programas_sistema.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

bool ExecutorProgramasSistema::ExecutaEEspera(const std::string& programa,
                                              const std::vector<std::string>& argumentos) {
  if (programa.empty()) return false;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programa.c_str()));
  for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  int status;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid;
}
