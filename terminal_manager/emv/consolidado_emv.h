// The consolidated EMV table files of a company: every network's application records,
// certification-authority keys and revocations merged into one file per kind, renumbered,
// fingerprinted per network (basico/hash_tabelas.h) and versioned, so that a terminal
// learns from its open reply which tables changed and asks only for those.
//
// Kinds: 0 "Consolidado.emv" (each application kept by the network that processes it),
// 1 "ConsolidadoDup.emv" (every network keeps all its records), 2 "ConsolidadoUniao.emv"
// (kind 1 of the company joined with kind 1 of its dual-currency partner).
//
// Files: sources in "\zelto\config\empresas\<company>\" ("Tab_%04u.emv", or for
// networks 5, 125 and 194 "redecard.emv", "visanet.emv", "amex.emv"); network 125 and its
// slot types come from an independent terminal's own directory when there is one, and the
// consolidated files lie there too. A file is rebuilt only when the write times of its
// sources changed (the stamp text) or a forced load was asked for. The new file is built
// in memory and written once to "Consolidado.tmp"; the ten backups move down, the old
// file is linked as backup 000 and the new one renamed over it, so the file a table
// request reads is never missing.
//
// Everything here runs under the open-company mutex (the caller's), except the readers
// the table request uses, which read whole files that only ever change by a rename.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "terminal_manager/companies/empresas_abertas.h"

namespace lanvek {

constexpr int kTipoConsolidado = 0;
constexpr int kTipoConsolidadoDup = 1;
constexpr int kTipoConsolidadoUniao = 2;

constexpr uint32_t kIntervaloConferenciaEmvSeg = 60;
constexpr size_t kNumRedesEmv = 14;
// The fixed order of the networks in every consolidated file.
inline constexpr std::array<int, kNumRedesEmv> kRedesEmv = {125, 5,   194, 21,  181, 29,  41,
                                                            190, 811, 57,  143, 200, 129, 187};
constexpr size_t kMaxTabelaAids = 32;
constexpr size_t kTamVersaoEmv = 10;
constexpr size_t kTamHashEmv = 64;
constexpr size_t kTamEntradaHashEmv = 4 + kTamHashEmv + 1;  // network, hash, slot type
constexpr size_t kMaxRegistroEmv = 1024;
constexpr size_t kMaxArquivosHash = 272;  // [Hash] "Arquivos" as compared
constexpr int kCopiasConsolidado = 10;
constexpr const char* kTemporarioConsolidado = "Consolidado.tmp";

// Where one entry's files lie (Windows-style names, ending in '\').
struct LocalEmv {
  std::string empresa;            // the company code
  std::string diretorioEmpresa;   // "\zelto\config\empresas\<company>\"
  std::string diretorioTerminal;  // an independent terminal's own, or ""
  const std::string& Alvo() const {
    return diretorioTerminal.empty() ? diretorioEmpresa : diretorioTerminal;
  }
  // Network 125 is the independent terminal's own.
  const std::string& Fontes(int rede) const { return rede == 125 ? Alvo() : diretorioEmpresa; }
};

// The directories of a company and terminal code (empty terminal: the company's own);
// false when a code cannot name a directory ("********", separators, "..").
bool LocalEmvDe(std::string_view empresa, std::string_view terminal, LocalEmv& local);

// `NomeConsolidado`, `NomeCopiaConsolidado` (backup 0 to 9: "Consolidado.000" ...).
const char* NomeConsolidado(int tipo);
std::string NomeCopiaConsolidado(int tipo, int numero);

// What generation takes from outside: the open-company table's clock and file times, and
// lanvek.ini [PinPad] "EnviaHashCompletoTabelas".
struct AmbienteEmv {
  RecursosEmpresasAbertas& recursos;
  bool hashCompleto = false;
};

// `CarimboArquivoEmv`: the low 32 bits of the file's write time as "%08x"; "00000000"
// when it cannot be examined (or `nome` is empty).
std::string CarimboArquivoEmv(RecursosEmpresasAbertas& recursos, const std::string& nome);
// The source of network `rede` in `diretorio`, or "" when it has none.
std::string FonteRedeEmv(const std::string& diretorio, int rede);
// `HashVersaoEmv`: 22 '0', the version, 22 '0', the version.
std::string HashVersaoEmv(std::string_view versao);
// `VersaoTabelaGeral`: "geral.emv" [Geral] "VersaoTabela" of the directory.
std::string VersaoTabelaGeral(const std::string& diretorio);
// The version after a generation on `hoje` ("DDMMYYYY"): see the generation's rules.
std::string NovaVersaoEmv(const std::string& antiga, const std::string& hoje, bool mudou, int tipo);
// The union's version from the two kind-1 versions (the greater by date and sequence,
// sequence + 15 modulo 100).
std::string VersaoUniaoEmv(const std::string& a, const std::string& b, const std::string& hoje);

// The records of `secao` under keys "%02u" from `primeiro` on, until a key is missing or
// `limite` were read; each cut at its first NUL and to `tamanhoMaximo` characters.
std::vector<std::string> LeRegistrosEmv(const std::string& arquivo, const std::string& secao,
                                        unsigned primeiro, size_t limite, size_t tamanhoMaximo);

// One AID of `TabelaAids` and the network it belongs to.
struct EntradaAid {
  std::string aid;  // 32 characters
  int rede = 0;
};
using TabelaAids = std::vector<EntradaAid>;

// A consolidated file being built: sections in their order of creation, keys in theirs,
// written out in the INI writer's layout (a blank line before each section but the first,
// keys indented by two blanks, CR LF).
class ArquivoEmv {
 public:
  void Grava(const std::string& secao, const std::string& chave, const std::string& valor);
  std::string Texto() const;

 private:
  struct Secao {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> chaves;
  };
  std::vector<Secao> secoes_;
};

// `CopiaTabelasRede`: network `rede`'s records into `saida`; true when its hash changed
// against `hashAntigo` (records that appear or vanish count).
bool CopiaTabelasRede(ArquivoEmv& saida, int rede, const LocalEmv& local, TabelaAids& tabela,
                      const std::string& hashAntigo, const std::string& slot, int tipo);

// `ConfereConsolidadoEmv`: whether the kind's file is up to date for `estado`; `carimbos`
// gets the stamp text of the sources.
bool ConfereConsolidadoEmv(AmbienteEmv& amb, const LocalEmv& local, const EstadoTabelaEmv& estado,
                           int tipo, std::string& carimbos);
// `GeraConsolidadoEmv`: builds and writes the kind's file; false when it could not be
// written (the old file then stays).
bool GeraConsolidadoEmv(AmbienteEmv& amb, const LocalEmv& local, const std::string& carimbos,
                        int indicador, int tipo);
// `CarregaHashesEmv`: the file's version, stamp and hash entries into `estado` (unchanged
// when the version is not 10 characters or no entry is found).
void CarregaHashesEmv(AmbienteEmv& amb, EstadoTabelaEmv& estado, const LocalEmv& local, int tipo);

// The union: `ConfereUniaoEmv`, `GeraUniaoEmv` (sources: the kind-1 file of `local` and
// the partner company's) and `AtualizaUniaoEmv`, which returns the union's state.
bool ConfereUniaoEmv(AmbienteEmv& amb, const LocalEmv& local, const EmpresaAberta& e,
                     std::string& carimbos);
bool GeraUniaoEmv(AmbienteEmv& amb, const LocalEmv& local, const EmpresaAberta& e,
                  const std::string& carimbos);
EstadoTabelaEmv& AtualizaUniaoEmv(AmbienteEmv& amb, EmpresaAberta& e, const LocalEmv& local);

// Steps of the open reply under the open-company mutex: the kind for the session (0
// without "MAID:1", 2 with it and a partner, else 1), checked at most once a minute and
// regenerated when its sources changed. Returns the state whose items go out.
EstadoTabelaEmv& AtualizaTabelasEmv(AmbienteEmv& amb, EmpresaAberta& e, int indicador, bool maid);

// `IncluiItensHashEmv`: the two 'R' items of a state that has a version (the second only
// with hash entries), at the end of `resposta`; the terminal code comes from its header.
void IncluiItensHashEmv(std::vector<uint8_t>& resposta, const EstadoTabelaEmv& estado);

// `AuditaEmv`: an 'E' record of the pieces joined by '|'.
void AuditaEmv(std::string_view rotulo, std::string_view caminho, std::string_view texto1 = {},
               std::string_view texto2 = {});

}  // namespace lanvek
