// Reply items that carry a host answer's receipt and summary: the print buffer of 'I'
// lines and '/' separators, and the 'Z' and 'U' items. The 'D', 'H' and 'C' items are
// built where their replies are (processa_host.h, estabelecimentos.h).
//
// Every builder takes what it reads as arguments and writes whole items in the short form
// of wire/servico_resposta.h (length byte = value length + 1, letter,
// value); nothing here reads module-wide state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "txlog/registro_log.h"

// `BufferImpressao` holds at most this many bytes of finished items.
inline constexpr size_t kTamBufferImpressao = 9000;
// A receipt line longer than this is cut: an 'I' item always fits the short form.
inline constexpr size_t kMaxLinhaImpressao = 254;
inline constexpr char kTextoOverflowImpressao[] = "Overflow Buffer de Impressao";

inline constexpr size_t kTamServicoZ = 12;  // value of 'Z'
inline constexpr size_t kTamServicoU = 6;   // value of 'U'

// The receipt items of one reply, in the order they were added ('I' lines and '/').
class BufferImpressao {
 public:
  // `IncluiLinhaImpressao`: adds the line as an 'I' item (an empty line is an item with
  // no characters). A line that would take the buffer past kTamBufferImpressao is dropped
  // with the console line kTextoOverflowImpressao (its bytes are not shown: a receipt
  // line may carry the card number); false then.
  bool IncluiLinhaImpressao(std::string_view linha);
  // `IncluiSeparadorTicket`: the '/' item, same rule.
  bool IncluiSeparadorTicket();

  void Limpa() { itens_.clear(); }
  std::span<const uint8_t> Itens() const { return itens_; }
  size_t Tamanho() const { return itens_.size(); }

 private:
  bool Inclui(uint8_t tag, std::string_view valor);
  std::vector<uint8_t> itens_;
};

// `MontaServicoZ`: the whole 'Z' item (14 bytes) when the record's response code is "00":
// `mmdd` (the day of the transaction's log file, from its pending entry; 4 characters,
// '0'-filled when shorter), the record's NSU (6) and the module number as "%02i".
// Empty when the response is anything else.
std::vector<uint8_t> MontaServicoZ(const RegistroLog& r, std::string_view mmdd,
                                   uint16_t numeroModulo);

// `MontaServicoU`: the whole 'U' item (8 bytes) when `enviaServicoU` (the company is
// loaded and its EnviaServicoU flag is 1) and the record's transaction code is '"', or
// '#' while `codigoProcessamentoBloco` (the processing code kept in BlocoCancelamento) is
// "002900": the module number as one byte, a zero byte, the record's settlement date
// (its 4 bytes at offset 141). Empty otherwise.
std::vector<uint8_t> MontaServicoU(const RegistroLog& r, bool enviaServicoU,
                                   std::string_view codigoProcessamentoBloco,
                                   uint16_t numeroModulo);
