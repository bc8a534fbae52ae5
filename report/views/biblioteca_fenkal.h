// The client library Fenkal ("Fenkal.dll") as the report program calls it: its four calls,
// with the library's own argument types. The library lies outside the program; production
// binds the real object at run time (biblioteca_fenkal_dll.h), tests script a fake.
//
// What the program relies on (the library's contract, standins/fenkal/fenkal.h):
//  - Conecta: 0 = link open; anything else = no link. Bounded by the library.
//  - Envia: 0 or above = sent; below 0 = not sent (the library closes the link). Bounded.
//  - Recebe never waits: 0 = nothing whole yet, or the terminal manager's acknowledgement
//    (a header without items: *status is then its class, 134 or 135, and *sequencia is
//    advanced; a caller that must tell the two apart sets *status to 0 first); above 0 =
//    the length of the reply items now in `buffer`, with *status and *sequencia filled;
//    below 0 = an error (the link is closed).
//  - Desconecta closes the link, if any; its result is not looked at.
#pragma once
#include <cstdint>

class BibliotecaFenkal {
 public:
  virtual ~BibliotecaFenkal() = default;
  virtual int32_t Conecta(const char* endereco, const char* terminal, uint16_t versao,
                          uint16_t opcao) = 0;
  virtual int32_t Envia(uint8_t codigo, uint8_t funcao, uint16_t sequencia, const uint8_t* chave,
                        uint16_t tamChave, const char* empresa) = 0;
  virtual int32_t Recebe(uint8_t* buffer, int32_t tamanho, uint16_t* status,
                         uint16_t* sequencia) = 0;
  virtual int32_t Desconecta() = 0;
};
