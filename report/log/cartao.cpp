/*
 * Rewrites a record's card field in place for display. ExibeCartao picks clear or masked, and
 * every path unscrambles first, because the mask has to count characters of the real number.
 */
#include "report/log/cartao.h"

#include <algorithm>
#include <cstring>

#include "txlog/embaralha.h"

void DesembaralhaCartao(std::span<uint8_t> campo) { DecifraCampoCartao(campo); }

namespace {

size_t Comprimento(std::span<const uint8_t> campo) {
  return static_cast<size_t>(std::find(campo.begin(), campo.end(), uint8_t{0}) - campo.begin());
}

// Keeps the first 6 and the last `finais` characters; nothing when n <= 6 + finais.
void Mascara(std::span<uint8_t> campo, size_t finais) {
  // With 16 characters and `finais` 4, positions 6 to 11 become '*'; with 6, only 6 to 9.
  const size_t n = Comprimento(campo);
  if (n <= 6 + finais) return;
  std::fill(campo.begin() + 6, campo.begin() + static_cast<ptrdiff_t>(n - finais), uint8_t{'*'});
}

}  // namespace

void OcultaNumCartao(std::span<uint8_t> campo) {
  DesembaralhaCartao(campo);
  Mascara(campo, 4);
}

void ExibeCartao(RegistroLog& registro, const ChavesCartao& chaves) {
  std::span<uint8_t> campo = registro.Campo(kCampoCartaoEmbaralhado);
  const int funcao = registro.Byte(kCampoCodigoFuncao);
  const int rede = registro.Rede();
  auto mostra = [&](bool claro) { claro ? DesembaralhaCartao(campo) : OcultaNumCartao(campo); };
  // Tested before the network, so these functions show the number in clear on every network.
  if (funcao == 112 || funcao == 116 || funcao == 119 || funcao == 121) return mostra(true);
  if (rede == 70) return mostra(!chaves.MascaraCartaoSysdata);
  if (rede == 38) return mostra(chaves.MostraCartaoCentralCard);
  if (rede == 51) return mostra(chaves.MascaraCartaoHipercard != 1);
  if (rede == 107) return mostra(registro.Byte(kCampoIndicador2) == 'F');
  if (rede == 121) return mostra(true);
  // Values outside 4 to 6 turn this rule off, and both networks then get the usual mask.
  const int bloco = chaves.BlocoFinal;
  if (bloco >= 4 && bloco <= 6 && (rede == 4 || rede == 125)) {
    DesembaralhaCartao(campo);
    if (std::memcmp(campo.data(), "407800", 6) == 0)
      Mascara(campo, static_cast<size_t>(bloco));
    else
      Mascara(campo, 4);
    return;
  }
  mostra(false);
}
