// Reply handling: what happens to a module's message between its reply queue and the
// terminal. The reader thread hands over each queue message (16-bit word + MensagemPdv);
// table loads go to the BIN and operator tables, replies of the administrative
// pseudo-terminals become reply files, and every other reply finds its terminal's session
// and gets, in order: the 'v' item, the removal of disabled items, the second copy of the
// receipt, the 'Z' item, the session's own items (terminal sessions only), the legacy
// header, the audit record, the alternative routing's view, the envelope, the send.
//
// Module messages are untrusted: one shorter than its header, or a reply whose session no
// longer exists, is dropped with a trace record ('G': routine and reason), never silently.
//
// A reply reaches a terminal only as the answer to the request it answers: the session's
// waiting request (SessaoPdv::aguardando) must be there, written to this module on the
// connection the session still has, with the reply's function code and header bytes 12-15
// (the terminal's digits and sequence). A reply that comes after its request was
// answered, given up (the terminal sent something else since, or its connection ended)
// or replaced is dropped with a 'G' record and a monitor message; a sale it approved is
// left to the module, whose time-out undoes what the terminal never confirms. Only the
// module's own-session message (class 0, function code 0x0F) goes as before.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "terminal_manager/links/links_modulo.h"


// Reply options of a terminal-open request.
constexpr uint32_t kOpcaoAberturaEmv = 0x02;           // a field "Emv"
constexpr uint32_t kOpcaoAberturaDadosCartao = 0x04;   // a field containing "HabDadosCartao"
constexpr uint32_t kOpcaoAberturaMonitor = 0x08;       // a field "Monit:"
constexpr uint32_t kOpcaoAberturaMaid = 0x20;          // a field "MAID:1"

// One message read from module `modulo`'s reply queue (the leading word included);
// `milissegundos` is what the reader noted for the audit record. Takes the locks it needs.
void TrataMensagemModulo(ContextoModulos& ctx, int modulo, std::vector<uint8_t>& mensagemQueue,
                         int32_t milissegundos);

// One request read from re-entry module `modulo`'s "\queues\zltrd." (the leading word
// included): audit record '5', then the intake with the module as origin.
void TrataPedidoReentrada(ContextoModulos& ctx, int modulo, std::vector<uint8_t>& mensagemQueue);

// The reply handling proper, under the request mutex: `resposta` is the reply
// MensagemPdv (current header, at least 30 bytes, data length within the bytes held) for
// `sessao` (a terminal's, or a re-entry module's entry). Ends with the one send of a final
// reply (EnviaQuadroResposta).
void TrataRespostaModulo(ContextoModulos& ctx, const TravaPedidos& t,
                         std::vector<uint8_t>& resposta, SessaoPdv& sessao, int modulo,
                         int32_t milissegundos);

// Replies of version 0x400 and above; takes the request mutex itself.
void TrataRespostaModulo0400(ContextoModulos& ctx, std::vector<uint8_t>& resposta, int modulo,
                             int32_t milissegundos);

// ---- Item builders (each returns kMsgOk or a wire refusal; the reply is unchanged then)
[[nodiscard]]
int IncluiServicoVersao(const ContextoModulos& ctx, std::vector<uint8_t>& resposta);
// The first run of 'I' items repeated after a '/' item when the company is listed for
// the module's network (takes the open-company mutex for the lookup).
[[nodiscard]]
int DuplicaComprovanteRede(ContextoModulos& ctx, std::vector<uint8_t>& resposta, int modulo);
// Appends 'Z' (H bytes 2-5, 77-82, 83-84) unless a 'Z' exists, there is no full 'H', or
// its code is not "00" on a reply of class other than 1. 1 added, 0 not, or a refusal.
[[nodiscard]]
int IncluiServicoZ(std::vector<uint8_t>& resposta);
[[nodiscard]]
int IncluiServicoQ027(std::vector<uint8_t>& resposta);
// Long-form 'Q' items "Q013" + texto1 and "Q014" + texto2, each when its text is not empty.
[[nodiscard]]
int IncluiServicosQ013Q014(std::vector<uint8_t>& resposta, std::string_view texto1,
                           std::string_view texto2);
[[nodiscard]]
int IncluiServicoMonitorPinPad(std::vector<uint8_t>& resposta, bool capturaAtiva);
// Reply options of a terminal-open request (`recebido` is the length received).
uint32_t FlagsRespostaAbertura(std::span<const uint8_t> pedido, size_t recebido);

// A dropped module message, as a trace record 'G' (and a console line with the trace).
void RegistraDescarteModulo(ContextoModulos& ctx, const char* rotina, std::string_view motivo);
