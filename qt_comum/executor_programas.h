// Outside programs that the operator programs start and wait for (the column-layout
// editor, for instance). A program is named by its path and gets an argument list: no
// command line is ever handed to a shell, so nothing in a file name or a setting can
// change what runs.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class ExecutorProgramas {
 public:
  virtual ~ExecutorProgramas() = default;
  // Starts `programa` with `argumentos` and waits for it to end, without a time-out.
  // False only when it could not be started or the wait failed; its exit status does not
  // count.
  virtual bool ExecutaEEspera(const std::string& programa,
                              const std::vector<std::string>& argumentos) = 0;
  // Starts `programa` (a name without "/" is looked for in the search path, as a shell
  // would) with `argumentos`, writes `entrada` on its standard input, closes it and waits
  // for the program to end. True only when every byte was taken and the program ended
  // with exit status 0: a sink that refused the text must not pass for one that took it.
  virtual bool ExecutaComEntrada(const std::string& programa, const std::vector<std::string>& argumentos,
                                 std::string_view entrada) = 0;
};

// The report and configuration programs' name for it.
inline bool ExecutaPrograma(ExecutorProgramas& executor, const std::string& programa,
                            const std::vector<std::string>& argumentos) {
  return executor.ExecutaEEspera(programa, argumentos);
}
