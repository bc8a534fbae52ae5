// The header of every terminal message (`MensagemPdv` = `CabecalhoPdv` + data), in its
// three layouts:
//
//   current (30 bytes, versions below 0x400)      legacy (22 bytes, below 0x400)
//    0  u16 version                                 0-19 as the current header
//    2  u8  class                                   20  u16 data length
//    3  u8  function code                           22  data
//    4  8   terminal code (ASCII, no terminator)
//   12  6   reserved
//   18  i16 card-field offset in the data (<0: none)
//   20  8   company code (ASCII, no terminator)
//   28  u16 data length
//   30  data
//
//   version 0x400 and above (only these fields are interpreted; the rest passes as is)
//    0  u16 version   2 u8 class   3 u16 function code   5 u16 module number
//   10  8   company code            18  8 terminal code
//
// All integers are little-endian. The views below never copy: they read and write the
// fields in place over the bytes the caller holds, and are opened only over spans long
// enough for their layout. The data length is untrusted: `Dados` refuses it when it runs
// past the bytes held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "wire/bytes_le.h"

// Results of the readers and writers of this directory: 0 or a positive count for
// success, one of these for a refusal (the bytes involved are left unchanged).
constexpr int kMsgOk = 0;
constexpr int kMsgCabecalhoCurto = -1;       // fewer bytes held than the header needs
constexpr int kMsgDadosAlemDoRecebido = -2;  // the data length runs past the bytes held
constexpr int kMsgServicoAlemDosDados = -3;  // an item runs past the data
constexpr int kMsgServicoInvalido = -4;      // an item that counts no tag (n = 0)
constexpr int kMsgSemEspaco = -5;            // a length would not fit its 16-bit field

constexpr size_t kTamCabecalhoPdv = 30;
constexpr size_t kTamCabecalhoAntigo = 22;
constexpr size_t kTamCabecalhoPdv0400 = 26;  // the interpreted part of a 0x400 header
constexpr size_t kTamCodigoTerminal = 8;
constexpr size_t kTamCodigoEmpresa = 8;
constexpr size_t kTamReservadoPdv = 6;
constexpr size_t kTamMaxDadosPdv = 0xFFFF;  // the data length is a 16-bit field

constexpr uint16_t kVersaoAntiga0105 = 0x105;  // only ever seen in legacy headers
constexpr uint16_t kVersao0200 = 0x200;
constexpr uint16_t kVersao0205 = 0x205;
constexpr uint16_t kVersao0300 = 0x300;  // routing fields first, trailer fields to modules
constexpr uint16_t kVersao0400 = 0x400;  // and above: the 0x400 layout

// Current header.
constexpr size_t kPosVersao = 0;
constexpr size_t kPosClasse = 2;
constexpr size_t kPosCodigoFuncao = 3;
constexpr size_t kPosTerminal = 4;
constexpr size_t kPosReservado = 12;
constexpr size_t kPosCampoCartao = 18;
constexpr size_t kPosEmpresa = 20;
constexpr size_t kPosTamDados = 28;
constexpr size_t kPosDados = 30;
// Legacy header.
constexpr size_t kPosTamDadosAntigo = 20;
constexpr size_t kPosDadosAntigo = 22;
// Header of version 0x400.
constexpr size_t kPos0400CodigoFuncao = 3;
constexpr size_t kPos0400Modulo = 5;
constexpr size_t kPos0400Empresa = 10;
constexpr size_t kPos0400Terminal = 18;

// Company codes with a meaning of their own.
constexpr std::string_view kEmpresaTodas = "********";
constexpr std::string_view kEmpresaZeros = "00000000";
// Terminal code of a table-load request that `Lanvek` sends on its own behalf.
constexpr std::string_view kTerminalPedidoCarga = "Lanvek01";

namespace wire {

// Copies `texto` into an 8-byte code field: at most 8 bytes, the rest NUL.
inline void GravaCodigo(std::span<uint8_t> campo, std::string_view texto) {
  for (size_t i = 0; i < campo.size(); ++i)
    campo[i] = i < texto.size() ? static_cast<uint8_t>(texto[i]) : 0;
}

template <typename Byte, size_t N>
std::string_view ComoTexto(std::span<Byte, N> b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

// The bytes a header view was opened on. Every field access is checked against them, so
// an unopened view (no bytes) stops the process instead of reading anywhere.
template <typename Byte>
class VisaoBytes {
  static_assert(std::is_same_v<std::remove_const_t<Byte>, uint8_t>);

 public:
  std::span<Byte> bytes() const { return msg_; }  // the whole message the view was opened on

 protected:
  VisaoBytes() = default;
  explicit VisaoBytes(std::span<Byte> msg) : msg_(msg) {}

  Byte& Em(size_t pos) const {
    ExigeBytes(msg_.size(), pos, 1);
    return msg_[pos];
  }
  template <size_t N>
  std::span<Byte, N> Fixo(size_t pos) const {
    ExigeBytes(msg_.size(), pos, N);
    return std::span<Byte, N>(msg_.data() + pos, N);
  }

  std::span<Byte> msg_;
};

// Bytes 0-19, common to the current and the legacy header.
template <typename Byte>
class CamposIniciaisPdv : public VisaoBytes<Byte> {
  static constexpr bool kGravavel = !std::is_const_v<Byte>;

 public:
  uint16_t versao() const { return LeU16(this->msg_, kPosVersao); }
  uint8_t classe() const { return this->Em(kPosClasse); }
  uint8_t codigoFuncao() const { return this->Em(kPosCodigoFuncao); }
  std::span<Byte, kTamCodigoTerminal> terminal() const {
    return this->template Fixo<kTamCodigoTerminal>(kPosTerminal);
  }
  std::string_view textoTerminal() const { return ComoTexto(terminal()); }
  std::span<Byte, kTamReservadoPdv> reservado() const {
    return this->template Fixo<kTamReservadoPdv>(kPosReservado);
  }
  int16_t campoCartao() const { return LeI16(this->msg_, kPosCampoCartao); }

  void defineVersao(uint16_t v) const requires kGravavel { GravaU16(this->msg_, kPosVersao, v); }
  void defineClasse(uint8_t c) const requires kGravavel { this->Em(kPosClasse) = c; }
  void defineCodigoFuncao(uint8_t c) const requires kGravavel { this->Em(kPosCodigoFuncao) = c; }
  void defineTerminal(std::string_view t) const requires kGravavel {
    GravaCodigo(terminal(), t);
  }
  void defineCampoCartao(int16_t p) const requires kGravavel {
    GravaI16(this->msg_, kPosCampoCartao, p);
  }

 protected:
  CamposIniciaisPdv() = default;
  explicit CamposIniciaisPdv(std::span<Byte> msg) : VisaoBytes<Byte>(msg) {}

  // The data that the header's length announces, when all of it is held.
  int DadosEm(size_t posTam, size_t posDados, std::span<Byte>& dados) const {
    size_t tam = LeU16(this->msg_, posTam);
    if (tam > this->msg_.size() - posDados) return kMsgDadosAlemDoRecebido;
    dados = this->msg_.subspan(posDados, tam);
    return kMsgOk;
  }
};

}  // namespace wire

// The current 30-byte header. Opened only over at least 30 bytes; an unopened view has
// no fields (using one is a fault in the caller and stops the process).
template <typename Byte>
class CabecalhoPdvT : public wire::CamposIniciaisPdv<Byte> {
  using Base = wire::CamposIniciaisPdv<Byte>;
  static constexpr bool kGravavel = !std::is_const_v<Byte>;

 public:
  CabecalhoPdvT() = default;

  // kMsgOk, or kMsgCabecalhoCurto when `msg` holds fewer than 30 bytes.
  static int Abre(std::span<Byte> msg, CabecalhoPdvT& cab) {
    if (msg.size() < kTamCabecalhoPdv) return kMsgCabecalhoCurto;
    cab = CabecalhoPdvT(msg);
    return kMsgOk;
  }

  std::span<Byte, kTamCodigoEmpresa> empresa() const {
    return this->template Fixo<kTamCodigoEmpresa>(kPosEmpresa);
  }
  std::string_view textoEmpresa() const { return wire::ComoTexto(empresa()); }
  uint16_t tamDados() const { return wire::LeU16(this->msg_, kPosTamDados); }
  // The data length's bytes from offset 30; kMsgDadosAlemDoRecebido when fewer are held.
  int Dados(std::span<Byte>& dados) const {
    return this->DadosEm(kPosTamDados, kPosDados, dados);
  }

  void defineEmpresa(std::string_view e) const requires kGravavel {
    wire::GravaCodigo(empresa(), e);
  }
  void defineTamDados(uint16_t n) const requires kGravavel {
    wire::GravaU16(this->msg_, kPosTamDados, n);
  }

 private:
  explicit CabecalhoPdvT(std::span<Byte> msg) : Base(msg) {}
};

// The legacy 22-byte header: no company code, data length at offset 20.
template <typename Byte>
class CabecalhoAntigoT : public wire::CamposIniciaisPdv<Byte> {
  using Base = wire::CamposIniciaisPdv<Byte>;
  static constexpr bool kGravavel = !std::is_const_v<Byte>;

 public:
  CabecalhoAntigoT() = default;

  // kMsgOk, or kMsgCabecalhoCurto when `msg` holds fewer than 22 bytes.
  static int Abre(std::span<Byte> msg, CabecalhoAntigoT& cab) {
    if (msg.size() < kTamCabecalhoAntigo) return kMsgCabecalhoCurto;
    cab = CabecalhoAntigoT(msg);
    return kMsgOk;
  }

  uint16_t tamDados() const { return wire::LeU16(this->msg_, kPosTamDadosAntigo); }
  int Dados(std::span<Byte>& dados) const {
    return this->DadosEm(kPosTamDadosAntigo, kPosDadosAntigo, dados);
  }
  void defineTamDados(uint16_t n) const requires kGravavel {
    wire::GravaU16(this->msg_, kPosTamDadosAntigo, n);
  }

 private:
  explicit CabecalhoAntigoT(std::span<Byte> msg) : Base(msg) {}
};

// The header of version 0x400 and above: only the fields below are interpreted.
template <typename Byte>
class CabecalhoPdv0400T : public wire::VisaoBytes<Byte> {
  static constexpr bool kGravavel = !std::is_const_v<Byte>;

 public:
  CabecalhoPdv0400T() = default;

  // kMsgOk, or kMsgCabecalhoCurto when `msg` holds fewer than 26 bytes.
  static int Abre(std::span<Byte> msg, CabecalhoPdv0400T& cab) {
    if (msg.size() < kTamCabecalhoPdv0400) return kMsgCabecalhoCurto;
    cab = CabecalhoPdv0400T(msg);
    return kMsgOk;
  }

  uint16_t versao() const { return wire::LeU16(this->msg_, kPosVersao); }
  uint8_t classe() const { return this->Em(kPosClasse); }
  uint16_t codigoFuncao() const { return wire::LeU16(this->msg_, kPos0400CodigoFuncao); }
  uint16_t numeroModulo() const { return wire::LeU16(this->msg_, kPos0400Modulo); }
  std::span<Byte, kTamCodigoEmpresa> empresa() const {
    return this->template Fixo<kTamCodigoEmpresa>(kPos0400Empresa);
  }
  std::string_view textoEmpresa() const { return wire::ComoTexto(empresa()); }
  std::span<Byte, kTamCodigoTerminal> terminal() const {
    return this->template Fixo<kTamCodigoTerminal>(kPos0400Terminal);
  }
  std::string_view textoTerminal() const { return wire::ComoTexto(terminal()); }

  void defineEmpresa(std::string_view e) const requires kGravavel {
    wire::GravaCodigo(empresa(), e);
  }
  void defineTerminal(std::string_view t) const requires kGravavel {
    wire::GravaCodigo(terminal(), t);
  }

 private:
  explicit CabecalhoPdv0400T(std::span<Byte> msg) : wire::VisaoBytes<Byte>(msg) {}
};

using CabecalhoPdv = CabecalhoPdvT<uint8_t>;
using CabecalhoPdvLeitura = CabecalhoPdvT<const uint8_t>;
using CabecalhoAntigo = CabecalhoAntigoT<uint8_t>;
using CabecalhoAntigoLeitura = CabecalhoAntigoT<const uint8_t>;
using CabecalhoPdv0400 = CabecalhoPdv0400T<uint8_t>;
using CabecalhoPdv0400Leitura = CabecalhoPdv0400T<const uint8_t>;

// The version (offset 0 in every layout); kMsgCabecalhoCurto with fewer than 2 bytes.
int LeVersaoPdv(std::span<const uint8_t> msg, uint16_t& versao);

// The fields of a header to build. Codes shorter than 8 are padded with NUL.
struct CamposCabecalhoPdv {
  uint16_t versao = kVersao0200;
  uint8_t classe = 0;
  uint8_t codigoFuncao = 0;
  std::string_view terminal;
  uint8_t reservado[kTamReservadoPdv] = {};
  int16_t campoCartao = -1;    // no card field
  std::string_view empresa;    // not written in the legacy layout
};

// Builds a whole message, header and data, into `msg` (replacing what it held).
// kMsgSemEspaco when the data does not fit the 16-bit data length.
int MontaMensagemPdv(const CamposCabecalhoPdv& campos, std::span<const uint8_t> dados,
                     std::vector<uint8_t>& msg);
int MontaMensagemAntiga(const CamposCabecalhoPdv& campos, std::span<const uint8_t> dados,
                        std::vector<uint8_t>& msg);

// ASCII '0'-'9', 'a'-'z', 'A'-'Z' (never the locale's idea of a letter).
constexpr bool LetraOuDigito(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text of a fixed-width code field (company, terminal) up to its first NUL.
std::string TextoAteNul(std::span<const uint8_t> campo);

// The decimal value of a text field as the C library's atoi reads it, bounded by the
// span: leading blanks, an optional sign, then digits up to the first other byte (NUL
// included). No digits: 0. Values beyond 32 bits are clamped.
int32_t ValorDecimalTexto(std::span<const uint8_t> texto);
inline int32_t ValorDecimalTexto(std::string_view texto) {
  return ValorDecimalTexto(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(texto.data()), texto.size()));
}

// The terminal number of a terminal code: the decimal value of the 8 characters, or,
// when that is 0, of the last six ("AB000950" is 950).
int32_t NumeroTerminal(std::span<const uint8_t, kTamCodigoTerminal> codigo);
int32_t NumeroTerminal(std::string_view codigo);  // its first 8 characters, NUL-padded

// Terminal numbers 900-999 belong to the system (the administrative pseudo-terminals
// among them) and are not served, except 911 and 995.
constexpr bool TerminalReservado(int32_t numero) {
  return numero >= 900 && numero <= 999 && numero != 911 && numero != 995;
}
