/*
 * Builds the reply items that carry a receipt and its summary. The print buffer passes lines and
 * separators through one bounded insert into a single byte vector, in call order. The two free
 * functions keep no state: each returns one item made from a log record, or an empty vector when
 * the item does not apply.
 */
#include "hipercard_module/receipts/itens_resposta.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "basico/console.h"
#include "wire/servico_resposta.h"

namespace {

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Exactly `n` characters: cut, or filled on the right with `enche`.
std::string Ajusta(std::string s, size_t n, char enche) {
  s.resize(n, enche);
  return s;
}

}  // namespace

bool BufferImpressao::Inclui(uint8_t tag, std::string_view valor) {
  valor = valor.substr(0, kMaxLinhaImpressao);
  // The 2 counts the item's length byte and letter. With 8990 bytes held, an 8-character line
  // makes exactly 9000 and fits, while a 9-character one is refused and leaves the buffer as it
  // was.
  if (itens_.size() + valor.size() + 2 > kTamBufferImpressao) {
    MostraErroConsistencia(kTextoOverflowImpressao, 0, nullptr);
    return false;
  }
  return AcrescentaServico(itens_, tag, Bytes(valor)) > 0;
}

bool BufferImpressao::IncluiLinhaImpressao(std::string_view linha) {
  return Inclui(kServicoComprovante, linha);
}

bool BufferImpressao::IncluiSeparadorTicket() { return Inclui(kServicoSeparador, {}); }

std::vector<uint8_t> MontaServicoZ(const RegistroLog& r, std::string_view mmdd,
                                   uint16_t numeroModulo) {
  std::vector<uint8_t> item;
  if (r.Texto(kCampoCodigoResposta) != "00") return item;
  char modulo[8];
  // The remainder keeps the number to two digits, so module 107 gives "07" and the value stays at
  // 4 + 6 + 2 = 12 characters.
  std::snprintf(modulo, sizeof modulo, "%02i", static_cast<int>(numeroModulo % 100));
  const std::string valor = Ajusta(std::string(mmdd.substr(0, 4)), 4, '0') +
                            Ajusta(r.Texto(kCampoNsu), 6, '0') + modulo;
  AcrescentaServico(item, kServicoResumo, Bytes(valor));
  return item;
}

std::vector<uint8_t> MontaServicoU(const RegistroLog& r, bool enviaServicoU,
                                   std::string_view codigoProcessamentoBloco,
                                   uint16_t numeroModulo) {
  std::vector<uint8_t> item;
  const uint8_t codigo = r.Byte(kCampoCodigoFuncao);
  const bool aplica =
      codigo == '"' || (codigo == '#' && codigoProcessamentoBloco == "002900");
  if (!enviaServicoU || !aplica) return item;
  std::array<uint8_t, kTamServicoU> valor{};
  valor[0] = static_cast<uint8_t>(numeroModulo);
  valor[1] = 0;
  const auto data = r.Campo(kCampoDataLancamento);
  // Needs at least four bytes in the field; they fill positions 2 to 5 and complete the six-byte
  // value.
  std::copy_n(data.begin(), 4, valor.begin() + 2);
  AcrescentaServico(item, 'U', valor);
  return item;
}
