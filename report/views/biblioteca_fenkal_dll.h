// The real client library: "Fenkal.dll" loaded from the program's own directory by
// absolute path (never the working directory or a search path) at the first connection,
// its four exports bound by name. Without the file, or with any export missing, every
// connection fails and nothing of the library is called: the maintenance then says it
// could not connect.
#pragma once
#include <string>

#include "report/views/biblioteca_fenkal.h"

inline constexpr char kArquivoFenkal[] = "Fenkal.dll";

class BibliotecaFenkalDll : public BibliotecaFenkal {
 public:
  // `diretorioPrograma`: absolute directory where Fenkal.dll lies (next to the program).
  explicit BibliotecaFenkalDll(std::string diretorioPrograma);
  ~BibliotecaFenkalDll() override;
  BibliotecaFenkalDll(const BibliotecaFenkalDll&) = delete;
  BibliotecaFenkalDll& operator=(const BibliotecaFenkalDll&) = delete;

  // Loads the library when it is not loaded yet; true when all four exports are bound.
  bool Carrega();

  int32_t Conecta(const char* endereco, const char* terminal, uint16_t versao,
                  uint16_t opcao) override;
  int32_t Envia(uint8_t codigo, uint8_t funcao, uint16_t sequencia, const uint8_t* chave,
                uint16_t tamChave, const char* empresa) override;
  int32_t Recebe(uint8_t* buffer, int32_t tamanho, uint16_t* status,
                 uint16_t* sequencia) override;
  int32_t Desconecta() override;

 private:
  using FnConecta = int32_t (*)(const char*, const char*, uint16_t, uint16_t);
  using FnEnvia = int32_t (*)(uint8_t, uint8_t, uint16_t, const uint8_t*, uint16_t, const char*);
  using FnRecebe = int32_t (*)(uint8_t*, int32_t, uint16_t*, uint16_t*);
  using FnDesconecta = int32_t (*)();

  void Descarrega();

  std::string diretorio_;
  void* handle_ = nullptr;
  FnConecta conecta_ = nullptr;
  FnEnvia envia_ = nullptr;
  FnRecebe recebe_ = nullptr;
  FnDesconecta desconecta_ = nullptr;
};
