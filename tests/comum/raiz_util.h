// A fresh product root for one test: <tmp>/zelto with bin, config, tmp, log and audit,
// exported as ZELTO_ROOT while the object lives, removed afterwards.
#pragma once
#include <string>

class RaizTemporaria {
 public:
  RaizTemporaria();
  ~RaizTemporaria();
  RaizTemporaria(const RaizTemporaria&) = delete;
  RaizTemporaria& operator=(const RaizTemporaria&) = delete;

  const std::string& raiz() const { return raiz_; }  // the product root
  const std::string& base() const { return base_; }  // its parent: the "drive"
  void Escreve(const std::string& relativo, const std::string& conteudo) const;
  std::string Le(const std::string& relativo) const;

 private:
  std::string base_, raiz_, raizAnterior_;
  bool temAnterior_ = false;
};
