// The company's password in a terminal-open reply: the terminal needs it, so it goes out
// as it is, but every audit record and console dump of the reply shows '*' in its place,
// whichever path built the reply (the terminal manager's own answer, or a module's answer
// to an open routed to it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace lanvek {

constexpr uint8_t kServicoConfEmpresa = 'C';   // the company block of an open reply
constexpr size_t kTamSenhaConfEmpresa = 8;     // its first bytes: the company's password

// The password bytes of the first 'C' item become '*'. `inicioDados` is where the items
// start (30, or 22 for a legacy header); the walk stops at the first malformed item.
void MascaraSenhaConfEmpresa(std::span<uint8_t> msg, size_t inicioDados);

// True when `msg` is a terminal-open reply (function code 1, below version 0x400).
bool RespostaAbertura(std::span<const uint8_t> msg);

// The audit copy of a terminal-open reply without the password: the items start after the
// 30-byte header, or after the legacy 22-byte one when that is the layout whose data length
// matches the message (both when neither does). Anything else is left as it is.
void MascaraSenhaAbertura(std::span<uint8_t> msg);

// The working key of a card query reply (function code 0x15, below version 0x400): the
// terminal needs it, the audit record and the console dump do not. The 18 key characters
// of its item '3' (after the 2-character key code) become '*'; the layout stays. A reply
// of either header layout is masked as MascaraSenhaAbertura does.
constexpr uint8_t kServicoChaveTrabalho = '3';
constexpr size_t kTamItemChaveTrabalho = 20;
bool RespostaConsultaCartao(std::span<const uint8_t> msg);
void MascaraChaveConsulta(std::span<uint8_t> msg);

// Reply items that carry secrets for the terminal alone: the card-data key texts ('Q'
// items "013" and "014") and the owner-password results ('#'). Their values become '*'
// (the item codes stay) in the reply `msg` (either header); anything that does not read
// as items is left as it is.
constexpr uint8_t kServicoSenhaProprietaria = '#';
void MascaraItensSigilosos(std::span<uint8_t> msg);

// The audit copy and console dump of any reply to a terminal: the company password of an
// open reply, the working key of a card query reply and the secret items.
void MascaraRespostaAudit(std::span<uint8_t> msg);

}  // namespace lanvek
