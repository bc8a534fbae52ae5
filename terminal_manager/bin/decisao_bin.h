// BIN decision chains: which module serves a card, from the card text, the company and
// the terminal. `DeterminaRedeCredito` (credit group), `DeterminaRedeDebito` (debit group
// and debit card queries) and `DeterminaRedeTipoBin` (fuel and "Bin Oito" queries) each
// walk a fixed chain of tests and return the first module number a test yields, 251 for
// none: the configured range tables of the company and of the installation, the network
// lists, fixed prefixes and check-digit rules, the flat files tcred.cnf and tbins.cnf,
// the dynamic ranges the modules announce, and brand rules.
//
// This file also holds the context every BIN piece works in (`ContextoBins`): the tables
// loaded at start-up, the installation's dynamic table, the module capability flags, the
// modules (the seam of links/modulos_despacho.h) and the open-company table it asks
// about, and the BIN part of an open-company entry (`BinsEmpresa`), which the
// open-company table owns.
//
// Threads: the chains run on the request path without the open-company mutex. They read
// start-up tables (never changed afterwards) and published dynamic tables (a snapshot
// per search, see faixas_bin.h); the open entry of a company comes from the table as a
// shared_ptr, so an entry dropped by the table stays alive while a decision uses it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basico/os2/os2.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/bin/faixas_bin.h"
#include "terminal_manager/bin/listas_cartoes.h"

class ContextoBins;
class GanchoModulos;
namespace lanvek {
class TabEmpresasAbertas;
class AvisoCargaEmpresa;
}

constexpr int kSemRede = 251;  // no network / no module

// ---- The BIN part of an open company ---------------------------------------------------

// What an `EmpresaAberta` (company, or company and independent terminal) holds for the
// card rules. Made by CriaBinsEmpresa (carga_bins.h) when the entry is created; the open-company table
// keeps the shared_ptr for the entry's life. Everything but the dynamic table, the EMV
// flag and the Visa4 cache is fixed once made.
struct BinsEmpresa {
  BinsEmpresa(std::string_view empresa, std::string_view terminal);
  BinsEmpresa(const BinsEmpresa&) = delete;
  BinsEmpresa& operator=(const BinsEmpresa&) = delete;

  const std::string empresa;   // company code, up to 8 characters (cut at a NUL)
  const std::string terminal;  // independent terminal's code; empty: the company's entry

  TabFaixasBin configurada;                      // its tabrot.bin
  std::shared_ptr<const TabTBins> tbins;         // its own tbins.cnf, or none
  std::shared_ptr<const ListaBinsRede> getnet;   // its own getnet.ini "BinsCredito", or none
  TabelaFaixasPublicada dinamica;                // `pTabEmpresaAberta`: module table loads
  std::atomic<bool> emv{false};                  // the company has its own EMV tables
  std::atomic<int> usaVisa4{-1};                 // EmpresasQueDevemUtilizarVisa4.ini, -1 unread
};

// ---- Context -------------------------------------------------------------------------------

class ContextoBins {
 public:
  // `cfg` must outlive the context.
  explicit ContextoBins(const ConfigLanvek& cfg) : cfg(cfg) {}
  ContextoBins(const ContextoBins&) = delete;
  ContextoBins& operator=(const ContextoBins&) = delete;

  const ConfigLanvek& cfg;

  // The modules and the open-company table with its mutex, set by the start-up once each
  // exists (they must outlive the context): until then no module is linked, every
  // network maps to 251 and no company is open.
  GanchoModulos* modulos = nullptr;
  lanvek::TabEmpresasAbertas* empresas = nullptr;
  HMTX mtxEmpresas = 0;
  // Wakes the company load waits when a table load answer marks a company loaded; without
  // it the waits fall back to their pauses.
  lanvek::AvisoCargaEmpresa* avisoCarga = nullptr;

  // Loaded at start-up before the threads start, read-only afterwards.
  ListasCartoes listas;
  TabTBins tbins = TBinsPadrao();  // installation's tbins.cnf
  TabTBins tcred;                  // installation's tcred.cnf
  BinsBloqueados bloqueados;
  TabRedeSegundaVia segundaVia;
  EmpresasTronsa tronsa;
  TabFaixasBin tabRotZero;         // company 0's configured table
  std::array<bool, 2> bandeirasCarregadas{};  // credit, debit brand tables loaded

  // Changed while running (writers hold the open-company mutex).
  TabelaFaixasPublicada binsDinamicos;  // `TabBinsDinamicos`
  FlagsModulo flags;
  std::atomic<bool> binsHipercardEsvaziados{false};
};

// ---- What the BIN pieces ask of the modules and of the open-company table -----------------

// `ModuloAtivo` and `TabRedeModulo` (numbers asked are 0-249).
bool ModuloAtivoBins(const ContextoBins& ctx, int modulo);
int ModuloDaRedeBins(const ContextoBins& ctx, int rede);

// On the request path: the BIN part of the entry `ProcuraEmpresaAberta` finds for the
// company and terminal (empty terminal: the company's own entry), or null; the
// open-company mutex is taken for the look-up (lock order: the request mutex before it).
std::shared_ptr<BinsEmpresa> ProcuraBinsEmpresa(const ContextoBins& ctx, std::string_view empresa,
                                                std::string_view terminal);
// The same with the open-company mutex already held by the caller (table loads).
std::shared_ptr<BinsEmpresa> ProcuraBinsEmpresaTravada(const ContextoBins& ctx,
                                                       std::string_view empresa,
                                                       std::string_view terminal);
// The entry's load state becomes 2 (loaded). Open-company mutex held.
void MarcaEmpresaCarregada(const ContextoBins& ctx, const BinsEmpresa& entrada);
// The entries that follow the company's own entry in the table with the same company code
// (its independent terminals), in order. Open-company mutex held.
void EntradasTerminaisEmpresa(const ContextoBins& ctx, std::string_view empresa,
                              std::vector<std::shared_ptr<BinsEmpresa>>& entradas);
// Every open entry, in order. Open-company mutex held.
void TodasEmpresas(const ContextoBins& ctx, std::vector<std::shared_ptr<BinsEmpresa>>& entradas);


// ---- Pattern matching ----------------------------------------------------------------------

// `ComparaBin`: a pattern with '-' is a prefix range (the card's first len(low)
// characters >= low and its first len(high) characters <= high, byte-wise); any other
// pattern is compared position by position: 'x', 'X' or any non-digit matches any card
// character, a digit must equal it, and a card shorter than the pattern fails.
bool ComparaBin(std::string_view cartao, std::string_view padrao);
// `BinNaLista`: one of the list's patterns matches, tried from the last to the first.
bool BinNaLista(std::string_view cartao, const ListaBinsRede& lista);
// `BinNoRegistroTBins`: one of the record's valid patterns from `primeiro` on matches.
bool BinNoRegistroTBins(const RegistroTBins& registro, std::string_view cartao, size_t primeiro);

// ---- Table searches --------------------------------------------------------------------------

// `ProcuraFaixaBin`: the network of the first range of list `tipo` holding the card key,
// 0 when none; with the BIN-lookup trace switch on, a record of type 48 with the trace
// name, the list index, the key and the entry (low, high, network) or "Nao encontrado".
int ProcuraFaixaBin(const ContextoBins& ctx, int tipo, std::string_view cartao,
                    const TabFaixasBin& tab, const char* nomeTrace);
// `ProcuraBinConfigurado`: ProcuraFaixaBin with the trace name "BinConfigurado".
int ProcuraBinConfigurado(const ContextoBins& ctx, int tipo, std::string_view cartao,
                          const TabFaixasBin& tab);
// `ProcuraBinsDinamicos`: the network found in the dynamic tables, in the order that
// "ConsultaBinUtilizaEmpresaZeroComoAlternativa" gives (negative: `TabBinsDinamicos`,
// the company's; 0: `TabBinsDinamicos`, company "00000000"'s, the company's; positive:
// the company's, `TabBinsDinamicos`, company "00000000"'s), each searched only when its
// owner is open; -1 when none.
int ProcuraBinsDinamicos(const ContextoBins& ctx, int tipo, std::string_view cartao,
                         std::string_view empresa, std::string_view terminal);

// ---- Chains -----------------------------------------------------------------------------------

// Module for a credit-group card (0x10, 0x30).
int DeterminaRedeCredito(const ContextoBins& ctx, std::string_view cartao,
                         std::string_view empresa, std::string_view terminal);
// Module for a debit-group card (0x20) or a debit-type card query. A card text outside
// 12 to 40 characters (up to a 0x04) gives 251 before any table is read.
int DeterminaRedeDebito(const ContextoBins& ctx, std::string_view cartao,
                        std::string_view empresa, std::string_view terminal);
// Module for an EMV card query of type 7 (Combustivel) or 8 ("Bin Oito"); 251 otherwise.
int DeterminaRedeTipoBin(const ContextoBins& ctx, std::string_view cartao,
                         std::string_view empresa, std::string_view terminal, int tipoConsulta);

// The flat-file decisions. `decidiu` tells whether a record decided (251 included).
// DeterminaRedeTBins also gives the default debit network (from record 2's code).
int DeterminaRedeTBins(const ContextoBins& ctx, const TabTBins& tab, std::string_view cartao,
                       bool& decidiu, int& redePadraoDebito);
int DeterminaRedeTCred(const TabTBins& tab, std::string_view cartao, bool& decidiu);

// Card tests of particular networks.
bool CartaoRede115(std::string_view cartao);
bool CartaoRede134(std::string_view cartao);
