// Programs started by the system's spawn call: the path and every argument reach the
// program as the exact bytes given (file names in CP1252 included), which a QString
// round trip would not keep.
#pragma once
#include "qt_comum/executor_programas.h"

class ExecutorProgramasSistema : public ExecutorProgramas {
 public:
  bool ExecutaEEspera(const std::string& programa,
                      const std::vector<std::string>& argumentos) override;
};
