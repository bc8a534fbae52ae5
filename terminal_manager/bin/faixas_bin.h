// BIN range tables (`TabFaixasBin`): card-prefix ranges mapped to networks, four lists
// by `TipoBin`, each with a default network. The configured tables come from tabrot.bin
// (the installation's and each company's); the dynamic tables are filled at run time by
// the table loads of the modules (`CarregaBinsDinamicos`), which also carry the modules'
// capability bits (`FlagsModulo`).
//
// Bounds are 9-digit numbers: a card prefix padded on the right to 9 digits ('0' for the
// low bound, '9' for the high one). A search takes the first 9 characters of the card
// text as a number (the card key) and returns the network of the first range that holds
// it; a sorted table puts the narrowest range first, so the narrowest range wins.
//
// Sharing: a table that changes while the service runs (the dynamic ones) is held in a
// `TabelaFaixasPublicada`: a writer builds a new table from a copy and publishes it; a
// reader takes the current one (a shared_ptr) and searches it without any lock, so a
// load that grows or replaces a list never moves memory under a search. Writers are
// serialised by the open-company mutex (the caller's).
//
// Everything that comes from a file or a module message is bounded by the bytes held:
// a record count, a length or a text never makes a read pass the end of its data.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>


// ---- Types -----------------------------------------------------------------------------

enum TipoBin : int { kBinCredito = 0, kBinDebito = 1, kBinCombustivel = 2, kBinOito = 3 };
constexpr int kNumTiposBin = 4;
// "Credito", "Debito", "Combustivel", "Bin Oito"; "" outside 0-3.
const char* NomeTipoBin(int tipo);

constexpr int16_t kRedeSemPadrao = -1;      // default network after LimpaTabFaixasBin
constexpr size_t kCrescimentoFaixas = 100;  // a full list grows by this many entries
constexpr int kDigitosFaixa = 9;
constexpr int16_t kRedeFaixaInvalida = 251;  // tabrot.bin network outside 1-203

// One range. Invariant after InterpretaFaixaBin: largura == superior - inferior
// (unsigned, so a text whose second bound is below the first wraps and never matches).
struct FaixaBin {
  int16_t rede = 0;       // network (the loading module's number for dynamic ranges)
  uint32_t inferior = 0;  // low bound, 9 digits
  uint32_t superior = 0;  // high bound, 9 digits
  uint32_t largura = 0;   // superior - inferior
};

// One list: its entries (count = size, capacity = capacity) and its default network.
struct ListaFaixasBin {
  std::vector<FaixaBin> faixas;
  int16_t redePadrao = kRedeSemPadrao;  // above 0: a network
};

struct TabFaixasBin {
  std::array<ListaFaixasBin, kNumTiposBin> listas;
};

// ---- Operations ----------------------------------------------------------------------------

// Range text P or P-Q within `texto`: low = the first 9 leading digits of P padded with
// '0'; high = the first 9 digits after the '-' (or of P again) padded with '9'.
// "4576" gives 457600000-457699999; "4576-4580" gives 457600000-458099999.
void InterpretaFaixaBin(FaixaBin& faixa, std::string_view texto);

// Appends the range to list `tipo` with `rede`. A text that is empty or does not begin
// with a digit is ignored (true). A full list first grows by kCrescimentoFaixas; when it
// cannot, the range is dropped (false). A `tipo` outside 0-3 adds nothing (false).
bool IncluiFaixaBin(int tipo, TabFaixasBin& tab, std::string_view texto, int16_t rede);

// Removes every entry of network `rede` from the four lists, keeping the others' order.
void RemoveFaixasRede(int16_t rede, TabFaixasBin& tab);

// Per list: the default network is copied, the entries become the source's (an empty
// source empties the list). False when a list could not grow (that list keeps what it
// had).
bool CopiaTabFaixasBin(TabFaixasBin& destino, const TabFaixasBin& origem);

// Tie-break weight of a network between equal ranges: any other 0, 82 1, 4 and 125 2, 5 3.
int PesoRedeFaixa(int16_t rede);
// True when `a` sorts before `b`: narrower first; equal widths by lower low bound; equal
// ranges by PesoRedeFaixa.
bool ComparaFaixas(const FaixaBin& a, const FaixaBin& b);
// As ComparaFaixas, but between equal widths of different networks network 125 first
// (companies with their own EMV tables).
bool ComparaFaixasEmv(const FaixaBin& a, const FaixaBin& b);
// Sorts each list (stable) with ComparaFaixasEmv when `emv`, else ComparaFaixas.
void OrdenaTabFaixasBin(TabFaixasBin& tab, bool emv);

// Empties the four lists, frees their arrays and sets every default network to -1.
void LimpaTabFaixasBin(TabFaixasBin& tab);

// The card key: the first 9 characters of the card text read as a decimal number,
// stopping at the first non-digit.
uint32_t ChaveCartao(std::string_view cartao);

// What one search found, for the BIN-lookup trace.
struct ResultadoProcuraFaixa {
  int16_t rede = 0;              // 0: nothing matched
  const FaixaBin* faixa = nullptr;
};
// The first entry of list `tipo` with inferior <= chave <= superior. `tipo` outside 0-3
// finds nothing.
ResultadoProcuraFaixa ProcuraFaixaBinSemTrace(int tipo, uint32_t chave, const TabFaixasBin& tab);

// ---- Published tables ------------------------------------------------------------------

// A table that readers search without a lock while a writer replaces it. Never null.
class TabelaFaixasPublicada {
 public:
  TabelaFaixasPublicada();
  TabelaFaixasPublicada(const TabelaFaixasPublicada&) = delete;
  TabelaFaixasPublicada& operator=(const TabelaFaixasPublicada&) = delete;

  // The current table; it stays valid for as long as the caller keeps it.
  std::shared_ptr<const TabFaixasBin> Le() const;
  // Replaces the table (writers hold the open-company mutex). Null publishes an empty one.
  void Publica(std::shared_ptr<const TabFaixasBin> nova);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TabFaixasBin> tab_;
};

// ---- tabrot.bin --------------------------------------------------------------------------

// Layout (little-endian): version (2, must be 1), group count (2, signed, >= 0), groups.
// Group: 31 bytes not read, network (2, signed) at 31, kind (1, signed) at 33, record
// count (2, signed, >= 0) at 34, then 20-byte records holding a NUL-terminated range.
constexpr size_t kTamCabecalhoTabRot = 4;
constexpr size_t kTamGrupoTabRot = 36;
constexpr size_t kPosRedeGrupoTabRot = 31;
constexpr size_t kPosTipoGrupoTabRot = 33;
constexpr size_t kPosQtdGrupoTabRot = 34;
constexpr size_t kTamRegistroTabRot = 20;
constexpr const char* kArqTabRot = "/zelto/config/tabrot.bin";
constexpr const char* kArqTabRotEmpresa = "/zelto/config/empresas/%s/tabrot.bin";

// Results of CarregaTabRot / InterpretaTabRot.
enum : int {
  kTabRotOk = 0,                 // at least one default or range applied
  kTabRotDesabilitado = 1,       // HabilitaBinsPorEmpresa off
  kTabRotSemArquivo = 2,         // the file cannot be opened (or the company code is unfit)
  kTabRotCurto = -1,             // 4 bytes or less
  kTabRotSemMemoria = -2,
  kTabRotLeituraCurta = -3,
  kTabRotVersao = -4,            // version not 1
  kTabRotGruposNegativo = -5,
  kTabRotTruncado = -6,          // truncated group or record, or negative record count
  kTabRotNadaAplicado = -7,
};

// Applies the groups of a tabrot.bin image to `tab`: kinds 1-3 add each record's text to
// list 0-2 with the group's network; kinds -1 to -3 set the default of list 0-2 (records
// skipped, each still required); other kinds skip their records. A network outside
// 1-203 becomes 251. A record without a NUL in its 20 bytes is malformed and skipped.
// What was applied before a failure stays.
int InterpretaTabRot(std::span<const uint8_t> arquivo, TabFaixasBin& tab);

// Loads "/zelto/config/tabrot.bin" (empty `empresa`) or the company's
// "/zelto/config/empresas/<empresa>/tabrot.bin" into `tab`. Nothing (1) unless
// `habilitaBinsPorEmpresa`. A company code that is not 8 letters or digits has no file (2).
int CarregaTabRot(TabFaixasBin& tab, std::string_view empresa, bool habilitaBinsPorEmpresa);

// ---- Module capabilities -----------------------------------------------------------------

constexpr uint32_t kFlagModuloRespondeConsulta = 1;    // answers card queries itself
constexpr uint32_t kFlagModuloFormatoPedido = 2;       // read when a request is formatted
constexpr uint32_t kFlagModuloMantemTrilha = 4;        // the track tail stays in requests
constexpr uint32_t kFlagModuloNaoValidaCartao = 8;     // its card numbers are not validated
constexpr uint32_t kFlagModuloConfirmacaoNaoLocal = 16;  // confirmations not acknowledged here

// `FlagsModulo`: one word per module number. Module numbers outside 1-249 test false and
// change nothing. Each word is read and written whole (atomic): the request path tests
// bits while a module's reader thread replaces them.
class FlagsModulo {
 public:
  // `LeFlagsModulo`: the module's flags become those the text announces: consecutive
  // digits form a number that the next non-digit applies (1 -> 1, 2 -> 2, 3 -> 4, 4 -> 8,
  // 5 -> 16; others ignored); a number at the very end is not applied. "1;3;" sets 1|4.
  void Le(int modulo, std::string_view texto);
  bool Testa(int modulo, uint32_t bits) const;  // `TestaFlagModulo`: any of the bits
  void Liga(int modulo, uint32_t bits);         // `LigaFlagModulo`
  void Zera(int modulo);                        // `ZeraFlagsModulo`
  void ZeraTodas();                             // `ZeraTodasFlagsModulo`
  uint32_t Valor(int modulo) const;

 private:
  std::array<std::atomic<uint32_t>, 250> flags_{};
};

// The flag word a 'y' text announces (see FlagsModulo::Le).
uint32_t InterpretaFlagsModulo(std::string_view texto);

// ---- Dumps -------------------------------------------------------------------------------

constexpr const char* kArqDumpRanges = "/zelto/audit/ranges-%s-%04d%02d%02d.txt";

// The dump text of a table: per list (Credito, Debito, Combustivel, "Bin Oito") the
// header "--- <label>: HH:MM:SS <list> (<count>) ---" (label: `rotulo`, or eight '*'
// when empty) and one line "%07u-%07u(%6d)>%03d" per entry; `fimLinha` ends each line,
// and the text ends with one empty line.
std::string TextoDumpFaixasBin(const TabFaixasBin& tab, std::string_view rotulo, int hora,
                               int minuto, int segundo, std::string_view fimLinha);

// Reads a whole file of at most `limite` bytes (the rest is not read). 0, 2 when it
// cannot be opened, -2 without memory for it, -3 when reading fails.
int LeArquivoBinario(std::string_view nome, size_t limite, std::vector<uint8_t>& dados);
