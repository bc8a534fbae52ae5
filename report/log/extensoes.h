// The extension files some networks' modules keep beside a day's log: one fixed-size,
// unheaded record per log record, found by the record number the log record carries
// (16 bits little-endian at offset 197). The report program only reads them: each read
// opens the file read-only, seeks once (64-bit offset), reads one record and closes.
//
//   ext_<MMDD>.004  648 bytes   146: withdrawal amount in cents (13)
//   ext_<MMDD>.125  2,314 bytes, of which the first 745 are read (2,312 by the
//                   single-company edition):
//                               0: product name (21), 35: logical terminal (9),
//                               96: instalment indicator (byte), 130: withdrawal (13),
//                               183: boarding fee in cents (11)
//   ext_<MMDD>.v41  745 bytes   as .125; read when .125 cannot be opened (multi-company
//                   edition only)
//   ext_<MMDD>.005  324 bytes   0: product name (11)
//   ext_<MMDD>.181  336 bytes   0: product name (21)
// Texts end at their first NUL. A record that is not whole in the file (past the end,
// or the last one cut short) reads as an empty record: empty texts, indicator 0.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "txlog/registro_log.h"
#include "report/log/campos_registro.h"
#include "report/log/classificadores.h"
#include "report/log/politica_edicao.h"

inline constexpr size_t kTamExtensao004 = 648;
inline constexpr size_t kTamExtensao125 = 2314;
inline constexpr size_t kTamExtensaoV41 = 745;
inline constexpr size_t kTamLidoExtensao125 = 745;
inline constexpr size_t kTamExtensao005 = 324;
inline constexpr size_t kTamExtensao181 = 336;

// Where a listing's extension files lie: the log tree (resolved), the company shown and
// the chosen date ("DD/MM/YYYY"). An installation whose logs hold every company keeps
// them in the log directory itself (`porEmpresa` false: the company is not read).
struct LocalExtensoes {
  std::string diretorioLog;
  std::string empresa;
  std::string data;
  bool porEmpresa = true;
};

// "<log>/empresas/<company>/ext_<MMDD>.<suffix>", or "<log>/ext_<MMDD>.<suffix>" when
// not by company; "" when the company is no valid code or the date no real day, so that
// no outside text ever names a file.
std::string CaminhoExtensao(const LocalExtensoes& local, std::string_view sufixo);

// The extension record number of a log record.
uint16_t NumeroRegistroExtensao(const RegistroLog& r);

// Reads the first `tamanho` bytes of record n (at n x tamRegistro) into `registro`.
// False when the file cannot be opened; a record not whole in the file gives zeros.
bool LeRegistroExtensao(const std::string& caminho, uint16_t n, size_t tamRegistro,
                        size_t tamanho, std::vector<uint8_t>& registro);

// What the network-125 record says.
struct DadosExtensao125 {
  bool aberto = false;  // .125 or .v41 could be opened
  std::string produto, terminalLogico, valorSaque, taxaEmbarque;  // fee in cents
  int indicadorParcelamento = 0;
};

// The readers, with the per-record state they leave (`ArquivoExtensao`, `TerminalLogico`,
// `IndicadorParcelamento125`, `ExisteExtensao004`). The network-125 record is read once
// per log record and kept until NovoRegistro.
class LeitorExtensoes {
 public:
  // The edition says whether a missing .125 file is stood in for by the .v41, how much
  // of a .125 record is read, and what an empty .005 text names.
  explicit LeitorExtensoes(const PoliticaEdicao& edicao = kEdicaoQuorvin) : edicao_(&edicao) {}

  // Where the files lie now (the company changes during an all-companies listing).
  std::function<LocalExtensoes()> Local;

  std::string ArquivoExtensao;  // path of the file read last
  std::string TerminalLogico;   // at most 9 characters
  int IndicadorParcelamento125 = 0;
  bool ExisteExtensao004 = false;

  // Start of a log record: the logical terminal and the boarding fee of the record
  // before are forgotten; for network 4, whether the day's .004 file exists; for network
  // 125, its record is read for the classifiers (withdrawal, instalment indicator).
  ExtensoesRegistro NovoRegistro(const RegistroLog& r, CamposRegistro& c);

  // .004 record into c.ValorSaqueExtensao; true also when the file cannot be opened.
  bool LeExtensao004(const RegistroLog& r, CamposRegistro& c);
  // Network 4 with a non-empty .004 withdrawal amount; c.ValorSaqueExtensao cleared first.
  bool VerificaExtensao004(const RegistroLog& r, CamposRegistro& c);
  // The .125 (or .v41) product name; sets ValorSaqueExtensao, TaxaEmbarque (as money, when
  // there is one), TerminalLogico and IndicadorParcelamento125. "Cielo" when no file
  // opens (indicator 0, amounts untouched).
  std::string NomeProdutoExt125(const RegistroLog& r, CamposRegistro& c);
  // Network 125 with a non-empty withdrawal amount; c.ValorSaqueExtensao cleared first.
  bool TemExtensao125(const RegistroLog& r, CamposRegistro& c);
  // Network 5's product: by function code "MAESTRO" (32-47), "MASTERCARD" (48-63), else
  // "REDECARD" when the file cannot be opened; "REDECARD" for record number 0; the
  // record's text otherwise, "CDC", "MAESTRO-C" and "MAESTROCP" read as "MAESTRO" (an
  // empty text as "REDECARD" where the edition says so).
  std::string NomeProdutoExt005(const RegistroLog& r);
  // Network 181's product: the record's text, "GetNetLac" when the file cannot be opened.
  std::string NomeProdutoExt181(const RegistroLog& r);

  // The network-125 record of the current log record (read at its first use).
  const DadosExtensao125& Le125(const RegistroLog& r);

 private:
  std::string Caminho(std::string_view sufixo) const;
  const PoliticaEdicao* edicao_;
  bool lido125_ = false;
  uint16_t numero125_ = 0;
  std::string caminho125_;
  DadosExtensao125 dados125_;
};
