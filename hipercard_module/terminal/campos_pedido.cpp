/*
 * Gives request handlers bounded access to the data a terminal sent. The header reader checks the
 * request first, then its data is walked as NUL-separated fields, by position or by leading tag.
 * The field functions return views into the bytes they are given, not copies, so those bytes must
 * outlive the result.
 */
#include "hipercard_module/terminal/campos_pedido.h"

#include <algorithm>

#include "hipercard_module/contexto_modulo.h"
#include "wire/cabecalho_pdv.h"

FormaPedido VerificaFormaPedido(std::span<const uint8_t> pedido) {
  CabecalhoPdvLeitura cab;
  if (CabecalhoPdvLeitura::Abre(pedido, cab) != kMsgOk) return FormaPedido::Curta;
  std::span<const uint8_t> dados;
  if (cab.Dados(dados) != kMsgOk) return FormaPedido::DadosAlemDoRecebido;
  return FormaPedido::Valida;
}

std::span<const uint8_t> DadosPedido(const ContextoModulo& ctx) {
  CabecalhoPdvLeitura cab;
  if (CabecalhoPdvLeitura::Abre(ctx.Pedido(), cab) != kMsgOk) return {};
  std::span<const uint8_t> dados;
  if (cab.Dados(dados) != kMsgOk) return {};
  return dados;
}

namespace {

std::string_view Texto(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The field that starts at `pos`: up to its NUL or the end of the data.
std::span<const uint8_t> CampoEm(std::span<const uint8_t> dados, size_t pos) {
  auto resto = dados.subspan(pos);
  auto fim = std::find(resto.begin(), resto.end(), uint8_t{0});
  return resto.first(static_cast<size_t>(fim - resto.begin()));
}

}  // namespace

std::optional<std::string_view> CampoDados(std::span<const uint8_t> dados, size_t n) {
  size_t pos = 0;
  for (size_t i = 0;; ++i) {
    // Past the size means the last field had no closing NUL: "AB" alone moves pos to 3. Equal to
    // the size is still a valid start, so empty data has a field 0, which is empty.
    if (pos > dados.size()) return std::nullopt;
    auto campo = CampoEm(dados, pos);
    if (i == n) {
      // The data ends with the NUL of the previous field: there is no further field.
      if (pos == dados.size() && i > 0) return std::nullopt;
      return Texto(campo);
    }
    pos += campo.size() + 1;
  }
}

std::optional<std::string_view> ProcuraCampoTag(std::span<const uint8_t> dados,
                                                std::string_view tag, size_t posicao) {
  // The start need not be a field boundary: from inside a field, the rest of it is matched as the
  // first field.
  for (size_t pos = posicao; pos < dados.size();) {
    auto campo = Texto(CampoEm(dados, pos));
    // A field equal to the tag gives an empty view, which differs from finding nothing.
    if (campo.substr(0, tag.size()) == tag && campo.size() >= tag.size())
      return campo.substr(tag.size());
    pos += campo.size() + 1;
  }
  return std::nullopt;
}
