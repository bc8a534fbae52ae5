// An environment variable set (or, with null, removed) for one scope, and put back as it
// was when the object goes.
#pragma once
#include <cstdlib>
#include <string>

class VariavelAmbiente {
 public:
  VariavelAmbiente(const char* nome, const char* valor) : nome_(nome) {
    if (const char* antes = std::getenv(nome)) {
      tinha_ = true;
      antes_ = antes;
    }
    if (valor != nullptr)
      setenv(nome, valor, 1);
    else
      unsetenv(nome);
  }
  ~VariavelAmbiente() {
    if (tinha_)
      setenv(nome_, antes_.c_str(), 1);
    else
      unsetenv(nome_);
  }
  VariavelAmbiente(const VariavelAmbiente&) = delete;
  VariavelAmbiente& operator=(const VariavelAmbiente&) = delete;

 private:
  const char* nome_;
  bool tinha_ = false;
  std::string antes_;
};
