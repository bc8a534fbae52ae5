/*
 * Starts programs with fork and execv and follows each one through pid_ and estado_. Inicia sets
 * pid_ once exec has succeeded; Vivo reaps without blocking, keeps the decoded status and clears
 * pid_. EsperaFim, Sinal, Mata and Para ask Vivo first, so a pid already reaped is not signalled.
 */
#include "tests/comum/processo_util.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

bool EsperaCondicao(const std::function<bool()>& condicao, long ms, long passoMs) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < fim) {
    if (condicao()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(passoMs));
  }
  // Asked once more after the deadline: a condition that came true during the last sleep still
  // counts, and `ms` of 0 still gets one answer.
  return condicao();
}

namespace {

// Follows the shell's convention: exit(3) gives 3, death by SIGKILL (9) gives 137.
int Codigo(int estado) {
  if (WIFEXITED(estado)) return WEXITSTATUS(estado);
  if (WIFSIGNALED(estado)) return 128 + WTERMSIG(estado);
  return 255;
}

}  // namespace

bool ProcessoTeste::Inicia(const std::vector<std::string>& args, const SaidaProcesso& saida,
                           std::string& erro) {
  // Comes before the checks, so the earlier program is stopped even when this start fails.
  Para();
  if (args.empty()) {
    erro = "nenhum programa";
    return false;
  }
  // Everything the child needs is made before the fork: between fork and exec only
  // async-signal-safe calls (the test process has threads).
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the list by this null; the other pointers borrow from `args`.
  argv.push_back(nullptr);
  int fdSaida = -1;
  if (!saida.arquivo.empty()) {
    const int modo = O_WRONLY | O_CREAT | O_CLOEXEC | (saida.acrescenta ? O_APPEND : O_TRUNC);
    fdSaida = open(saida.arquivo.c_str(), modo, 0600);
    if (fdSaida < 0) {
      erro = saida.arquivo + ": " + std::strerror(errno);
      return false;
    }
  }
  // A failed exec writes its errno here; a successful one closes the pipe.
  int aviso[2];
  if (pipe2(aviso, O_CLOEXEC) != 0) {
    erro = std::string("pipe2: ") + std::strerror(errno);
    if (fdSaida >= 0) close(fdSaida);
    return false;
  }
  const pid_t pai = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != pai) _exit(127);  // the test ended before the line above
    if (fdSaida >= 0) {
      // The copies made by dup2 lack close-on-exec, so they survive the exec while fdSaida itself
      // does not.
      dup2(fdSaida, 1);
      if (saida.comStderr) dup2(fdSaida, 2);
    }
    execv(argv[0], argv.data());
    const int e = errno;
    (void)!write(aviso[1], &e, sizeof e);
    _exit(127);
  }
  // Saved now, since the closes below may change errno.
  const int erroFork = errno;
  // Must precede the read: while this write end is open here, a successful exec would never show
  // as end of file.
  close(aviso[1]);
  if (fdSaida >= 0) close(fdSaida);
  if (pid < 0) {
    close(aviso[0]);
    erro = std::string("fork: ") + std::strerror(erroFork);
    return false;
  }
  int e = 0;
  ssize_t n;
  do n = read(aviso[0], &e, sizeof e);
  while (n < 0 && errno == EINTR);
  close(aviso[0]);
  // A whole int means exec failed: the child is reaped here and pid_ stays -1. End of file gives n
  // == 0, a start.
  if (n == static_cast<ssize_t>(sizeof e)) {
    waitpid(pid, nullptr, 0);
    erro = args[0] + ": " + std::strerror(e);
    return false;
  }
  pid_ = pid;
  estado_ = -1;
  return true;
}

bool ProcessoTeste::Vivo() {
  if (pid_ <= 0) return false;
  int estado = 0;
  const pid_t r = waitpid(pid_, &estado, WNOHANG);
  if (r == 0) return true;
  // A waitpid error counts as ended, with status 255.
  estado_ = r == pid_ ? Codigo(estado) : 255;
  pid_ = -1;
  return false;
}

int ProcessoTeste::EsperaFim(long ms) {
  EsperaCondicao([this] { return !Vivo(); }, ms);
  // pid_ still set means the time ran out; Vivo clears it at the end.
  return pid_ > 0 ? -1 : estado_;
}

bool ProcessoTeste::Sinal(int sinal) { return Vivo() && kill(pid_, sinal) == 0; }

bool ProcessoTeste::EsperaParado(long ms) {
  if (pid_ <= 0) return false;
  const std::string stat = "/proc/" + std::to_string(pid_) + "/stat";
  return EsperaCondicao(
      [&] {
        std::ifstream f(stat);
        std::string linha;
        std::getline(f, linha);
        // The state follows the command name, which is in parentheses and may hold any.
        const size_t p = linha.rfind(')');
        // For "12 (a) b) T 1" the last parenthesis precedes " T", so the state is at p + 2. An
        // unreadable file leaves the line empty and polling goes on.
        return p != std::string::npos && p + 2 < linha.size() && linha[p + 2] == 'T';
      },
      ms, 2);
}

void ProcessoTeste::Mata() {
  if (!Vivo()) return;
  kill(pid_, SIGKILL);
  int estado = 0;
  if (waitpid(pid_, &estado, 0) == pid_) estado_ = Codigo(estado);
  pid_ = -1;
}

void ProcessoTeste::Para() {
  if (!Vivo()) return;
  if (prazoParadaMs_ > 0) {
    kill(pid_, SIGTERM);
    // Codigo gives no negative value, so >= 0 means it ended.
    if (EsperaFim(prazoParadaMs_) >= 0) return;
  }
  Mata();
}

int ExecutaProcesso(const std::vector<std::string>& args, const SaidaProcesso& saida, long ms) {
  // Bound 0: on a timeout the destructor goes straight to SIGKILL.
  ProcessoTeste p(0);
  std::string erro;
  if (!p.Inicia(args, saida, erro)) {
    ADD_FAILURE() << erro;
    return -2;
  }
  return p.EsperaFim(ms);
}
