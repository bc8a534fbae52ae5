// The card rules on the BIN context, in the order the dispatch runs them: the card-number
// validation for the chosen network, the blocked Redecard BINs, the 4/125 rule, the
// track-1 refusal and the trimming of the track-1 tail before a request leaves for its
// module; and the module of a card request (`DecideModuloCartao`), which the dispatch
// calls. The card text and its predicates are in cartao.h.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/cards/cartao.h"

constexpr const char* kArqEmpresasVisa4 = "/zelto/config/EmpresasQueDevemUtilizarVisa4.ini";

// ---- Card checks on the BIN context ----------------------------------------------------------

// `ValidaNumeroCartao`: false for 251; true for an exempt network (capability bit 8 or
// the fixed list); otherwise the part before '=' must be 12-19 digits, and with '=' the
// text (up to a 0x04) must have 19-37 characters, or 38 ending in '?'.
bool ValidaNumeroCartao(const ContextoBins& ctx, std::string_view cartao, int rede);

// `BinBloqueado`: network 5 only, with blocked ranges and a card text of more than 7
// characters: the first 8 characters as a number lie in a blocked range.
bool BinBloqueado(const ContextoBins& ctx, std::string_view cartao, int rede);

// `EmpresaUsaVisa4`: a credit decision of 4 becomes 125. False for a card read from the
// stripe ('='); true when network 4's link was never started; else the company's value
// in EmpresasQueDevemUtilizarVisa4.ini [Empresas] (cached in its open entry; no entry:
// false).
bool EmpresaUsaVisa4(const ContextoBins& ctx, std::string_view empresa, std::string_view cartao);

// `RedeAceitaTrilha1`: 5, 57, 64, 125, and 4 with the Visanet version.
bool RedeAceitaTrilha1(const ContextoBins& ctx, int rede);

// `AjustaCampoCartao`: trims the track-1 tail (from the first 0x04) of the card field of
// the request in `msg` before it goes to module `modulo`: nothing for a module that
// keeps the tail (capability bit 4) or for module 4 with '$' after the 0x04; a tail over
// 105 characters goes whole; for the networks that take track 1 only its trailing blanks
// go; for any other module the whole tail. The message and its data length shrink by
// the bytes removed. A request without a usable card field is left as it is.
void AjustaCampoCartao(const ContextoBins& ctx, std::vector<uint8_t>& msg, int modulo);

// ---- The decision of a card request ----------------------------------------------------------

// Why a card request got no module.
enum class RecusaCartao {
  Nenhuma,          // a module was chosen
  SemRede,          // no chain decided
  CartaoInvalido,   // `ValidaNumeroCartao` refused it
  BinBloqueado,
  Trilha1,          // read from track 1 or "CMT:" on a network that does not take it
};

struct DecisaoCartao {
  int modulo = kSemRede;
  RecusaCartao recusa = RecusaCartao::SemRede;
  bool trilha = false;  // the track flag of ExtraiNumeroCartao
  std::string cartao;   // the card text
};

// The whole decision in the dispatch's order, for a card field that lies within the
// data: credit: extraction, `DeterminaRedeCredito`, validation, BIN blocking, 125 -> 4,
// 4 -> 125 (`EmpresaUsaVisa4`), the track test; debit: extraction,
// `DeterminaRedeDebito`, validation, 125 -> 4, the track test.
DecisaoCartao DecideRedeCartao(const ContextoBins& ctx, std::span<const uint8_t> campo,
                               std::string_view empresa, std::string_view terminal, bool debito);

// `DecideModuloCartao`: the module of a card request of groups 0x10/0x30 (`debito` false)
// or 0x20 (`debito` true): DecideRedeCartao on its card field with the header's company
// and terminal; 251 when the card field does not lie within its data.
int DecideModuloCartao(const ContextoBins& bins, std::span<const uint8_t> msg, bool debito);
