// The company whose blocks are "current" for the unit of work in hand: its `ConfEmpresa`
// (688 bytes as read from "\zelto\config\<company>.cnf") and its 39-byte parameter block
// (HIPERCARD.INI values). The establishment table makes a company current before anything
// of that company is built for the host (a request, its sign-on, an undo, a confirmation);
// the host message builder reads the establishment code, the currency, the service-fee
// limit and the option word from here and nowhere else.
//
// Whoever makes a company current copies its blocks in with Define; the copies live until
// the next Define or Limpa, so a block the table frees later is never read through here.
// A builder that needs a company that is not the current one refuses the message
// (mensagens_host.h), so one company's settings never go out in another's message.
//
// Read and written only under the module mutex.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr size_t kTamConfEmpresa = 688;
inline constexpr size_t kTamParametrosEmpresa = 39;

// Offsets of the parameter block (little-endian integers).
inline constexpr size_t kParamCodigoMoeda = 0;        // u8, 1 = dollar
inline constexpr size_t kParamNumeroParcelas = 1;     // u8
inline constexpr size_t kParamTaxaServico = 2;        // u16, fee limit in 1/10000 of the amount
inline constexpr size_t kParamEstabelecimento = 10;   // 15 characters, then a NUL at 25
inline constexpr size_t kTamEstabelecimento = 15;
// Offsets of ConfEmpresa read by the builder.
inline constexpr size_t kConfTimeout = 16;            // u16, seconds
inline constexpr size_t kConfPalavraOpcoes = 18;      // 8 hexadecimal characters
inline constexpr size_t kTamPalavraOpcoes = 8;

struct EmpresaCorrente {
  std::string empresa;  // the 8-character company code; empty while no company is current
  std::array<uint8_t, kTamConfEmpresa> conf{};
  std::array<uint8_t, kTamParametrosEmpresa> parametros{};

  bool Definida() const { return !empresa.empty(); }

  // Copies the company's blocks (at most their sizes; shorter blocks leave zeros).
  void Define(std::string_view codigo, std::span<const uint8_t> confEmpresa,
              std::span<const uint8_t> parametrosEmpresa) {
    empresa.assign(codigo.substr(0, 8));
    conf.fill(0);
    parametros.fill(0);
    std::copy_n(confEmpresa.begin(), std::min(confEmpresa.size(), conf.size()), conf.begin());
    std::copy_n(parametrosEmpresa.begin(), std::min(parametrosEmpresa.size(), parametros.size()),
                parametros.begin());
  }
  void Limpa() {
    empresa.clear();
    conf.fill(0);
    parametros.fill(0);
  }

  uint8_t CodigoMoeda() const { return parametros[kParamCodigoMoeda]; }
  uint16_t TaxaServico() const {
    return static_cast<uint16_t>(parametros[kParamTaxaServico] |
                                 parametros[kParamTaxaServico + 1] << 8);
  }
  // The establishment code: the 15 characters of the block, up to a NUL.
  std::string CodigoEstabelecimento() const {
    const auto* p = parametros.data() + kParamEstabelecimento;
    const auto* fim = std::find(p, p + kTamEstabelecimento, uint8_t{0});
    return std::string(p, fim);
  }
  uint16_t TimeoutSegundos() const {
    return static_cast<uint16_t>(conf[kConfTimeout] | conf[kConfTimeout + 1] << 8);
  }
  std::string_view PalavraOpcoes() const {
    return {reinterpret_cast<const char*>(conf.data() + kConfPalavraOpcoes), kTamPalavraOpcoes};
  }
};
