// Bounded access to the request in hand. The dispatch refuses a request whose header is
// short or whose data length runs past the bytes received, so once a handler runs the
// data part is exactly the header's data length, all of it held; every walk below stops
// at the end of that data (a field without a closing NUL ends there).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

class ContextoModulo;

// Checks of a received request, in this order.
enum class FormaPedido {
  Valida,
  Curta,           // fewer than 30 bytes: no header to answer with
  DadosAlemDoRecebido,  // the data length runs past the bytes received
};
FormaPedido VerificaFormaPedido(std::span<const uint8_t> pedido);

// The data part of the request in hand: empty unless it passed VerificaFormaPedido.
std::span<const uint8_t> DadosPedido(const ContextoModulo& ctx);

// Field `n` (0 first) of NUL-separated data, without its NUL; nothing when the data has
// fewer fields.
std::optional<std::string_view> CampoDados(std::span<const uint8_t> dados, size_t n);

// ProcuraCampoTag: from data offset `posicao` on, the text after `tag` of the first
// field that begins with it; nothing when no field does (or `posicao` is past the data).
std::optional<std::string_view> ProcuraCampoTag(std::span<const uint8_t> dados,
                                                std::string_view tag, size_t posicao = 0);
