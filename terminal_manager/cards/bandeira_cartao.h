// The brand index of a card, as the card query replies, the payment-type readers and the
// repeated-card control name it: 0 "Outros", 1 "Visa", 2 "Mastercard", 3 "Diners",
// 4 "Amex", 5 "Sollo", 6 "SideCard", 7 "PrivateLabel", 8 "Redeshop", 9 "Torli_de_Vask";
// without a name 12 (hipercard list), 14 (losango list), 15 (sorocred list). The card-brand
// table (basico/bandeiras.h) may give other codes.
#pragma once
#include <string_view>

class ContextoBins;

enum IndiceBandeiraCartao : int {
  kBandeiraOutros = 0,
  kBandeiraVisa = 1,
  kBandeiraMastercard = 2,
  kBandeiraDiners = 3,
  kBandeiraAmex = 4,
  kBandeiraSollo = 5,
  kBandeiraSideCard = 6,
  kBandeiraPrivateLabel = 7,
  kBandeiraRedeshop = 8,
  kBandeiraTorliDeVask = 9,
  kBandeiraHipercard = 12,
  kBandeiraLosango = 14,
  kBandeiraSorocred = 15,
};

// The name of indexes 0-9, else null.
const char* NomeBandeira(int indice);

// `IndiceBandeira`: the fixed rules, first that applies: "6001" 6, "6002" 7, "6003" 8;
// EhMastercard: 2 with a first '5', else 3; EhVisa 1; EhAmex 4; a first '5' 5; the
// losango, hipercard and sorocred lists 14, 12, 15; otherwise 0.
int IndiceBandeira(const ContextoBins& bins, std::string_view cartao);
// `IndiceBandeiraTabela`: the credit card-brand table's answer when it is loaded and
// gives one, else IndiceBandeira.
int IndiceBandeiraTabela(const ContextoBins& bins, std::string_view cartao);
// `IndiceBandeiraDebito`: the debit card-brand table's answer when it is loaded and gives
// one, else 1 for a Redecard voucher, else 0.
int IndiceBandeiraDebito(const ContextoBins& bins, std::string_view cartao, int rede);
// `EhVoucherRedecard`: network 5 and a card in redecard.ini's voucher list.
bool EhVoucherRedecard(const ContextoBins& bins, std::string_view cartao, int rede);
