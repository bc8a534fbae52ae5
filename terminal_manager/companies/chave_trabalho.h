// Three small services shared by the card-query replies, the card checks, the intake and
// the open-company table:
//  - the 20-character working-key field that card-query replies carry for the PIN-pad,
//    built from a key file that another program of the suite writes into the scratch
//    directory;
//  - the shift of terminal codes "UN" + six digits by a per-company offset from a start
//    date on;
//  - whether a network's cards carry no brand code.
//
// Key file "/zelto/tmp/___wk___.ini" (written outside the system): sections named by an
// 8-character company code or "00000000"; keys "Visanet", "Redecard" or a network number
// in decimal; values of 18 characters. The values are keys: they are read with the plain
// profile reader (never the audited one), nothing here writes them anywhere but into the
// caller's field, and the read buffers are wiped.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/links/modulos_despacho.h"

constexpr size_t kTamChaveTrabalho = 20;        // 2-character key code + 18 of key text
constexpr size_t kTamTextoChaveTrabalho = 18;
constexpr const char* kArqChaveTrabalho = "/zelto/tmp/___wk___.ini";
// The field when no key applies: "99" and eighteen '0'.
constexpr std::string_view kChaveTrabalhoNeutra = "99000000000000000000";

// `MontaChaveTrabalho`: the working-key field of `rede` for the company and terminal
// codes (texts of at most 8 characters):
//  - network 4: section = company, key "Visanet", code "01";
//  - network 5: section "00000000" with the Redecard version switch, else the company;
//    key "Redecard"; a value of exactly 18 characters gives "02" + value; otherwise on as
//    for any other network;
//  - network 57: section = company, key "57", code "M1";
//  - other networks: nothing unless [MasterKeyCorvane] Habilita; with ConfiguraPorTerminal,
//    the company's terminais.ini [Geral] TipoConfiguracaoMk (-1: the global default
//    ConfiguracaoPadraoPorTerminal) 0 gives nothing, 1 gives nothing when the terminal's
//    [<terminal>] HabilitaMkCv is 0; then section "00000000", key = the network number,
//    code = IdMasterKeyCorvane (a code that is not 2 characters gives nothing).
// The key is read at most 18 characters long; exactly 18 give code + key, anything else
// the neutral field.
void MontaChaveTrabalho(const ConfigLanvek& cfg, std::span<char, kTamChaveTrabalho> campo,
                        int rede, std::string_view empresa, std::string_view terminal);

// The terminal-code shift of one company, kept in its open-company entry.
struct OffsetTerminal {
  int32_t dataInicio = 0;  // YYYYMMDD from which the shift applies; 0 = off
  int32_t offset = 0;      // added to the six digits; 0 or less = off
};

constexpr const char* kArqOffsetTerminalEmpresa = "/zelto/config/offsetterminal.ini";
constexpr int32_t kPrimeiraDataOffset = 20050102;

// `LeOffsetTerminal`: [<company>] DataInicio and Offset of offsetterminal.ini (both -1
// when missing; plain reads). A start date before 20050102 switches the shift off (start
// date 0, offset 0); an offset of 0 or less gives start date 0.
void LeOffsetTerminal(std::string_view empresa, OffsetTerminal& o);

// `AplicaOffsetTerminal`: 1 when it rewrote `terminal` in place, else 0. Only with an
// offset above 0, from the start date on (`hoje` as YYYYMMDD), for a code beginning "UN"
// in either case, and when the six digits plus the offset stay at most 999999: they are
// then written back as "%06d".
[[nodiscard]]
int AplicaOffsetTerminal(const OffsetTerminal& o, std::span<uint8_t, 8> terminal, int32_t hoje);
// The same with today's local date (AgoraZelto).
[[nodiscard]]
int AplicaOffsetTerminal(const OffsetTerminal& o, std::span<uint8_t, 8> terminal);

// `RedeSemBandeira`: 1 when the network's cards carry no brand code: its module
// announced capability bit 8 (networks 1-249 only), or it is one of the fixed list; else 0.
constexpr uint32_t kFlagModuloSemValidacao = 8;
int RedeSemBandeira(GanchoModulos& modulos, int rede);
