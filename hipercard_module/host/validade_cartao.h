// The card-expiry policy of the host message builder (mensagens_host.h and the sale and
// cancellation data of dados_pedido_host.h): the ISO codec only carries the expiry, it
// is this builder that decides whether a card may still be used.
#pragma once
#include <string_view>

// Result of a build refused because the card has expired (TraduzCodigoErro 16,
// "Cartao vencido").
inline constexpr int kMontaMsgCartaoVencido = 16;

// `ValidaValidadeCartao`: 1 when the card of `cartao` (its text as sent) with the
// expiry `aamm` (YYMM) may be used, 0 when expired. Valid without looking at the date
// when the environment variable NAO_VALIDA_DATA_CARTAO_DE_CREDITO_LOCAL holds exactly
// "ativo" or the card text begins with "4237" or "5237". Otherwise the year is 1900 +
// YY, moved 100 years on when it lies more than 50 years before the current one; the
// current month (local time of AgoraZelto) of the expiry year is still valid. An
// expiry that is not 4 digits is refused.
[[nodiscard]] int ValidaValidadeCartao(std::string_view cartao, std::string_view aamm);
