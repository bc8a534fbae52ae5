// The open-company table of the terminal manager (`TabEmpresasAbertas`): one entry
// (`EmpresaAberta`) per company whose terminals have spoken to the service since it
// started, and one per terminal that its company declared independent. An entry holds
// what the service knows per company: whether the modules delivered its tables
// (`EstadoCarga`), its BIN part (configured and dynamic range tables, its own tbins.cnf
// and getnet list), the terminal-number shift, the paired company of dual currency, and
// the places later pieces fill (operator list, EMV table states, card-data key state,
// multi-brand indicator).
//
// Order and look-up: the used entries stay sorted by (company, terminal), each code
// compared as bytes up to 8 characters or a NUL; the company's own entry (no terminal)
// comes before its independent terminals' entries. Look-ups are binary searches.
//
// Size: room for 1000 entries at creation; a full table grows by 1000 at a time
// ("TabEmpresasAbertas: %d" to the monitor) and never shrinks. When the bigger block
// cannot be had, the table stays as it is ("Erro memoria TabEmpresasAbertas") and the
// new entry is refused: the caller answers its terminal with the error reply. Emptying
// the table then would throw away every company's loaded tables and make every terminal
// wait for its company's load again.
//
// Locking: every call runs with the open-company mutex held by the caller, except
// VerificaEmpresasDuplaMoeda, which takes it itself around a reload. Pointers to entries
// stay valid only while the caller keeps that mutex and adds no entry (an insertion may
// move the block). The BIN part is a shared_ptr, so a BIN decision that took it on the
// request path keeps it alive whatever the table does.
//
// The card-payment module has a table of its own under the same name: the namespace
// keeps the two apart in programs that link both services (the end-to-end tests).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basico/os2/os2.h"
#include "terminal_manager/companies/chave_trabalho.h"
#include "terminal_manager/companies/recursos_empresas.h"
#include "terminal_manager/bin/decisao_bin.h"

struct ListaOperadoras;  // the operator tables' own (filled by the modules' operator loads)

namespace lanvek {

constexpr size_t kCapacidadeInicialEmpresas = 1000;
constexpr size_t kAumentoTabEmpresas = 1000;

// `EstadoCarga` of an entry.
constexpr uint8_t kCargaNova = 0;        // no load request went out yet
constexpr uint8_t kCargaPedida = 1;      // a load request went to the modules
constexpr uint8_t kCargaConcluida = 2;   // loaded (a module answered, or the wait ended)

constexpr size_t kTamChaveCartaoEmpresa = 156;
constexpr int kNumTabelasEmv = 3;

// Independent terminals and dual-currency pairs.
constexpr const char* kArqTerminaisIndependentes =
    "/Zelto/Config/Empresas/%s/TerminaisIndependentes.ini";
constexpr const char* kSecaoTerminaisIndependentes = "125";
constexpr size_t kMaxNomesTerminaisIndependentes = 1033;
constexpr const char* kArqEmpresasDuplaMoeda = "/Zelto/Config/EmpresasDuplaMoeda.ini";
constexpr const char* kSecaoEmpresasDuplaMoeda = "EmpresasDuplaMoeda";
constexpr size_t kMaxNomesDuplaMoeda = 900;
constexpr size_t kMaxParesDuplaMoeda = 100;
constexpr uint32_t kIntervaloVerificacaoSeg = 300;  // both files are looked at this seldom

// A code of 8 characters and its NUL; all NUL: none.
using CodigoEmpresaAberta = std::array<char, 9>;

CodigoEmpresaAberta CodigoAberto(std::string_view texto);   // up to 8 characters, NUL-cut
std::string_view TextoCodigoAberto(const CodigoEmpresaAberta& codigo);

// The key order: company codes compared as bytes up to 8 characters or a NUL, then the
// terminal codes the same way. <0, 0, >0.
int ComparaChaveEmpresa(const CodigoEmpresaAberta& empresaA, const CodigoEmpresaAberta& terminalA,
                        const CodigoEmpresaAberta& empresaB, const CodigoEmpresaAberta& terminalB);

// One consolidated EMV table file of a company, as the EMV tables keep its state.
struct EstadoTabelaEmv {
  uint32_t ultimaVerificacao = 0;   // seconds; 0: never checked
  std::string carimbo;              // the loaded file's stamp ("%08x" of its write time)
  std::string versao;               // version text; empty: none
  // Its hash entries, 69 characters each: network "%04d", hash, slot type. None at creation.
  std::vector<std::string> hashes;
};

// One open company, or one independent terminal of a company.
struct EmpresaAberta {
  CodigoEmpresaAberta empresa{};
  CodigoEmpresaAberta terminal{};   // all NUL: the company's own entry
  uint8_t estadoCarga = kCargaNova;
  // tbins table, getnet list, dynamic and configured BIN tables, Visa4 use: the BIN part,
  // shared with the BIN decisions on the request path.
  std::shared_ptr<BinsEmpresa> bins;
  OffsetTerminal offsetTerminal;    // terminal-number start date and offset
  std::shared_ptr<ListaOperadoras> operadoras;  // none until an operator load
  int32_t multiMarca = 0;           // multi-brand indicator: 0 none, 1 or 2 by its source;
                                    // -1 for an independent terminal's entry
  int32_t terminaisIndependentes = -1;  // -1 not read yet, 0 disabled, 1 enabled
  CodigoEmpresaAberta empresaPar{}; // dual-currency partner; all NUL: none
  std::array<EstadoTabelaEmv, kNumTabelasEmv> tabelasEmv;
  // The terminal codes, each followed by ';', of TerminaisIndependentes.ini; none when
  // not read or empty.
  std::optional<std::string> listaTerminais;
  uint32_t ultimaVerificacaoTerminais = 0;  // seconds
  uint32_t horaArquivoTerminais = 0;        // low 32 bits of the file's write time; 0 missing
  std::array<uint8_t, kTamChaveCartaoEmpresa> chaveCartao{};  // card-data key state

  std::string_view Empresa() const { return TextoCodigoAberto(empresa); }
  std::string_view Terminal() const { return TextoCodigoAberto(terminal); }
  bool TemEmpresaPar() const { return empresaPar[0] != 0; }
};


class TabEmpresasAbertas {
 public:
  // Each new entry's BIN part comes from `bins` (CriaBinsEmpresa), its terminal-number
  // shift from the settings of `bins` (PermiteAlterarNumeroTerminal, then
  // LeOffsetTerminal). Both arguments must outlive the table.
  explicit TabEmpresasAbertas(const ContextoBins& bins,
                              RecursosEmpresasAbertas& recursos = RecursosDoSistema());
  TabEmpresasAbertas(const TabEmpresasAbertas&) = delete;
  TabEmpresasAbertas& operator=(const TabEmpresasAbertas&) = delete;

  // Room for `capacidade` entries, the table empty; false when it cannot be had.
  bool Cria(size_t capacidade = kCapacidadeInicialEmpresas);

  size_t Quantidade() const { return entradas_.size(); }
  size_t Capacidade() const { return capacidade_; }
  EmpresaAberta& Entrada(size_t i) { return entradas_[i]; }
  // The clock and file times the table and the EMV tables of its entries go by.
  RecursosEmpresasAbertas& Recursos() const { return recursos_; }
  const EmpresaAberta& Entrada(size_t i) const { return entradas_[i]; }

  // The entry of exactly this key (empty terminal: the company's own), or null.
  EmpresaAberta* ProcuraChave(std::string_view empresa, std::string_view terminal);

  // `ProcuraEmpresaAberta`: the company's own entry; with a terminal that the company's
  // independent-terminal list holds, the (company, terminal) entry instead (null while it
  // does not exist). Creates nothing.
  EmpresaAberta* ProcuraEmpresaAberta(std::string_view empresa, std::string_view terminal = {});

  // `AbreEmpresaTerminal`: finds or creates the company's own entry; when `entradaTerminal`
  // and a terminal are given, refreshes the company's independent-terminal list and, for a
  // terminal it holds, finds or creates the (company, terminal) entry, returned through
  // `entradaTerminal` (set to null first). Returns the company's entry, or null when an
  // entry it needed could not be created (no memory): the caller refuses the message.
  EmpresaAberta* AbreEmpresaTerminal(EmpresaAberta** entradaTerminal, std::string_view empresa,
                                     std::string_view terminal);

  // `IncluiEmpresaAberta`: the entry of the key, inserted when missing; null when it
  // could not be (the table could not grow). Other entries may move.
  EmpresaAberta* IncluiEmpresaAberta(std::string_view empresa, std::string_view terminal);

  // `AtualizaTerminaisIndependentes`: refreshes the company entry's list (at most every
  // 300 seconds; HabilitaTratamentoTerminaisIndependentes read once).
  void AtualizaTerminaisIndependentes(EmpresaAberta& entrada);

  // `LiberaEmpresasAbertas`: every entry's load state becomes 0; with `libera` also every
  // entry's tables are freed and the table is emptied.
  void LiberaEmpresasAbertas(bool libera);

  // `CarregaEmpresasDuplaMoeda`: the pairs of EmpresasDuplaMoeda.ini, and every entry's
  // paired company from them. Notes the file's write time as the one of the last load.
  void CarregaEmpresasDuplaMoeda();
  // `VerificaEmpresasDuplaMoeda`: at most every 300 seconds (the first call at once),
  // when the file exists and its write time changed since the last load, the pairs are
  // loaded again under `mtxEmpresas`. Called by the reload thread only.
  void VerificaEmpresasDuplaMoeda(HMTX mtxEmpresas);
  // `ProcuraEmpresaDuplaMoeda`: the partner of `empresa` (exact comparison), or "".
  std::string ProcuraEmpresaDuplaMoeda(std::string_view empresa) const;
  const std::vector<std::pair<std::string, std::string>>& ParesDuplaMoeda() const { return pares_; }

  // A company's card-key block failed to load: true when the monitor is to hear of it.
  // The report is thinned out so that a bad file read on every message does not flood
  // the monitor. Open-company mutex held.
  bool ContaFalhaChaveCartao();

 private:
  // Index of the first entry not below the key.
  size_t PosicaoChave(const CodigoEmpresaAberta& empresa, const CodigoEmpresaAberta& terminal) const;
  bool Cresce();
  bool PreencheEntrada(EmpresaAberta& e);

  const ContextoBins& bins_;
  RecursosEmpresasAbertas& recursos_;
  std::vector<EmpresaAberta> entradas_;  // used entries; capacity() >= capacidade_
  size_t capacidade_ = 0;
  std::vector<std::pair<std::string, std::string>> pares_;  // dual-currency pairs
  uint32_t ultimaVerificacaoPares_ = 0;   // reload thread
  bool paresVerificados_ = false;         // reload thread
  uint32_t horaArquivoPares_ = 0;
  int falhasChaveCartao_ = 0;  // failures since the last report
};

// `LeTerminaisIndependentes`: the key names of section [125] of `arquivo` (at most 1,033
// characters of names), each followed by ';'; none when there is no name.
std::optional<std::string> LeTerminaisIndependentes(const std::string& arquivo);

// `TerminalIndependente`: the entry has a list and the terminal code (at most 8
// characters) occurs anywhere in its text. An empty code is never independent.
bool TerminalIndependente(const EmpresaAberta& entrada, std::string_view terminal);

}  // namespace lanvek
