// Programs started by tests: from an argument list (no shell), with the test's
// environment, their output where the test wants it. Only the pid a test started is ever
// signalled; the program also dies with the test process, and is stopped when its object
// goes. Every wait is bounded.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Polls `condicao` every `passoMs` until it holds or `ms` have passed; its last answer.
bool EsperaCondicao(const std::function<bool()>& condicao, long ms, long passoMs = 10);

// Where a started program's output goes.
struct SaidaProcesso {
  SaidaProcesso() = default;
  SaidaProcesso(std::string a) : arquivo(std::move(a)) {}  // stdout and stderr appended
  SaidaProcesso(std::string a, bool stderrTambem, bool acrescentar)
      : arquivo(std::move(a)), comStderr(stderrTambem), acrescenta(acrescentar) {}

  std::string arquivo;     // empty: the test's own stdout and stderr
  bool comStderr = true;   // stderr to the same file
  bool acrescenta = true;  // appended to; false: the file starts empty
};

class ProcessoTeste {
 public:
  static constexpr long kPrazoParadaMs = 20000;  // sanitizer builds end slowly

  // `prazoParadaMs`: how long Para waits after SIGTERM before SIGKILL; 0 sends SIGKILL at
  // once (helpers that have nothing to finish).
  explicit ProcessoTeste(long prazoParadaMs = kPrazoParadaMs) : prazoParadaMs_(prazoParadaMs) {}
  ~ProcessoTeste() { Para(); }
  ProcessoTeste(const ProcessoTeste&) = delete;
  ProcessoTeste& operator=(const ProcessoTeste&) = delete;

  // Starts args[0] with `args` (stopping the one this object ran before). false, with
  // `erro`, when it cannot be started (a program that cannot be run included).
  bool Inicia(const std::vector<std::string>& args, const SaidaProcesso& saida, std::string& erro);

  pid_t pid() const { return pid_; }  // -1 once it has ended and been reaped

  // Still running (an ended process is reaped here and its status kept).
  bool Vivo();
  // Exit status when the process ended within `ms` (128 + the signal when a signal ended
  // it), else -1 and it keeps running.
  int EsperaFim(long ms);
  // Sends `sinal` to the running process; false when it is not running.
  bool Sinal(int sinal);
  // SIGSTOP arrives asynchronously: true once the kernel shows the process stopped.
  bool EsperaParado(long ms);
  // SIGKILL and reaped.
  void Mata();
  // SIGTERM, then SIGKILL when it has not ended within the object's bound.
  void Para();

 private:
  long prazoParadaMs_;
  pid_t pid_ = -1;
  int estado_ = -1;
};

// Runs a program to its end: its exit status (as EsperaFim gives it); -1 when it had not
// ended within `ms` (it is then killed by its pid); -2, with a test failure, when it could
// not be started.
int ExecutaProcesso(const std::vector<std::string>& args, const SaidaProcesso& saida, long ms);
