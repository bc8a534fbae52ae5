// Replies the terminal manager builds itself, and the local acknowledgement of
// confirmations.
//
// Two builders make replies in the terminal's own format (the request's 30-byte header,
// then items: length byte n = data + 1, tag, data):
//  - `MontaResposta` (RespostasLanvek::MontaResposta): the request's header with the
//    class given and the items as data (at most kMaxDadosMontaResposta bytes of items);
//    the disabled-services filter of the reply path runs over it before it is sent;
//  - `RespostaErro` (GanchoRespostas::RespostaErro, `RespostaErroS1`): the request in its
//    own buffer becomes the error reply: class 255 (or the caller's), a 'D' item with the
//    text and an 'H' item of 85 bytes, zero but for the 2-character code in bytes 0-1.
//    Data length = text length + 89.
// Both are then sent alike (GanchoRespostas::EnviaMensagem): back to the legacy 22-byte
// header for a legacy session, the console dump with the verbose trace in simulator
// mode, the audit record '1' with the session's connection and number, the envelope of
// the session's reply mode unless the session is a re-entry module's, and the frame
// (16-bit little-endian length, message) to the session's connection.
//
// Local acknowledgement: some confirmation-class requests get their own header back from
// the terminal manager at once, after they were handed to their module
// (`ConfirmacaoLocal` decides and rewrites; `EnviaConfirmacaoLocal` sends).
//
// Everything here runs under the request mutex (the caller's TravaPedidos).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/intake/despacho.h"
#include "terminal_manager/intake/recepcao.h"

// Room for the items of one MontaResposta.
constexpr size_t kMaxDadosMontaResposta = 260;

// The disabled-services filter of the reply path (`RetiraServicosDesabilitados`): may
// remove items from the reply in `msg` (a current-header message) and shorten it.
// Default: nothing is disabled.
class GanchoServicosDesabilitados {
 public:
  virtual ~GanchoServicosDesabilitados() = default;
  virtual void RetiraServicosDesabilitados(std::vector<uint8_t>& msg);
};

// The service's filter: the reply path's own (`RetiraServicosDesabilitados` over the
// tags of geral.002 loaded into the module links' context).
class ServicosDesabilitadosPorLinks : public GanchoServicosDesabilitados {
 public:
  explicit ServicosDesabilitadosPorLinks(const ContextoModulos& links) : links_(links) {}
  void RetiraServicosDesabilitados(std::vector<uint8_t>& msg) override;

 private:
  const ContextoModulos& links_;
};

class RespostasLanvek : public GanchoRespostas {
 public:
  // `audit`: the builder whose audit file MontaResposta opens on its first use (may be
  // null: the first audit record opens it anyway).
  explicit RespostasLanvek(AuditLanvek* audit = nullptr);

  // `MontaResposta`. Items are written whole, in the order given, while they fit the
  // room of kMaxDadosMontaResposta bytes and the short item form (at most 254 data
  // bytes); the first one that does not, and every one after it, is left out (callers
  // stay within the room).
  void MontaResposta(ContextoRecepcao& ctx, const TravaPedidos& t, uint8_t classe,
                     std::span<const uint8_t> pedido, SessaoPdv& sessao,
                     std::span<const Item> itens) override;

  GanchoServicosDesabilitados* servicosDesabilitados;

 private:
  AuditLanvek* audit_;
  std::atomic<bool> usado_{false};
};

// `RespostaErroS1`: RespostaErro with the code "S1", through the context's reply hook.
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
