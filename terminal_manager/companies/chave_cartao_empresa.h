// The store's access-key file and the company's card-data key. A key writer outside the
// system drops "AcessoDadosCartao*.cha" in the company's directory or, for every company
// without one, in the configuration directory; section "ChaveAcessoDadosCartao" holds
// "Chave" (a text handed to the terminals as is) and "ChaveCriptografia" (the key block,
// basico/chave_cartao.h). The key is installed masked in the company's open-company
// entry, so each later message of the company deciphers without reading the file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "basico/os2/os2.h"
#include "terminal_manager/companies/empresas_abertas.h"

namespace lanvek {

// The company's card-data key state (156 bytes): loaded flag (u32 little-endian, 1 once a
// key was installed), masked key (24), last-block area (128; only the 16 identification
// bytes of the block in force are kept there).
using EstadoChaveCartao = std::array<uint8_t, kTamChaveCartaoEmpresa>;
constexpr size_t kPosCarregadaChaveCartao = 0;
constexpr size_t kPosMascaradaChaveCartao = 4;
constexpr size_t kPosAreaChaveCartao = 28;
constexpr size_t kTamAreaChaveCartao = 128;

inline bool ChaveCartaoCarregada(const EstadoChaveCartao& e) { return e[kPosCarregadaChaveCartao] == 1; }

// The two texts of an access-key file; both are wiped when the object goes.
struct TextosChaveCartao {
  std::string chave;              // "Chave"
  std::string chaveCriptografia;  // "ChaveCriptografia", only when its key was installed
  TextosChaveCartao() = default;
  TextosChaveCartao(const TextosChaveCartao&) = delete;
  TextosChaveCartao& operator=(const TextosChaveCartao&) = delete;
  ~TextosChaveCartao();
};

// `LeArquivoChaveCartao`: finds the access-key file of `empresa` (its own directory
// first; a code that is not a valid company code never names a directory), reads both
// texts and, when the block loads, installs the key in the company's entry (under the
// open-company mutex `mtxEmpresas`) and copies the state to `estado` (may be null).
// 1 when a non-empty "Chave" was found, else 0 (an empty "Chave" means the file is
// ignored). A block that does not load leaves the state as it was; the monitor hears
// "Chave indefinida no .cha" at the second failure and then at every 101st.
int LeArquivoChaveCartao(TabEmpresasAbertas& tab, HMTX mtxEmpresas, std::string_view empresa,
                         TextosChaveCartao& textos, EstadoChaveCartao* estado);

}  // namespace lanvek
