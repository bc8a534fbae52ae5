// Fakes of the communication library, one shared object "Trevalin.dll" per variant (see
// tests/CMakeLists.txt): an export missing, another version, a text without its NUL.
// ConfigComunicEx of every fake leaves a mark next to the file it was given.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

extern "C" {

#ifndef FALSA_SEM_VERSAO
uint32_t Versao(void) {
#ifdef FALSA_VERSAO
  return FALSA_VERSAO;
#else
  return 0x10000 + 102;  // only the low 16 bits count
#endif
}
#endif

#ifndef FALSA_SEM_PEGA
int PegaConfigComunic(void*, const char*, int, int, char* texto) {
#ifdef FALSA_PEGA_SEM_NUL
  std::memset(texto, 'A', 1024);
#else
  std::strcpy(texto, "texto da falsa");
#endif
  return 0;
}
#endif

int ConfigComunicEx(void*, const char*, const char* arquivo, int rede, int modulo, int opcao,
                    const char* versao) {
  std::ofstream(std::string(arquivo) + ".chamada")
      << rede << " " << modulo << " " << opcao << " " << versao;
  return 0;
}

int VComunic(void*, const char*, int) { return 1; }
int ConfigComunic(void*, const char*, const char*, int, int, int) { return 1; }
int ExcluirConfigComunic(void*, const char*, int, int) { return 1; }
int IncluirRegistroIf(void*, const char*, int) { return 1; }
int CopiarRegistroIf(void*, const char*, const char*, int, int, int, int, int) { return 1; }
int PegaListaRedeIF(void*, const char*, char*) { return 1; }
}
