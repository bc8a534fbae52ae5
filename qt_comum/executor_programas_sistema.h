// Programs started by the system's spawn call: the path and every argument reach the
// program as the exact bytes given (file names in CP1252 included), which a QString
// round trip would not keep.
#pragma once
#include <optional>

#include "qt_comum/executor_programas.h"

class ExecutorProgramasSistema : public ExecutorProgramas {
 public:
  // `caminhoBusca`: the directories (":"-separated) where ExecutaComEntrada looks for a
  // program named without "/"; the environment's PATH when not given.
  explicit ExecutorProgramasSistema(std::optional<std::string> caminhoBusca = std::nullopt)
      : caminhoBusca_(std::move(caminhoBusca)) {}

  bool ExecutaEEspera(const std::string& programa,
                      const std::vector<std::string>& argumentos) override;
  bool ExecutaComEntrada(const std::string& programa, const std::vector<std::string>& argumentos,
                         std::string_view entrada) override;

 private:
  // The file `programa` names: itself when it holds a "/", else the first executable
  // file of that name in the search path ("" when there is none).
  std::string Localiza(const std::string& programa) const;

  std::optional<std::string> caminhoBusca_;
};
