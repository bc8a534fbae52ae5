// The module's table of open companies (`TabEmpresasAbertas`, unrelated to the terminal
// manager's table of the same name): one entry per loaded company with its establishment
// state, its `ConfEmpresa`, its parameter block and its 'U' flag; the company load, the
// sign-on (0800) with the release or refusal of the requests retained meanwhile, the text
// a blocked establishment's requests are refused with, and the daily roll-over at 06:00.
//
// States (costuras.h): a new entry is 5; the sign-on makes it 3 and the requests of the
// company wait in the retained slots; the 0810 "00" makes it 1 and runs them again; a
// refused or unanswered sign-on, the roll-over and a reload bring it back to 5 and answer
// them "Servico indisp." / "S0"; a refusal code of the 0810 may block it (7).
//
// A sign-on never leaves an establishment in state 3 for good: every sign-on has a
// deadline (now + the company's time-out), and once it has passed without a pending
// sign-on entry of the company in the pending table (the 0800 could not be built, logged,
// entered or its answer was matched without settling the state) the retained requests are
// answered as at a time-out and the entry returns to state 5 (VerificaSignOnVencido,
// called by the pending table's tick).
//
// Everything here runs under the module mutex. Company codes become file names only after
// CodigoEmpresaValido. Indices and entry pointers stay valid until the next company load
// (a load may grow or compact the table).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hipercard_module/configuracao_modulo.h"
#include "hipercard_module/costuras.h"
#include "hipercard_module/empresa_corrente.h"

class ContextoModulo;
class TabPendentes;

// ---- Company files and settings -----------------------------------------------------------

// kTamConfEmpresa, kConfTimeout, kTamParametrosEmpresa: empresa_corrente.h.
inline constexpr uint16_t kMinimoConfEmpresa = 272;  // first 16-bit word of a usable file
inline constexpr size_t kTamBlocoConfiguracao = 81;   // the 'C' item's value

using ConfEmpresa = std::array<uint8_t, kTamConfEmpresa>;

// "\zelto\config\<company>.cnf"; the code must have passed CodigoEmpresaValido.
std::string ArquivoConfEmpresa(std::string_view empresa);
// LeConfEmpresa: reads at most 688 bytes of the file into a zeroed block (a shorter file
// leaves zeros behind it). Nothing when the file cannot be opened or read, or when its
// first 16-bit word is below 272.
std::optional<ConfEmpresa> LeConfEmpresa(std::string_view caminho);

// MontaServicoC: the 81-byte company configuration block of a terminal-open reply, for
// the local date `hoje`. Writes the computed YYYYMMDD into bytes 48-55 of `conf`.
std::array<uint8_t, kTamBlocoConfiguracao> MontaServicoC(ConfEmpresa& conf, const std::tm& hoje);

// ---- The table --------------------------------------------------------------------------

// One loaded company. The entry owns its blocks. `conf` is empty only after a reload that
// could not read the company file, `parametros` only after a reload whose settings gave
// no establishment; such a company's requests are refused with "Nao existe conf." and
// nothing of it goes to the host until a reload reads them again.
struct EmpresaAberta {
  uint16_t versao = 0;     // message version of the company's last request
  std::string empresa;     // 8 characters
  int estado = kEstabCarregado;
  std::optional<ConfEmpresa> conf;
  std::optional<ParametrosEmpresa> parametros;
  bool enviaServicoU = false;
  std::string textoBloqueio;  // the display text of the 0810 that blocked it
  time_t limiteSignOn = 0;    // end of the last sign-on's wait (AgoraZelto seconds)
};

class TabEmpresasAbertas : public Estabelecimentos {
 public:
  static constexpr size_t kCapacidadeInicial = 2000;
  static constexpr size_t kAumentoCapacidade = 1000;

  // `capacidadeMaxima`: the entries the process can hold; growing past it fails as when
  // memory runs out. Tests give both sizes to reach the growth and the compaction.
  explicit TabEmpresasAbertas(size_t capacidadeInicial = kCapacidadeInicial,
                              size_t capacidadeMaxima = std::numeric_limits<size_t>::max());

  // ---- Estabelecimentos ----
  // CriaTabEmpresasAbertas: room for 2,000 entries (the initial capacity); false after the monitor message
  // "Erro memoria TabEmpresasAbertas".
  bool CriaTabela(ContextoModulo& ctx) override;
  int ProcuraEstabelecimento(std::string_view empresa, int& indice) override;
  // The company of request bytes 20-27 (must pass CodigoEmpresaValido); every failure
  // answers (255, "Nao existe conf.", "S5") when `responde` is set. On success the
  // sign-on has been started (state 3), the terminal-open reply sent when `responde` is
  // set, and the company's BIN list sent to the terminal manager.
  int CarregaEmpresa(ContextoModulo& ctx, int& indice, bool responde) override;
  // Sends the 0800 of the entry for the request in the request buffer (its terminal,
  // header bytes 12-14 and sequence byte) and starts the entry's sign-on deadline. The
  // caller puts the entry in state 3. Nothing is sent when the 0800 cannot be built,
  // logged or entered in the pending table.
  void EnviaSignOn(ContextoModulo& ctx, int indice) override;
  void DefineEstado(int indice, int estado) override;
  // The blocking text kept for the entry ("Servico indisp." when none was kept).
  std::string TextoBloqueio(int indice) override;
  bool TornaCorrente(ContextoModulo& ctx, int indice, uint16_t versao,
                     DadosEstabelecimento& dados) override;
  // MontaRespostaTerminalAberto for the request in hand; "Nao existe conf." when the
  // company's ConfEmpresa is missing.
  void EnviaRespostaTerminalAberto(ContextoModulo& ctx, int indice) override;
  // Once a day, at the first call after 06:00:00 local time (not on the day the module
  // started after 06:00), every signed-on entry returns to state 5
  // (RespondePedidosRetidos), after the version's monitor message and audit record.
  void TrataViradaDiaria(ContextoModulo& ctx) override;

  // ---- The table itself ----
  size_t Quantidade() const { return entradas_.size(); }
  size_t Capacidade() const { return capacidade_; }
  // The entry at `indice`, or null.
  EmpresaAberta* Entrada(int indice);
  const EmpresaAberta* Entrada(int indice) const;
  // Copies the entry's blocks into the context's current company (what the host message
  // builder reads). false, with no company current, when the entry or a block is missing.
  bool TornaCorrenteIndice(ContextoModulo& ctx, int indice);
  // Keeps the display text that blocked the entry.
  void DefineTextoBloqueio(int indice, std::string_view texto);

  // AmpliaTabEmpresasAbertas: true when there is room for one more entry (grown by 1,000
  // when needed, monitor "TabEmpresasAbertas: %d"); false after "Falta memoria
  // TabEmpresasAbertas".
  bool AmpliaTabela();
  // CompactaTabEmpresasAbertas: drops every entry that is not in state 3 and whose
  // company has no entry in the pending table; returns the new count. With a pending
  // table that is not TabPendentes nothing is dropped.
  size_t CompactaTabela(ContextoModulo& ctx);

  // The reload of one company's settings: its ConfEmpresa, 'U' flag and parameter block
  // are read again (ArquivoParametrosRecarga gives the settings file; the
  // enabled-transaction switches are read again as on a load), and a signed-on
  // establishment returns to state 5 (RespondePedidosRetidos) so that its next request
  // signs on with them. Other states stay. false when there is no such entry.
  bool RecarregaEmpresa(ContextoModulo& ctx, int indice);

  // RespondePedidosRetidos / ReprocessaPedidosRetidos of the entry's company (below).
  void RespondePedidosRetidos(ContextoModulo& ctx, int indice);
  void ReprocessaPedidosRetidos(ContextoModulo& ctx, int indice);

  // The sign-on deadline rule (see the top of this file), for every entry in state 3.
  void VerificaSignOnVencido(ContextoModulo& ctx);

  int FaseVirada() const { return faseVirada_; }

 private:
  void DescartaUltima();

  std::vector<EmpresaAberta> entradas_;
  size_t capacidade_ = 0;
  size_t capacidadeInicial_;
  size_t capacidadeMaxima_;
  int faseVirada_ = 0;
};

// The context's establishment table when it is a TabEmpresasAbertas, else null.
TabEmpresasAbertas* TabelaEmpresas(ContextoModulo& ctx);

// ---- Retained requests --------------------------------------------------------------------
// These work through the context's Estabelecimentos seam and the retained slots, so they
// need no particular table. Each keeps the request buffer as it found it.

// Answers the retained request of `slot` with (131, "Servico indisp.", "S0") built from
// that request, and frees the slot. Also used when a second request of the same terminal
// and company arrives: the first one is answered before the second takes its place.
void RespondePedidoRetido(ContextoModulo& ctx, size_t slot);

// RespondePedidosRetidos: the company's establishment (when loaded) goes to state 5 and
// every retained request of the company is answered "Servico indisp." / "S0", in slot
// order.
void RespondePedidosRetidos(ContextoModulo& ctx, std::string_view empresa);

// ReprocessaPedidosRetidos: the company's establishment (when loaded) goes to state 1 and
// every retained request of the company runs through TrataTransacao again, in slot order.
void ReprocessaPedidosRetidos(ContextoModulo& ctx, std::string_view empresa);

// Loads `empresa` without a reply, as the paths that act on a logged record do (undo,
// outcomes): the load and its sign-on see a request of `terminal` for that company.
// 1 with the index; 0 when the company cannot be loaded or the code cannot name a file.
int CarregaEmpresaSemPedido(ContextoModulo& ctx, std::string_view empresa,
                            std::string_view terminal, int& indice);
