// Our transaction pre-processing library: a message that holds "RECUSA" is refused with
// the text "Recusada pelo plugin"; anything else passes. Built three ways: without the
// challenge entry, answering it right (the MD5 of the challenge), answering it wrong.
#include <cstring>
#include <string>

#include "basico/cripto.h"
#include "standins/plugins/diario_plugin.h"

using plugin_teste::Anota;
using plugin_teste::Hexa;

extern "C" int VerificaTransacao(uint8_t* msg, int tam, char* texto) {
  const size_t n = tam > 0 ? static_cast<size_t>(tam) : 0;
  Anota("preprocessamento", "VerificaTransacao tam=" + std::to_string(tam) + " msg=" + Hexa(msg, n));
  const std::string s(reinterpret_cast<const char*>(msg), n);
  if (s.find("RECUSA") == std::string::npos) return 1;
  std::strcpy(texto, "Recusada pelo plugin");
  return 0;
}

#if defined(DESAFIO_CERTO) || defined(DESAFIO_ERRADO)
extern "C" void InicializaPreProcessaTransacao_0x100(uint8_t resposta[16], const uint8_t desafio[64], int tam) {
  Anota("preprocessamento", "Desafio tam=" + std::to_string(tam));
#ifdef DESAFIO_CERTO
  ContextoMd5 c;
  MD5Init(&c);
  MD5Update(&c, desafio, 64);
  MD5Final(resposta, &c);
#else
  (void)desafio;
  std::memset(resposta, 0x11, 16);
#endif
}
#endif
