// The client library Fenkal as the report programs use it: loaded by path at run time and
// its four exports bound by name. For the tests of the library and the end-to-end tests of
// the pending maintenance.
#pragma once
#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standins/fenkal/fenkal.h"

class ClienteFenkal {
 public:
  using FnConecta = int32_t (*)(const char*, const char*, uint16_t, uint16_t);
  using FnEnvia = int32_t (*)(uint8_t, uint8_t, uint16_t, const uint8_t*, uint16_t, const char*);
  using FnRecebe = int32_t (*)(uint8_t*, int32_t, uint16_t*, uint16_t*);
  using FnDesconecta = int32_t (*)();

  // Where the build puts it: next to the report program.
  static std::string Caminho() { return std::string(ZELTO_BIN_DIR) + "/report/views/Fenkal.dll"; }

  ClienteFenkal() {
    h_ = dlopen(Caminho().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h_ == nullptr) {
      erro_ = dlerror();
      return;
    }
    conecta_ = reinterpret_cast<FnConecta>(dlsym(h_, "_ConectaZelto"));
    envia_ = reinterpret_cast<FnEnvia>(dlsym(h_, "_EnviaFimTrnZeltoZ"));
    recebe_ = reinterpret_cast<FnRecebe>(dlsym(h_, "_RecebeTrnZelto"));
    desconecta_ = reinterpret_cast<FnDesconecta>(dlsym(h_, "_DisconectaZelto"));
    if (!conecta_ || !envia_ || !recebe_ || !desconecta_) erro_ = "export ausente";
  }
  ~ClienteFenkal() {
    if (desconecta_) desconecta_();
    if (h_) dlclose(h_);
  }
  ClienteFenkal(const ClienteFenkal&) = delete;
  ClienteFenkal& operator=(const ClienteFenkal&) = delete;

  bool Carregada() const { return erro_.empty(); }
  const std::string& erro() const { return erro_; }

  int32_t Conecta(const char* endereco, const char* terminal) {
    return conecta_(endereco, terminal, 768, 1);
  }
  int32_t Envia(uint8_t codigo, uint8_t funcao, uint16_t sequencia, const std::string& chave,
                const char* empresa) {
    return envia_(codigo, funcao, sequencia, reinterpret_cast<const uint8_t*>(chave.data()),
                  static_cast<uint16_t>(chave.size()), empresa);
  }
  // One receive into a buffer of `tamanho` bytes (the program's 11,000); `itens` holds
  // what the result counts.
  int32_t Recebe(std::vector<uint8_t>& itens, uint16_t& status, uint16_t& sequencia,
                 int32_t tamanho = 11000) {
    itens.assign(static_cast<size_t>(tamanho), 0);
    const int32_t r = recebe_(itens.data(), tamanho, &status, &sequencia);
    itens.resize(r > 0 ? static_cast<size_t>(r) : 0);
    return r;
  }
  int32_t Desconecta() { return desconecta_(); }

 private:
  void* h_ = nullptr;
  std::string erro_;
  FnConecta conecta_ = nullptr;
  FnEnvia envia_ = nullptr;
  FnRecebe recebe_ = nullptr;
  FnDesconecta desconecta_ = nullptr;
};
