// Access-key files as the store's key writer leaves them ("AcessoDadosCartao*.cha",
// section "ChaveAcessoDadosCartao"), for the tests of the terminal manager's card-data key.
#pragma once
#include <string>

#include "tests/comum/raiz_util.h"

// Writes `relativo` (below the product root, e.g. "config/AcessoDadosCartaoLoja.cha") with
// "Chave" = `chave` and "ChaveCriptografia" = `bloco` (a key absent when its text is null).
inline void EscreveArquivoChaveAcesso(const RaizTemporaria& raiz, const std::string& relativo,
                                      const char* chave, const char* bloco) {
  std::string s = "[ChaveAcessoDadosCartao]\r\n";
  if (chave != nullptr) s += std::string("Chave=") + chave + "\r\n";
  if (bloco != nullptr) s += std::string("ChaveCriptografia=") + bloco + "\r\n";
  raiz.Escreve(relativo, s);
}
