// The store's administrative data of a sale (the session's `DadosAdm`, from the "Adm:"
// routing field of version-0x300 requests), exported to the mirror log together with the
// identifiers of the transactions a module reply reports.
//
// Records: kind 513 (short, A = 1, identifier the NSU, the day file of the transaction's
// network), or kind 516 (long, C = the network, identifiers "********", the session's
// company key and the NSU) when text1 or text2 is longer than 12 characters.
//
// With audit.ini [DepuracaoDadosAdm] Habilita every step leaves an 'A' field record:
// "P3.1" the module and the session (its 208 bytes, the repeated-card control's card
// text blanked), "P3.2"/"P3.3" each kind-513 record of an entry/its pair (the data),
// "P3.5"/"P3.6" the same for kind 516, "P4.1"-"P4.3" each entry found in an 'H', 'h' or
// 'A' item. ("P3.4" belongs to the confirmation's record, not built yet.)
//
// Not built yet: the class-1 0x55 request (it gets the reply of an unserved
// sub-function) and the export of a confirmation's Adm data.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

inline constexpr int kMaxTransacoesAdm = 10;
inline constexpr size_t kTamSessaoAdm = 208;

// One transaction of a reply: its network, date (MMDD), field ("000000" when absent) and
// NSU, and optionally a paired transaction.
struct TransacaoAdm {
  struct Dados {
    int rede = 0;
    std::string data, campo, nsu;
  };
  Dados principal;
  bool temPar = false;
  Dados par;
};

// Called by the intake under the request mutex with the terminal's session.
void TrataDadosAdm(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                   SessaoPdv& sessao);

// `ExportaDadosAdmResposta`: the transactions of a module's reply with the session's Adm
// data, to the mirror log; nothing when the session's Adm date, operator and text2 are
// all empty. `depuracao`: the 'A' trace records.
void ExportaDadosAdmResposta(int modulo, std::span<const uint8_t> resposta, const SessaoPdv& sessao,
                             bool depuracao);

// The transactions of a reply (at most 10), from its 'H', 'h' and 'A' items. An 'H'
// shorter than 83 bytes or an 'h' shorter than 37 gives no entry.
std::vector<TransacaoAdm> ExtraiTransacoesResposta(int modulo, std::span<const uint8_t> resposta,
                                                   bool depuracao = false);

// The records of every entry (and pair); kind 516 instead when text1 or text2 of the
// session is longer than 12 characters.
void GravaRegistrosAdm(int modulo, const SessaoPdv& sessao, const std::vector<TransacaoAdm>& entradas,
                       bool depuracao = false);

// The data of one record of each kind.
std::vector<uint8_t> DadosRegistroAdm513(const SessaoPdv& sessao, const TransacaoAdm::Dados& d);
std::vector<uint8_t> DadosRegistroAdm516(const SessaoPdv& sessao, const TransacaoAdm::Dados& d);

// The session as its 208 bytes, field by field, the card text blanked.
std::array<uint8_t, kTamSessaoAdm> SessaoParaTrace(const SessaoPdv& sessao);

// `ExportaDadosAdmConfirmacao`: a confirmation of version 0x300 with a routing field, to
// the mirror log. Not built yet: nothing.
void ExportaDadosAdmConfirmacao(ContextoRecepcao& ctx, const TravaPedidos& t, SessaoPdv& sessao,
                                std::span<const uint8_t> msg);
