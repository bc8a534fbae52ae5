// A product root for the configuration program's tests: ZELTO_ROOT set while it lives,
// a communication file like the demo's, company files with their passwords stored
// scrambled (the file format's constants), and the installation mode.
#pragma once
#include <cstdint>
#include <string>

#include "tests/comum/raiz_util.h"

class InstalacaoTesken {
 public:
  // `modo`: [Config] TipoConfZelto of ZELTOCFG.INI; null writes no ZELTOCFG.INI.
  explicit InstalacaoTesken(const char* modo = nullptr);

  std::string DirConfig() const { return raiz.raiz() + "/config"; }
  // <codigo>.cnf of 688 bytes holding `senha` (8 bytes at most, NUL-padded) scrambled.
  void Empresa(const std::string& codigo, const std::string& senha) const;
  // The same with the 8 bytes of the clear field given as they are (NULs included).
  void EmpresaCampo(const std::string& codigo, const std::string& campo8) const;
  void Escreve(const std::string& relativo, const std::string& conteudo) const {
    raiz.Escreve(relativo, conteudo);
  }
  std::string Le(const std::string& relativo) const { return raiz.Le(relativo); }
  bool Existe(const std::string& relativo) const;

  RaizTemporaria raiz;
};

// Where the real library was built (next to tesken) and where the tests' fakes lie.
std::string DirTrevalinReal();
std::string DirTrevalinFalsa(const std::string& variante);
