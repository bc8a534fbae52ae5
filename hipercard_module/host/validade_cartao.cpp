/*
 * Decides from the environment switch, the card prefix and then the expiry whether a card passes,
 * and the first test that settles it ends the check.
 */
#include "hipercard_module/host/validade_cartao.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "basico/os2/tempo.h"
#include "hipercard_module/iso8583/codec_iso.h"

namespace {

bool Digito(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int ValidaValidadeCartao(std::string_view cartao, std::string_view aamm) {
  const char* chave = std::getenv("NAO_VALIDA_DATA_CARTAO_DE_CREDITO_LOCAL");
  if (chave != nullptr && std::strcmp(chave, "ativo") == 0) return 1;
  if (cartao.starts_with("4237") || cartao.starts_with("5237")) return 1;
  if (aamm.size() != 4 || !std::all_of(aamm.begin(), aamm.end(), Digito)) return 0;

  std::tm agora{};
  // Without a local time the host still checks the expiry; do not refuse here.
  if (!HoraLocalAgora(agora)) return 1;
  int anoAtual = agora.tm_year + 1900;
  int mesAtual = agora.tm_mon + 1;
  int ano = 1900 + static_cast<int>(ValorDecimal(aamm.substr(0, 2)));
  int mes = static_cast<int>(ValorDecimal(aamm.substr(2, 2)));
  // In 2025, "49" starts as 1949, 76 years back, and becomes 2049; "80" starts as 1980, only 45
  // years back, so it stays there and counts as expired.
  if (ano < anoAtual && anoAtual - ano > 50) ano += 100;
  if (ano == anoAtual) return mesAtual <= mes ? 1 : 0;
  return ano > anoAtual ? 1 : 0;
}
