// Outside programs that the operator programs start and wait for (the column-layout
// editor, for instance). A program is named by its path and gets an argument list: no
// command line is ever handed to a shell, so nothing in a file name or a setting can
// change what runs.
#pragma once
#include <string>
#include <vector>

class ExecutorProgramas {
 public:
  virtual ~ExecutorProgramas() = default;
  // Starts `programa` with `argumentos` and waits for it to end, without a time-out.
  // False only when it could not be started or the wait failed; its exit status does not
  // count.
  virtual bool ExecutaEEspera(const std::string& programa,
                              const std::vector<std::string>& argumentos) = 0;
};

// The report and configuration programs' name for it.
inline bool ExecutaPrograma(ExecutorProgramas& executor, const std::string& programa,
                            const std::vector<std::string>& argumentos) {
  return executor.ExecutaEEspera(programa, argumentos);
}
