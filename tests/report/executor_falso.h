// A stand-in for starting outside programs: records each start (path and arguments) and
// runs what the test gives in its place, or fails to start. A program fed on its input
// (the dot-matrix printer's queue) is recorded with its input and ends with the status
// the test gives, or runs for real through `repassa`.
#pragma once
#include <functional>
#include <string>
#include <string_view>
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
  bool ExecutaComEntrada(const std::string& programa, const std::vector<std::string>& argumentos,
                         std::string_view entrada) override {
    comEntrada.push_back({programa, argumentos, std::string(entrada)});
    if (repassa != nullptr) return repassa->ExecutaComEntrada(programa, argumentos, entrada);
    return inicia && statusSaida == 0;
  }
  struct ChamadaComEntrada {
    std::string programa;
    std::vector<std::string> argumentos;
    std::string entrada;
  };
  std::vector<Chamada> chamadas;
  std::vector<ChamadaComEntrada> comEntrada;
  int statusSaida = 0;                     // of a program fed on its input
  ExecutorProgramas* repassa = nullptr;    // runs programs fed on their input for real
  std::function<void()> aoExecutar;  // what the program would do
  bool inicia = true;
};
