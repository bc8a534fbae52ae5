// Replies the terminal manager builds itself, and the local acknowledgement of
// confirmations.
//
// Two builders make replies in the terminal's own format (the request's 30-byte header,
// then items: length byte n = data + 1, tag, data):
//  - `MontaResposta`: the request's header with the class given and the items as data
//    (at most kMaxDadosMontaResposta bytes of items); the disabled-items filter of the
//    reply path (itens_resposta.h) runs over it before it is sent;
//  - `RespostaErro` (`RespostaErroS1`): the request in its
//    own buffer becomes the error reply: class 255 (or the caller's), a 'D' item with the
//    text and an 'H' item of 85 bytes, zero but for the 2-character code in bytes 0-1.
//    Data length = text length + 89.
// Both are then sent alike (`EnviaMensagem`): back to the legacy 22-byte header for a
// legacy session, then the one send of a final reply (EnviaQuadroResposta).
//
// Local acknowledgement: some confirmation-class requests get their own header back from
// the terminal manager at once, after they were handed to their module
// (`ConfirmacaoLocal` decides and rewrites; `EnviaConfirmacaoLocal` sends).
//
// Everything here runs under the request mutex (the caller's TravaPedidos).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/links/modulos_despacho.h"
#include "terminal_manager/intake/recepcao.h"

// Room for the items of one MontaResposta.
constexpr size_t kMaxDadosMontaResposta = 260;

// One item of a reply built here.
struct ItemResposta {
  uint8_t tag;
  std::span<const uint8_t> dados;
};

// `MontaResposta`. Items are written whole, in the order given, while they fit the room
// of kMaxDadosMontaResposta bytes and the short item form (at most 254 data bytes); the
// first one that does not, and every one after it, is left out (callers stay within the
// room). The audit file is opened (and its banner written) before the first one goes.
void MontaResposta(ContextoRecepcao& ctx, const TravaPedidos& t, uint8_t classe,
                   std::span<const uint8_t> pedido, SessaoPdv& sessao,
                   std::span<const ItemResposta> itens);

// `RespostaErro`: the request in `msg` becomes the error reply and is sent.
void RespostaErro(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                  SessaoPdv& sessao, uint8_t classe, std::string_view codigo,
                  std::string_view texto);

// `EnviaMensagem`: a built reply, back to the legacy header for a legacy session, sent.
void EnviaMensagem(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                   SessaoPdv& sessao);

// `RespondeSubFuncaoInvalida`: the reply of an unserved sub-function, class 255 with the
// 'D' item `MsgSubFuncaoInvalida`.
void RespondeSubFuncaoInvalida(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::vector<uint8_t>& msg, SessaoPdv& sessao);

// `RespostaErroS1`: RespostaErro with the code "S1".
void RespostaErroS1(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                    SessaoPdv& sessao, uint8_t classe, std::string_view texto);

// `ConfirmacaoLocal`: true when the request in `msg` (a current-header message), about to
// go to `modulo`, must be acknowledged locally after it is sent:
//  1. class 2 with function code 'p', 'r', 'w' or 'x': true unless the module is 1;
//  2. other classes than 0x82, 0x83, 0x86, 0x87: false;
//  3. company "********" becomes "00000000" in the request;
//  4. a module that announced capability kFlagModuloSemConfirmacaoLocal: false;
//  5. module 8 while network 8 is configured, modules 28, 55, 67, 106, 148: false;
//  6. class 0x82 becomes 0x80 and 0x83 becomes 0x81 in the request; true, except module
//     125 with class 0x86 or 0x87.
bool ConfirmacaoLocal(GanchoModulos& modulos, const ConfigLanvek& cfg, int modulo,
                      std::span<uint8_t> msg);

// `EnviaConfirmacaoLocal`: sends `cabecalho` (the request's header as it was before
// ConfirmacaoLocal) with data length 0 to the session: dump, audit record '1', envelope
// unless re-entry, frame. No legacy conversion.
void EnviaConfirmacaoLocal(ContextoRecepcao& ctx, const TravaPedidos& t,
                           std::span<const uint8_t, kTamCabecalhoPdv> cabecalho,
                           SessaoPdv& sessao);
