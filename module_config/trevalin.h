// The communication-configuration library "Trevalin.dll" as its callers bind it: nine C
// exports looked up by name at run time. Texts are CP1252 and NUL-ended; `janela` is the
// caller's window (a QWidget*), or null; numbers are plain ints. Results: 0 when the call
// did what it was asked, non-zero otherwise.
//
// What callers rely on:
//  - ConfigComunicEx shows the library's dialog for the host address and link of network
//    `rede` and the network record of module `modulo`, over `janela`, and writes the
//    answers to `arquivo` itself when the operator confirms; it returns when the
//    operator is done. `opcao` and `versao` are accepted and not consulted.
//  - PegaConfigComunic writes a NUL-ended, readable description of that configuration
//    into `texto`, which holds kTamTextoPegaConfigComunic bytes: never more.
//  - Versao: the library's version in the low 16 bits (102 and above offer the calls).
// The other six exports exist for the callers that bind them; they do nothing and
// return non-zero.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t kTamTextoPegaConfigComunic = 1024;

extern "C" {
int VComunic(void* janela, const char* arquivo, int rede);
int ConfigComunic(void* janela, const char* titulo, const char* arquivo, int rede, int modulo,
                  int opcao);
int ConfigComunicEx(void* janela, const char* titulo, const char* arquivo, int rede,
                    int modulo, int opcao, const char* versao);
int PegaConfigComunic(void* janela, const char* arquivo, int rede, int modulo, char* texto);
uint32_t Versao(void);
int ExcluirConfigComunic(void* janela, const char* arquivo, int rede, int modulo);
int IncluirRegistroIf(void* janela, const char* arquivo, int rede);
int CopiarRegistroIf(void* janela, const char* origem, const char* destino, int redeOrigem,
                     int redeDestino, int moduloOrigem, int moduloDestino, int opcao);
int PegaListaRedeIF(void* janela, const char* arquivo, char* lista);
}
