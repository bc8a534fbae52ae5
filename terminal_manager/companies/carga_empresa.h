// Company load, table reload, terminal open and close.
//
// Company load step (`CargaEmpresas::CarregaEmpresa`, called by the intake): before
// a terminal's message is handled, its company's entry in the open-company table must be
// loaded (`EstadoCarga` 2). The first message of a company moves the entry from 0 to 1
// and sends one `PedidoCarga` to every module whose link was ever started; that message
// and every other one of the company that comes meanwhile wait, with the open-company
// mutex let go, until a module's table load sets state 2 (its answer wakes the wait at
// once) or 15.5 s of waiting (31 pauses of 500 ms) have passed; the company then counts
// as loaded either way and later messages do not wait. An independent terminal's entry is loaded the same way, by module 125 alone.
//
// Table reload (class 1, function code 0xFE from a terminal): each data field of exactly
// 8 characters naming a loaded company asks every started module for its tables again;
// no reply.
//
// Terminal open (class 1, function code 1) and close (2): broadcast to the connected
// modules as function codes 3 and 4 by the dispatch, then answered here:
//   open:  class 0, items 'D' "Terminal Aberto" (n 16), 'C' the 81-byte company block
//          (n 82), 'v' the version text (n 16);
//   close: class 0, item 'D' "Terminal Fechado" (n 17).
// The 'C' block carries the company's password (block bytes 0-7, file bytes 28-35): the
// terminal needs it, so it goes out in the reply as it is, but the audit record and the
// console dump of the reply show '*' in its place, and every buffer that held it is
// wiped.
//
// Threads and locks: the load step and the reload run on the intake's threads under the
// open-company mutex (the caller's TravaEmpresas), which they let go of while they send
// (each send takes the request mutex) and while they pause. The answers run under the
// request mutex (the dispatch's TravaPedidos).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_manager/audit/mascara_senha.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/companies/links_carga.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/config/versao.h"

namespace lanvek {

constexpr unsigned kPausaCargaMs = 500;
constexpr int kMaxPausasCarga = 31;          // 15.5 seconds at most
constexpr int kModuloTerminalIndependente = 125;

// The company block of the open reply and where its parts come from.
constexpr size_t kTamBlocoConfEmpresa = 81;
constexpr std::string_view kTextoTerminalAberto = "Terminal Aberto";
constexpr std::string_view kTextoTerminalFechado = "Terminal Fechado";
constexpr size_t kPosSenhaConfEmpresa = 28;    // 8 bytes: the company's password
constexpr size_t kPosDataConfEmpresa = 48;     // replaced by the computed YYYYMMDD
constexpr size_t kPosDiasConfEmpresa = 88;     // days (byte 91 NUL) or MMDD
constexpr size_t kTamRespostaAbertura = 130;   // header, 'D' and 'C' items

// ---- Dates of the company block ----------------------------------------------------------

// `CalculaDataDias`: `hoje` plus `dias` days, as "DDMMYY".
std::string CalculaDataDias(int dias, const std::tm& hoje);
// `CompletaAnoData`: "YYYY" + `mmdd` (4 bytes as they stand): this year, or the next one
// when today's MMDD compares greater (as text) than `mmdd`.
std::string CompletaAnoData(std::span<const uint8_t, 4> mmdd, const std::tm& hoje);
// The block's MMDD: file bytes 88-91 as they stand, or, when byte 91 is NUL, the month
// and day of today plus the decimal number written at byte 88.
std::array<uint8_t, 4> DataConfEmpresa(const ConfEmpresa& conf, const std::tm& hoje);

// The 81-byte block of the 'C' item. Writes the computed YYYYMMDD into bytes 48-55 of
// `conf` (the terminal manager's copy of the file).
std::array<uint8_t, kTamBlocoConfEmpresa> MontaBlocoConfEmpresa(ConfEmpresa& conf,
                                                                const std::tm& hoje);

// `MontaItensTerminalAberto`: `resposta` (the request's 30-byte header at least) becomes
// the header with class 0 and data length 100, then 'D' "Terminal Aberto" and 'C' with
// the block. Returns its length, 130; 0 when `resposta` holds fewer than 30 bytes.
size_t MontaItensTerminalAberto(std::vector<uint8_t>& resposta, ConfEmpresa& conf,
                                const std::tm& hoje);

// ---- The company load step -------------------------------------------------------------------

// The intake's company load on the open-company table (the intake context's `carga`).
class CargaEmpresas {
 public:
  // `tab`, `cfg` and `modulos` (links_carga.h) must outlive the object.
  CargaEmpresas(TabEmpresasAbertas& tab, const ConfigLanvek& cfg, GanchosCargaEmpresa& modulos);

  TabEmpresasAbertas& Tabela() const { return tab_; }

  // The table reload request (class 1, 0xFE): see the file comment.
  void RecarregaTabelas(TravaEmpresas& t, std::span<const uint8_t> msg);

  // The load step. The company's entry is found or made (and the terminal's own, for an
  // independent terminal); with PermiteAlterarNumeroTerminal the terminal code may be
  // shifted in place; then the wait. EmpresaSumiu, with the text of MsgSemMemoria, when
  // an entry could not be made or vanished during the wait.
  ResultadoCargaEmpresa CarregaEmpresa(ContextoRecepcao& ctx, TravaEmpresas& t,
                                       std::span<const uint8_t, 8> chave,
                                       std::span<uint8_t, 8> terminal, bool comTerminal,
                                       EmpresaCarregada& empresa, std::string& textoErro);

 private:
  // Steps 3-4 of the load for the entry of (empresa, terminal): the load request when the
  // state is 0, the wait while it is 1, state 2 at the end. The entry, or null when it
  // vanished.
  EmpresaAberta* AguardaCarga(TravaEmpresas& t, std::span<const uint8_t, 8> empresa,
                              std::string_view terminal);
  void PedeCarga(TravaEmpresas& t, std::span<const uint8_t, 8> empresa, std::string_view terminal);

  TabEmpresasAbertas& tab_;
  const ConfigLanvek& cfg_;
  GanchosCargaEmpresa& ganchos_;
};

// ---- Terminal open and close ------------------------------------------------------------------

// The dispatch's answers to a broadcast terminal open and close. The open also records the
// terminal's reported version (versions/) and adds the optional items it asked for: EMV
// tables (emv/), card-data keys, PIN-pad capture (pinpad/).

// `RespondeAberturaTerminal`: the open reply from the company file the intake read (read
// again here when `conf` is null; without it the reply is the "S5" error); `versao`
// gives the 'v' item.
void RespondeAberturaTerminal(ContextoRecepcao& ctx, const TravaPedidos& t,
                              std::vector<uint8_t>& msg, SessaoPdv& sessao,
                              const ConfEmpresa* conf, const TextosVersao& versao);
// `RespondeFechamentoTerminal`.
void RespondeFechamentoTerminal(ContextoRecepcao& ctx, const TravaPedidos& t,
                                std::vector<uint8_t>& msg, SessaoPdv& sessao);

}  // namespace lanvek
