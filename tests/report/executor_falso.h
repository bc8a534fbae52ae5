// A stand-in for starting outside programs: records each start (path and arguments) and
// runs what the test gives in its place, or fails to start.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "qt_comum/executor_programas.h"

class ExecutorFalso : public ExecutorProgramas {
 public:
  bool ExecutaEEspera(const std::string& programa, const std::vector<std::string>& argumentos) override {
    chamadas.push_back({programa, argumentos});
    if (aoExecutar) aoExecutar();
    return inicia;
  }
  struct Chamada {
    std::string programa;
    std::vector<std::string> argumentos;
  };
  std::vector<Chamada> chamadas;
  std::function<void()> aoExecutar;  // what the program would do
  bool inicia = true;
};
