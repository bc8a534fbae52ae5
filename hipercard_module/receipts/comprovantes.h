// The module's receipts: the lines printed for an approved sale or cancellation, built
// from the read-back log record of the transaction, the texts of the host answer and the
// company's settings, and appended as 'I' items (and '/' separators) to a
// BufferImpressao. Also the receipt items and summary items of a host answer as a whole
// (MontaItensRecibo) for the host-answer processing.
//
// Nothing here reads module-wide state: the caller hands over the record, the answer's
// texts and a ConfiguracaoRecibo, so the builders run the same under the module mutex
// and in tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hipercard_module/receipts/itens_resposta.h"
#include "txlog/registro_log.h"

inline constexpr size_t kTamConfEmpresaRecibo = 688;
// ConfEmpresa offsets read by the receipts.
inline constexpr size_t kConfReciboPalavraOpcoes = 18;   // 8 hexadecimal characters
inline constexpr size_t kConfReciboNumLinhas = 260;      // u16 little-endian
inline constexpr size_t kConfReciboLinhas = 262;         // 50-byte slots, NUL-ended
inline constexpr size_t kTamLinhaCabecalho = 50;
// Header slots that lie wholly inside ConfEmpresa: a larger count is read as this.
inline constexpr size_t kMaxLinhasCabecalho =
    (kTamConfEmpresaRecibo - kConfReciboLinhas) / kTamLinhaCabecalho;
// Longest card number the receipts show; what a record holds beyond it is not printed.
inline constexpr size_t kMaxDigitosCartao = 19;
inline constexpr size_t kMaxNomeRecibo = 38;
inline constexpr size_t kLarguraTicketPadrao = 38;
inline constexpr char kNomeRedeRecibo[] = "HIPERCARD";

// The settings the receipts read, taken by the caller from the company's entry.
struct ConfiguracaoRecibo {
  bool empresaCarregada = false;
  // The company's ConfEmpresa (688 bytes). Fewer bytes read as zeros beyond their end.
  std::span<const uint8_t> confEmpresa;
  uint16_t mascaraCartao = 1;          // [Ticket] MascaraCartao
  int32_t habilitaTicketReduzido = 0;  // the company's HabilitaTicketReduzido
  bool enviaServicoU = false;          // the company's EnviaServicoU
  uint16_t numeroModulo = 51;
  // Today (local time of AgoraZelto): the year of the date lines.
  int ano = 0;
  int mes = 0;
  int dia = 0;
};

// The transaction the receipt is for.
struct DadosRecibo {
  const RegistroLog* registro = nullptr;  // the read-back record; required
  std::string estabelecimento;            // field 42 or the 'M' text of field 62 (15)
  std::string nomePortador;               // NomePortador of the pending entry
  // From BlocoCancelamento: the cancelled sale's tax and processing code.
  std::string taxaVendaCancelada;
  std::string codigoProcessamentoVendaCancelada;
};

// `LarguraTicket`: bits 9-16 of the option word (ConfEmpresa bytes 18-25 read as a 32-bit
// hexadecimal value, first pair most significant). 0 when the company is not loaded.
unsigned LarguraTicket(const ConfiguracaoRecibo& conf);

// `MascaraNumCartao`: with `mascara` not 0 and more than 10 characters, everything but the
// first 6 and the last 4 becomes '*'. The text is first cut to kMaxDigitosCartao.
std::string MascaraNumCartao(std::string_view cartao, uint16_t mascara);

// The receipt writers. Each appends to `buf` and writes nothing when the record's
// response code is not "00" (the header writer excepted: it writes for a loaded company).
void CabecalhoTicket(BufferImpressao& buf, const ConfiguracaoRecibo& conf, size_t largura);
void MontaTicketReduzido(BufferImpressao& buf, const DadosRecibo& d, const ConfiguracaoRecibo& conf);
void MontaTicketCompleto(BufferImpressao& buf, const DadosRecibo& d, const ConfiguracaoRecibo& conf);
// `MontaTicketHost`: the receipt the host sent in field 62 ("F" and lines ended by '@').
// True when it was used; false (nothing written) when the text does not begin with 'F',
// the response is not "00", the company is not loaded, the receipt width is 0, or the
// first line is wider than the receipt: the module's own receipts follow then.
bool MontaTicketHost(BufferImpressao& buf, const DadosRecibo& d, const ConfiguracaoRecibo& conf,
                     std::string_view campo62);
// `MontaTicketCancelamentoFeito`: the receipt of a cancellation approved earlier (`d`'s
// record is that cancellation's record; its establishment is read from the record).
// Empties `buf` first.
void MontaTicketCancelamentoFeito(BufferImpressao& buf, const DadosRecibo& d,
                                  const ConfiguracaoRecibo& conf);

// Which host answer the items are for.
enum class TipoRecibo : uint8_t { kVenda0210, kCancelamento0410 };

// The receipt and summary items of a host answer.
struct ItensRecibo {
  std::vector<uint8_t> impressao;  // 'I' and '/' items, in order
  std::vector<uint8_t> servicoU;   // whole 'U' item or empty
  std::vector<uint8_t> servicoZ;   // whole 'Z' item or empty
};

// The items of a 0210 or 0410 answer besides 'D' and 'H'. `campo62` is field 62 as
// received ("" when absent); `mmdd` is the transaction's MMDD from its pending entry.
//   0210: the host receipt when it is used; else, with HabilitaTicketReduzido 1, the
//         reduced receipt and the separator '/', then the full receipt.
//   0410: the host receipt when it is used, then the full receipt.
// Receipt lines only for response "00"; 'U' by MontaServicoU; 'Z' for response "00".
ItensRecibo MontaItensRecibo(const DadosRecibo& d, const ConfiguracaoRecibo& conf,
                             TipoRecibo tipo, std::string_view campo62, std::string_view mmdd);
