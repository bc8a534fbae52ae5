// The EMV tables as the terminals meet them: the version and hash items of a terminal
// open that asked for "Emv" (also on module replies to sessions that asked for EMV), and
// the table request (class 1, function code 0), which hands out one table of one network
// from the company's consolidated file (consolidado_emv.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/intake/recepcao.h"

// What the EMV tables work on, reached through `ContextoRecepcao::emv`; made by the
// start-up, it must outlive the context.
struct ContextoTabelasEmv {
  ContextoTabelasEmv(const ConfigLanvek& cfg, lanvek::TabEmpresasAbertas& empresas)
      : cfg(cfg), empresas(empresas) {}
  const ConfigLanvek& cfg;              // "EnviaHashCompletoTabelas"
  lanvek::TabEmpresasAbertas& empresas; // its entries' table states, its clock and file times
};

// Error texts of the table request.
constexpr std::string_view kErroVersaoTabEmv = "Versao Tab EMV!";
constexpr std::string_view kErroIndiceTabEmv = "Ind. Tab EMV Inv";
constexpr std::string_view kErroMemoriaTabEmv = "Memoria Tab EMV!";
constexpr std::string_view kErroAdquirenteEmv = "Adiq. EMV Inv";
constexpr size_t kMaxRegistroPedidoEmv = 767;

// `RespondeTabelaEmv`: called by the intake under the request mutex with a session made
// for the message (no re-entry module). `terminalProprio`: the terminal has an entry of
// its own (its files lie in its directory); `empresaPar`: the company has a paired company.
// Reads the file without the open-company mutex: the file only changes by a rename.
// The reply carries whole records while its item and data lengths fit their 16 bits; its
// count says how many went.
void RespondeTabelaEmv(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                       SessaoPdv& sessao, bool terminalProprio, bool empresaPar);

// `IncluiTabelasEmvAbertura`: the 'R' items of the company (the reply header's company and
// terminal) appended to `resposta`; `indicador` is the session's multi-brand indicator,
// `maid` whether the terminal sent "MAID:1". Takes the open-company mutex itself (callers
// hold the request mutex). Nothing without the context or the company's entry.
void IncluiTabelasEmvAbertura(ContextoRecepcao& ctx, std::vector<uint8_t>& resposta,
                              int indicador, bool maid);
