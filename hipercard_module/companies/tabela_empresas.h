// The module's table of open companies (`TabEmpresasAbertas`, unrelated to the terminal
// manager's table of the same name): one entry per loaded company with its establishment
// state, its `ConfEmpresa`, its parameter block, its 'U' flag, the text a blocked
// establishment's requests are refused with and the deadline of its last sign-on; the
// company files it reads. The table knows nothing of requests, messages or the host:
// loading, signing on, the roll-over and the retained requests are estabelecimentos.h.
//
// Everything here runs under the module mutex. Company codes become file names only after
// CodigoEmpresaValido. Indices and entry pointers stay valid until the next entry is
// opened (opening may grow or compact the table).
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

#include "hipercard_module/config/configuracao_modulo.h"
#include "hipercard_module/config/empresa_corrente.h"

class TabPendentes;

// Establishment states (the lookup answers 0 for a company that is not in the table).
enum EstadoEstabelecimento : int {
  kEstabNaoCarregado = 0,
  kEstabAssinado = 1,       // signed on: requests go to the host
  kEstabSignOnEnviado = 3,  // 0800 sent: requests are retained
  kEstabCarregado = 5,      // loaded, not signed on: the next request signs on
  kEstabBloqueado = 7,      // refused with the blocking text and "V7"
};

// What a request takes from its establishment once it goes to the host.
struct DadosEstabelecimento {
  std::string codigo;            // establishment code, 15 characters
  uint16_t timeoutSegundos = 0;  // the company's time-out (ConfEmpresa)
};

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

class TabEmpresasAbertas {
 public:
  static constexpr size_t kCapacidadeInicial = 2000;
  static constexpr size_t kAumentoCapacidade = 1000;

  // `capacidadeMaxima`: the entries the process can hold; growing past it fails as when
  // memory runs out. Tests give both sizes to reach the growth and the compaction.
  explicit TabEmpresasAbertas(size_t capacidadeInicial = kCapacidadeInicial,
                              size_t capacidadeMaxima = std::numeric_limits<size_t>::max());

  // CriaTabEmpresasAbertas: room for 2,000 entries (the initial capacity); false after
  // the monitor message "Erro memoria TabEmpresasAbertas".
  [[nodiscard]] bool CriaTabela();
  // State of the company's establishment with its index, or 0 (index -1) when it is not
  // loaded.
  int ProcuraEstabelecimento(std::string_view empresa, int& indice) const;

  // Opens the entry of `empresa` (a code that passed CodigoEmpresaValido), state 5, for
  // a request of message version `versao`: its company file must exist and be usable,
  // its settings file must exist and name an establishment that is not all zeros (the
  // enabled-transaction switches are read too). Makes room first (growing, or
  // compacting against `pendentes`; monitor "Compactando tabela empresas..." and
  // "Limite de empresas excedido"). The new index, or -1 when the company cannot be
  // opened (nothing is left in the table).
  [[nodiscard]]
  int AbreEntrada(std::string_view empresa, uint16_t versao, bool multiEmpresa,
                  const TabPendentes& pendentes);

  void DefineEstado(int indice, int estado);
  // The blocking text kept for the entry ("Servico indisp." when none was kept).
  std::string TextoBloqueio(int indice) const;
  // Keeps the display text that blocked the entry (at most 16 characters).
  void DefineTextoBloqueio(int indice, std::string_view texto);

  // Copies the entry's blocks into `corrente` (what the host message builder reads).
  // false, with no company current, when the entry or a block is missing.
  [[nodiscard]] bool TornaCorrenteIndice(EmpresaCorrente& corrente, int indice) const;
  // The same for a request of version `versao`, which the entry keeps; `dados` gets the
  // establishment code and the company's time-out. false when the company's blocks are
  // missing (the request is then refused with "Nao existe conf.").
  [[nodiscard]]
  bool TornaCorrente(EmpresaCorrente& corrente, int indice, uint16_t versao,
                     DadosEstabelecimento& dados);

  // The reload of one entry's settings: its ConfEmpresa, 'U' flag and parameter block
  // are read again (ArquivoParametrosRecarga gives the settings file; the
  // enabled-transaction switches are read again as on a load). The state is left as it
  // is. false when there is no such entry or its code cannot name a file.
  [[nodiscard]] bool RecarregaEntrada(int indice, bool multiEmpresa);

  size_t Quantidade() const { return entradas_.size(); }
  size_t Capacidade() const { return capacidade_; }
  // The entry at `indice`, or null.
  EmpresaAberta* Entrada(int indice);
  const EmpresaAberta* Entrada(int indice) const;

  // AmpliaTabEmpresasAbertas: true when there is room for one more entry (grown by 1,000
  // when needed, monitor "TabEmpresasAbertas: %d"); false after "Falta memoria
  // TabEmpresasAbertas".
  [[nodiscard]] bool AmpliaTabela();
  // CompactaTabEmpresasAbertas: drops every entry that is not in state 3 and whose
  // company has no entry in `pendentes`; returns the new count.
  size_t CompactaTabela(const TabPendentes& pendentes);

 private:
  std::vector<EmpresaAberta> entradas_;
  size_t capacidade_ = 0;
  size_t capacidadeInicial_;
  size_t capacidadeMaxima_;
};
