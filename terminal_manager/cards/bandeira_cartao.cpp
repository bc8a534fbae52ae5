/*
 * Gives a card its brand index, from the loaded card-brand table when that has an answer and
 * otherwise from fixed rules on prefixes and configured lists. The credit path falls back on the
 * full rule chain, while the debit path falls back only on the voucher test. The tables and lists
 * are read from the ContextoBins passed in and are not changed here.
 */
#include "terminal_manager/cards/bandeira_cartao.h"

#include <string>

#include "basico/bandeiras.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/cards/cartao.h"

namespace {

// The position is the brand code, so the order must follow values 0 to 9 of IndiceBandeiraCartao.
constexpr const char* kNomes[] = {"Outros", "Visa",     "Mastercard",   "Diners",   "Amex",
                                  "Sollo",  "SideCard", "PrivateLabel", "Redeshop", "Torli_de_Vask"};
constexpr int kTipoCredito = 0, kTipoDebito = 1;
constexpr int kRedeRedecard = 5;

bool Comeca(std::string_view cartao, std::string_view prefixo) {
  // substr clamps to the card's length, so a card shorter than the prefix simply does not match.
  return cartao.substr(0, prefixo.size()) == prefixo;
}

// The card-brand table's code, or -1 when the table of that kind is not loaded or holds
// no range for the card.
int BandeiraDaTabela(const ContextoBins& bins, int tipo, std::string_view cartao) {
  if (!bins.bandeirasCarregadas[static_cast<size_t>(tipo)]) return -1;
  // ObtemBandeira takes a C string and a string_view need not end in NUL, hence the copy.
  const std::string texto(cartao);
  const int b = ObtemBandeira(tipo, texto.c_str());
  return b >= 0 ? b : -1;
}

}  // namespace

const char* NomeBandeira(int indice) {
  return indice >= 0 && indice < static_cast<int>(std::size(kNomes)) ? kNomes[indice] : nullptr;
}

int IndiceBandeira(const ContextoBins& bins, std::string_view cartao) {
  if (Comeca(cartao, "6001")) return kBandeiraSideCard;
  if (Comeca(cartao, "6002")) return kBandeiraPrivateLabel;
  if (Comeca(cartao, "6003")) return kBandeiraRedeshop;
  // Must come before the plain "5" test below, which would otherwise claim these Mastercard cards
  // as kBandeiraSollo.
  if (EhMastercard(cartao)) return Comeca(cartao, "5") ? kBandeiraMastercard : kBandeiraDiners;
  if (EhVisa(cartao)) return kBandeiraVisa;
  if (EhAmex(cartao)) return kBandeiraAmex;
  if (Comeca(cartao, "5")) return kBandeiraSollo;
  if (BinNaLista(cartao, bins.listas[kListaLosango])) return kBandeiraLosango;
  if (BinNaLista(cartao, bins.listas[kListaHipercard])) return kBandeiraHipercard;
  if (BinNaLista(cartao, bins.listas[kListaSorocred])) return kBandeiraSorocred;
  return kBandeiraOutros;
}

int IndiceBandeiraTabela(const ContextoBins& bins, std::string_view cartao) {
  const int b = BandeiraDaTabela(bins, kTipoCredito, cartao);
  // A table answer of 0 (kBandeiraOutros) counts as an answer and does not fall through to the
  // rules; only -1 does.
  return b >= 0 ? b : IndiceBandeira(bins, cartao);
}

int IndiceBandeiraDebito(const ContextoBins& bins, std::string_view cartao, int rede) {
  const int b = BandeiraDaTabela(bins, kTipoDebito, cartao);
  if (b >= 0) return b;
  return EhVoucherRedecard(bins, cartao, rede) ? kBandeiraVisa : kBandeiraOutros;
}

bool EhVoucherRedecard(const ContextoBins& bins, std::string_view cartao, int rede) {
  return rede == kRedeRedecard && BinNaLista(cartao, bins.listas[kListaVoucherRedecard]);
}
