#include "qt_comum/executor_programas_sistema.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace {

std::vector<char*> Argv(const std::string& programa, const std::vector<std::string>& argumentos) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programa.c_str()));
  for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The child's exit status; -1 when the wait failed or it ended by a signal.
int Espera(pid_t pid) {
  int status;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes all of `dados` on `fd`. A program that closes its input early makes the write
// fail with EPIPE: SIGPIPE is held back meanwhile, in this thread only, so that it does
// not end the operator's program, and one raised here is taken before the mask returns.
bool EscreveTudo(int fd, std::string_view dados) {
  sigset_t pipe, anterior;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &anterior);
  sigset_t pendentes;
  sigpending(&pendentes);
  const bool jaPendente = sigismember(&pendentes, SIGPIPE) == 1;
  bool ok = true;
  while (!dados.empty()) {
    const ssize_t n = ::write(fd, dados.data(), dados.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    dados.remove_prefix(static_cast<size_t>(n));
  }
  if (!ok && !jaPendente) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
  return ok;
}

}  // namespace

std::string ExecutorProgramasSistema::Localiza(const std::string& programa) const {
  if (programa.empty() || programa.find('/') != std::string::npos) return programa;
  std::string busca;
  if (caminhoBusca_) {
    busca = *caminhoBusca_;
  } else if (const char* p = std::getenv("PATH")) {
    busca = p;
  }
  // An empty entry is the working directory, as for the shell.
  size_t inicio = 0;
  while (true) {
    const size_t fim = busca.find(':', inicio);
    std::string dir = busca.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    if (dir.empty()) dir = ".";
    const std::string candidato = dir + "/" + programa;
    struct stat st;
    if (::stat(candidato.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidato.c_str(), X_OK) == 0)
      return candidato;
    if (fim == std::string::npos) return "";
    inicio = fim + 1;
  }
}

bool ExecutorProgramasSistema::ExecutaEEspera(const std::string& programa,
                                              const std::vector<std::string>& argumentos) {
  if (programa.empty()) return false;
  std::vector<char*> argv = Argv(programa, argumentos);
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

bool ExecutorProgramasSistema::ExecutaComEntrada(const std::string& programa,
                                                 const std::vector<std::string>& argumentos,
                                                 std::string_view entrada) {
  const std::string arquivo = Localiza(programa);
  if (arquivo.empty()) return false;
  int tubo[2];
  // Close-on-exec: the child keeps only its standard input, so the end of our text is
  // the end of its input.
  if (::pipe2(tubo, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, tubo[0], STDIN_FILENO);
  std::vector<char*> argv = Argv(programa, argumentos);
  pid_t pid;
  const int erro = posix_spawn(&pid, arquivo.c_str(), &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(tubo[0]);
  if (erro != 0) {
    ::close(tubo[1]);
    return false;
  }
  const bool escrito = EscreveTudo(tubo[1], entrada);
  const bool fechado = ::close(tubo[1]) == 0;
  return Espera(pid) == 0 && escrito && fechado;
}
