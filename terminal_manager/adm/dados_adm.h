// The store's administrative data of a sale (the session's `DadosAdm`, from the "Adm:"
// routing field of version-0x300 requests), exported to the mirror log together with the
// identifiers of the transactions a module reply or a confirmation names, and the Adm
// data a terminal sends on its own.
//
// Records: kind 513 (short, A = 1, identifier the NSU, the day file of the transaction's
// network), or kind 516 (long, C = the network, identifiers "********", the session's
// company key and the NSU) when text1 or text2 is longer than 12 characters; kind 512
// (short, no identifier, the plain day file) for a class-1 0x55 request: 584 bytes.
//
// With audit.ini [DepuracaoDadosAdm] Habilita every step leaves an 'A' field record:
// "P3.1" the module and the session (its 208 bytes, the repeated-card control's card
// text blanked), "P3.2"/"P3.3" each kind-513 record of an entry/its pair (the data),
// "P3.4" the kind-513 record of a confirmation, "P3.5"/"P3.6" the kind-516 records,
// "P4.1"-"P4.3" each entry found in an 'H', 'h' or 'A' item; the field reader writes
// its own "P1".
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

inline constexpr int kMaxTransacoesAdm = 10;
inline constexpr size_t kTamSessaoAdm = 208;
inline constexpr size_t kTamRegistroAdm512 = 584;
inline constexpr size_t kMaxCodigosAdm = 32;
inline constexpr size_t kLarguraCodigoAdm = 15;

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

// `TrataDadosAdm`: a class-1 0x55 request, called by the intake under the request mutex
// with the terminal's session. Unless its third field reads as a non-zero number, the
// request's company and terminal, the "Adm:" date and time, its fourth field and its
// codes (a count field, then at most 32 codes) become a kind-512 record. The terminal
// always gets the reply of class 0 without items.
void TrataDadosAdm(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                   SessaoPdv& sessao);

// `CopiaCampoZeros`: the field at the front of `cursor` (up to its NUL or the end) into
// `destino`, right-justified and padded with '0'; the cursor then passes the field and its
// NUL. A field longer than `destino` is not copied and the cursor stays: false.
bool CopiaCampoZeros(std::span<uint8_t> destino, std::span<const uint8_t>& cursor);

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

// `ExportaDadosAdmConfirmacao`: a confirmation of version 0x300 with a routing field
// (called by the dispatch before the routing fields leave it). Its "Adm:" field becomes
// the session's `DadosAdm`; with a module in the first field and Adm data, the third
// field's date (4) and NSU (6) make one record of kind 513 (or 516) for the network the
// first field names, its transaction field "000000". `msg` is the whole request; a
// converted Adm date is written back into it.
void ExportaDadosAdmConfirmacao(ContextoRecepcao& ctx, const TravaPedidos& t, SessaoPdv& sessao,
                                std::span<uint8_t> msg);
