// Administrative request and reply files: outside administration tools drop a request
// as "/zelto/tmp/zelto_tx.999" (parameter set-up), ".998" (summary) or ".901" (detailed
// query): u16 little-endian length L, then a MensagemPdv of L bytes whose terminal code
// ends in the file's suffix. `LeArquivosAdm` takes each file (and deletes it), sends the
// request to its module and the module's reply comes back as "/zelto/tmp/zelto_rx.<n>"
// (same layout), written under a temporary name and then moved into place.
//
// The reply file's name is built only from the numeric pseudo-terminal (999, 998, 901)
// of the reply, never from its raw terminal bytes; every writer uses a temporary name of
// its own, so concurrent replies never mix in one temporary file.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "terminal_manager/links/links_modulo.h"

constexpr const char* kDiretorioAdm = "/zelto/tmp/";
constexpr size_t kMaxArquivoAdmTx = 1024;
constexpr unsigned kPausaArquivosAdmMs = 400;
constexpr int kTentativasRenomeiaAdm = 100;
constexpr unsigned kPausaRenomeiaAdmMs = 500;
constexpr int kModuloAdm999 = 1;               // module of the .999 set-up
constexpr int kModuloConsultaDetalhada = 11;  // module of the .901 queries
constexpr std::string_view kTextoAdmCartaoInvalido = "Cartao Invalido";

// The pseudo-terminals of the administrative files.
constexpr bool TerminalAdm(int32_t n) { return n == 999 || n == 998 || n == 901; }

// One pass over the three request files, in the order .999, .998, .901. Returns how many
// requests were taken (sent or answered).
int LeArquivosAdmUmaPassada(ContextoModulos& ctx);

// Starts the poller thread `LeArquivosAdm` (a pass every 400 ms until the context stops).
// 0, or the thread error.
int IniciaLeArquivosAdm(ContextoModulos& ctx);

// Writes a reply MensagemPdv as "zelto_rx.<n>", n the reply's pseudo-terminal: its
// terminal number when that is 999, 998 or 901, else the one its code ends in. 1 when
// the final file is in place; 0 when the reply names no pseudo-terminal, is shorter than
// its header or the file cannot be written. A .901 reply is converted back to the legacy
// header when its request came with one, and scrambled when comunic.cnf asks for it.
[[nodiscard]]
int GravaArquivoAdmRx(ContextoModulos& ctx, std::span<const uint8_t> resposta);

// The answer of a request whose module is not connected: class 255, one 'D' item
// "Cartao Invalido" (47 bytes), written as the reply file. Returns GravaArquivoAdmRx's.
[[nodiscard]]
int RespostaAdmCartaoInvalido(ContextoModulos& ctx, std::span<const uint8_t> pedido);
