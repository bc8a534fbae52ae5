// What fills the BIN context: the start-up loads of the card lists and tables, the
// per-company tables, the dynamic ranges that modules send, and the range dumps. The
// tables themselves (faixas_bin.h, listas_cartoes.h) know nothing of the context; this
// file is where they meet it.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "terminal_manager/bin/faixas_bin.h"
#include "terminal_manager/bin/listas_cartoes.h"

class ContextoBins;
struct BinsEmpresa;

// `DumpFaixasBin`: nothing unless HabilitaDumpRanges or the verbose trace is on. With
// HabilitaDumpRanges, appends the dump to "/zelto/audit/ranges-<empresa>-<date>.txt"
// (lines ending CR LF, as the text-mode file always had); with the trace, also to the
// console. A company code that is not 8 letters or digits (nor "********" or
// "00000000") gets no file.
void DumpFaixasBin(const ContextoBins& ctx, const TabFaixasBin& tab, std::string_view empresa,
                   std::string_view rotulo);

// ---- Dynamic loads -------------------------------------------------------------------------

// Results of CarregaBinsDinamicos.
enum class ResultadoCargaBins {
  Aplicada,             // the load went to its table(s)
  MensagemInvalida,     // shorter than its header, or data beyond the bytes held
  ModuloNaoConfigurado, // the reply queue is not the one of a linked module 1-249
  EmpresaInvalida,      // not "********" nor a valid company code
  EmpresaNaoAberta,     // no entry for it (or, terminal-wide, no company entry): ignored
  EmvModulo4,           // module 4 for a company with its own EMV tables: ignored
};

// `CarregaBinsDinamicos`: the table load (function code 0xFE, not an operator load) that
// module `modulo` sent on its reply queue; `msg` is the whole MensagemPdv. Called with
// the open-company mutex held. Company "********" loads `TabBinsDinamicos`; a company
// code loads the dynamic table of its open entry (terminal-wide for an independent
// terminal's entry, seeded from the company's own table), and a company-wide load also
// each of the company's independent-terminal entries. Items: 'c'/'o' Credito, 'd'
// Debito, 'f' Combustivel, '8' "Bin Oito" ranges (before the first one the module's
// earlier ranges are removed), 'y' capability bits; others are skipped; a malformed item
// ends the walk. Module 51 empties the "Bins" list of hipercard.ini. Each table is sorted,
// published and dumped.
ResultadoCargaBins CarregaBinsDinamicos(ContextoBins& ctx, int modulo,
                                        std::span<const uint8_t> msg);

// Start-up, once the module links are mapped: when network 5 is served by module 5, the
// range "600300-600399" with network 5 joins the Credito list of `TabBinsDinamicos`.
void IncluiFaixaPadraoRede5(ContextoBins& ctx);

// The reload's dump when HabilitaDumpRanges went on: `TabBinsDinamicos` and the dynamic
// table of every open company, labelled "********". Open-company mutex held.
void DumpTodasFaixasDinamicas(ContextoBins& ctx);

// ---- Start-up loads ----------------------------------------------------------------------

// `CarregaRedeSegundaVia`: lanvek.ini [RedeSegundaVia], key = company code (at most 8
// characters), value (up to 99 characters, not empty) = ';'-separated networks 0-249.
void CarregaRedeSegundaVia(ContextoBins& ctx);

// `CarregaListasCartao`, in the designed order: the network lists, the two voucher lists,
// sorvan2.ini, `CarregaBloqueioBins`, company 0's configured table (emptied, then
// `CarregaTabRot`), and the card-brand tables.
void CarregaListasCartao(ContextoBins& ctx);

// `CarregaTabTBins`: tbins.cnf (the built-in default when missing, empty, or of a size
// that fails the check) and tcred.cnf (no check; missing: no records).
void CarregaTabTBins(ContextoBins& ctx);

// `CarregaBloqueioBins`: only with lanvek.ini [BloqueioBins] "HabilitaBloqueioBins".
void CarregaBloqueioBins(ContextoBins& ctx);
// `RegistraBinsBloqueados`: the audit records (type 0) "nBinsBloqueadosRedecard= %d",
// and with blocked ranges "nMaxBinsBloqueadosRedecard= %d", the monitor message
// "Tratando %d bins bloqueados" and the ranges as "%08u%08u" pairs, 1024 a record.
void RegistraBinsBloqueados(ContextoBins& ctx);

// `CarregaEmpresasTronsa`: the companies of Tronsa_R.ini (exactly 8 characters each).
void CarregaEmpresasTronsa(ContextoBins& ctx);

// Per company (only with HabilitaBinsPorEmpresa): the company's own tbins.cnf under the
// size check (null when absent or failing), and getnet.ini [Geral] "BinsCredito" (null
// unless it has an entry). A company code that is not 8 letters or digits has neither.
std::shared_ptr<const TabTBins> CarregaTBinsDaEmpresa(const ContextoBins& ctx,
                                                      std::string_view empresa);
std::shared_ptr<const ListaBinsRede> CarregaGetnetDaEmpresa(const ContextoBins& ctx,
                                                            std::string_view empresa);

// The entry's BIN part as the open-company table creates it: the company's tabrot.bin,
// and when that gives no table (result other than 0) its own tbins.cnf and getnet list.
// Runs with the open-company mutex held (the table's insertion).
std::shared_ptr<BinsEmpresa> CriaBinsEmpresa(const ContextoBins& ctx, std::string_view empresa,
                                             std::string_view terminal);
