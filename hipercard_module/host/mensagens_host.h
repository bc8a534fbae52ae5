// Host request messages: the table of message definitions and `montamsg`, which builds
// every message the module sends to the host: the sign-on 0800, the sales 0200 (function
// codes 48, 50, 56), the cancellations 0400 (54, 55, 58), the undo 0420, the answer to a
// host inquiry 0610, and the confirmation 0202 (`MontaMsgConfirmacao`).
//
// A definition names the MTI, the processing code and the ordered data elements; each
// element's value comes from the terminal's request (context request buffer), the record
// being built for a new transaction (context record buffer), a logged record (undo,
// confirmation, inquiry), the received 0600, or the current company (empresa_corrente.h),
// and is written through FormataCampoIso. Elements that have nothing to carry remove
// themselves (their bit is cleared, nothing is written).
//
// Placeholders: the elements 7, 11, 12 and 13 of the 0800, 0200 and 0400 are written as
// zeros and their offsets returned in MensagemHost; the log writer stamps the NSU, date and
// time there when it assigns them (fluxo.cpp, the sign-on).
//
// Results: kMontaMsgOk (0) with the message in MensagemHost::bytes; kMontaMsgSemDefinicao
// (2, console "TRN INDEFINIDA"); kMontaMsgCampoIndefinido (3, console "CAMPO
// INDEFINIDO"); kMontaMsgRespostaPronta (160: the terminal's reply is in the context's
// reply buffer, nothing is to be sent to the host); kMontaMsgSemEmpresa (12) when the
// message needs the company's blocks and that company is not the current one; or the
// error of an element (5, 6, 10, 16 from the codec, 30 fee above the company's limit) or
// of the request data (dados_pedido_host.h). On any result but 0 MensagemHost is empty.
//
// Everything here runs under the module mutex: it reads and writes the context's
// buffers and ContadorStan.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hipercard_module/host/dados_pedido_host.h"
#include "txlog/escritor_log.h"

class ContextoModulo;
class MensagemRecebidaIso;
class RegistroLog;

// A host message as the builder leaves it, with the places where the log writer stamps
// the NSU, date and time. A place is the offset of the field's value inside `bytes`, or
// kSemCampoHost; the flow passes a place to the log writer only when the field's width
// lies inside `bytes`.
inline constexpr size_t kSemCampoHost = static_cast<size_t>(-1);
struct MensagemHost {
  std::vector<uint8_t> bytes;
  size_t posCampo7 = kSemCampoHost;   // MMDDhhmmss (10)
  size_t posCampo11 = kSemCampoHost;  // NSU (6)
  size_t posCampo12 = kSemCampoHost;  // hhmmss (6)
  size_t posCampo13 = kSemCampoHost;  // MMDD (4)
};

// The log writer's stamp (escritor_log.h) of `largura` bytes at the place `pos` of
// `msg`; a stamp with nowhere to go when the place is kSemCampoHost or runs past the
// message.
CarimboLog CarimboMensagem(int tag, MensagemHost& msg, size_t pos, size_t largura);

// The log write of a new host request (the sign-on's 0800, the flow's 0200 and 0400):
// GravaLog of `registro` for `empresa`, stamping the NSU, date and time the log assigns
// into the record and into `msg` (fields 11 and 7; with `dataHoraLocal` also the local
// date and time, fields 13 and 12). A failed write leaves the audit text `textoErro` (a
// format that takes the error number) and returns GravaLog's error; 0 otherwise.
int GravaLogPedidoHost(ContextoModulo& ctx, std::string_view empresa, RegistroLog& registro,
                       MensagemHost& msg, bool dataHoraLocal, const char* textoErro);

// Results besides the error numbers of TraduzCodigoErro.
inline constexpr int kMontaMsgOk = 0;
inline constexpr int kMontaMsgSemDefinicao = 2;
inline constexpr int kMontaMsgRespostaPronta = 160;  // the terminal's reply is built
inline constexpr int kMontaMsgCampoIndefinido = 3;
inline constexpr int kMontaMsgSemEmpresa = 12;
inline constexpr int kMontaMsgExcedeTaxa = 30;

// Frame types of envia_host for each message: 0 an answer is expected (0800, 0200, 0400,
// 0420), 1 none (0202, 0610).
inline constexpr uint8_t kQuadroComResposta = 0;
inline constexpr uint8_t kQuadroSemResposta = 1;

// What a build by MTI reads besides the context.
struct FontesMsgHost {
  // 0420: the record being undone; 0610: the read-back record of the inquired
  // transaction (element 3).
  const RegistroLog* registro = nullptr;
  // 0610: the parsed 0600 being answered (its text must outlive the build).
  const MensagemRecebidaIso* recebida = nullptr;
  // 0610: the answer code of element 39 (2 characters).
  std::string_view codigoResposta;
};

// `ProcuraDefinicaoMsg`: the index in the table of the definition for a terminal function
// code (selector 0), or for an MTI compared on 4 characters (selector 1). The function
// code lookup never selects the definitions chosen by MTI: a request with function code
// 0 has no definition.
bool ProcuraDefinicaoMsg(uint8_t codigoFuncao, size_t& indice);
bool ProcuraDefinicaoMsg(std::string_view mti, size_t& indice);

// `montamsg` by the function code of the request in the context's request buffer
// (sales and cancellations). The request has passed the dispatch's checks; the flow has
// filled the record's header fields and made the company current.
[[nodiscard]]
int montamsg(ContextoModulo& ctx, uint8_t codigoFuncao, const FontesMsgHost& fontes,
             MensagemHost& msg);
// `montamsg` by MTI: "0800" (sign-on for the request in the request buffer and the
// current company), "0420" (fontes.registro: the undo record), "0610" (fontes.recebida,
// fontes.registro, fontes.codigoResposta). Without the source its definition reads, the
// MTI counts as undefined (kMontaMsgSemDefinicao).
[[nodiscard]]
int montamsg(ContextoModulo& ctx, std::string_view mti, const FontesMsgHost& fontes,
             MensagemHost& msg);

// The same builds by name.
[[nodiscard]] int MontaMsgSignOn(ContextoModulo& ctx, MensagemHost& msg);
// Takes the next ContadorStan value (980000 after 999999) for element 11.
[[nodiscard]]
int MontaMsgDesfazimento(ContextoModulo& ctx, const RegistroLog& desfeito, MensagemHost& msg);
[[nodiscard]]
int MontaMsgRespostaConsulta(ContextoModulo& ctx, const MensagemRecebidaIso& msg0600,
                             const RegistroLog& lido, std::string_view codigoResposta,
                             MensagemHost& msg);
// `MontaMsgConfirmacao`: the 0202 of a logged record (element 39 "86" when the record's
// state is 5, 6 or 134).
[[nodiscard]]
int MontaMsgConfirmacao(ContextoModulo& ctx, const RegistroLog& registro, MensagemHost& msg);
