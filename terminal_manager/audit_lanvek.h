// Audit and trace records of the terminal manager, written into the audit file of the
// support library (basico/audit.h: type byte, 16-bit length, data).
//
// Record types the terminal manager writes (other parts add their own with the same
// builders):
//   '2' a message received from a terminal or a re-entry module, masked, with suffixes
//   '1' a message sent to a terminal, with suffixes
//   '5' a reply sent to a re-entry module, with suffixes
//   'h' queue notes ("Queue Lenta: %d/%d/%d", "Antes/Depois SolicitaCarga")
//   'G' fatal queue event, 'H' failed queue write, 'A' Adm data traces, 'R' alternative
//       routing switched ('|'-joined fields)
//   0   the version banner, once per process, and the settings read at start-up
//
// Message records (`GravaAudit`): nothing unless the audit is on (`AuditHabilitado`);
// unless the full audit is on (`AuditCompleto`) a '2' record keeps the first 64 bytes
// of the message and a '1' record the first 112. A '2' copy is masked by the card-data
// hook before it is written: terminal messages carry card data, which never reaches the
// file in clear. Suffixes: "[S= %lld/%d; R=%d]" (connection id above 0: id, connection
// number, module) and "[T= %d]" (milliseconds above 0).
//
// Field records (`GravaAuditCampos`): each field followed by '|', up to 2048 bytes (the
// first field that would pass that, with its '|', ends the record); written whatever
// `AuditHabilitado` says (the audit writer applies its own switch). Callers never hand a
// key or password to it in clear.
//
// First record: whichever builder writes first opens the audit file; the version banner
// is written as a record of type 0 before the first record after it became non-empty,
// once per AuditLanvek.
//
// Locking: message records are written under the request mutex (the callers hold it);
// field records may come from any thread: the builder enters the library critical
// section, as does the first-record step of both.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>

#include "basico/os2/os2.h"
#include "terminal_manager/configuracao.h"
#include "terminal_manager/recepcao.h"
#include "terminal_manager/versao.h"

constexpr uint8_t kAuditBanner = 0;
constexpr uint8_t kAuditEnviada = '1';
constexpr uint8_t kAuditRecebida = '2';
constexpr uint8_t kAuditReentrada = '5';
constexpr uint8_t kAuditQueue = 'h';
constexpr uint8_t kAuditFatalQueue = 'G';
constexpr uint8_t kAuditFalhaQueue = 'H';
constexpr uint8_t kAuditDadosAdm = 'A';
constexpr uint8_t kAuditRotaAlternativa = 'R';

constexpr size_t kMaxAuditRecebida = 64;   // '2' records without the full audit
constexpr size_t kMaxAuditEnviada = 112;   // '1' records without the full audit
constexpr size_t kMaxAuditCampos = 2048;   // a '|'-joined record

// Direction of a console dump.
constexpr int kDumpPdvParaZelto = 2;  // any other value: Lanvek to the terminal

class AuditLanvek : public GanchoAudit {
 public:
  // `cfg` gives the live (reloaded) audit switches; `versao` the banner. Both must
  // outlive the object.
  AuditLanvek(const ConfigLanvek& cfg, const TextosVersao& versao) : cfg_(cfg), versao_(versao) {}

  // `GravaAudit`: see the file comment. A copy too long for an audit record is cut so
  // that it fits, suffixes included.
  void GravaAudit(ContextoRecepcao& ctx, const TravaPedidos& t, uint8_t tipo,
                  std::span<const uint8_t> msg, IdConexao conexao, int32_t numeroConexao,
                  int32_t modulo, int32_t milissegundos) override;

  // `MostraDumpHex` on the console (stdout).
  void MostraDumpHex(std::span<const uint8_t> msg, int direcao) override;

  // `GravaAuditCampos`: see the file comment.
  void GravaAuditCampos(BYTE tipo, std::span<const CampoAudit> campos);

  // The first-record step alone: opens the audit file when this object has not yet,
  // writes the banner when due. Used by the local reply builder on its first use.
  void IniciaAudit();

 private:
  void PrimeiroRegistro();  // inside the critical section

  const ConfigLanvek& cfg_;
  const TextosVersao& versao_;
  std::atomic<bool> aberto_{false};
  std::atomic<bool> bannerGravado_{false};
};

// Writes the dump of `msg` to `saida`: the direction line "PDV -> Zelto" or
// "Zelto -> PDV", then one 79-character line per 16 bytes: byte k as two hex digits at
// columns 3k and 3k+1, '-' at column 23 when the line holds more than 8 bytes, the bytes
// as characters from column 60 (below 0x20 or above 0x7D shown as '.'), blanks
// elsewhere. Flushes `saida`.
void EscreveDumpHex(std::FILE* saida, std::span<const uint8_t> msg, int direcao);

// The service's audit builder, on ConfiguracaoLanvek() and TextosVersaoLanvek().
AuditLanvek& AuditLanvekServico();

// Points the settings' field-record writer (DefineGravadorAuditCampos) at `audit`'s
// GravaAuditCampos; null restores the settings' own writer. The start-up installs
// AuditLanvekServico(); `audit` must outlive the installation.
void InstalaAuditLanvek(AuditLanvek* audit);

// A field record through the installed builder (AuditLanvekServico() when none is):
// GravaAuditCampos(tipo, {{p, n}, ...}).
void GravaAuditCampos(BYTE tipo, std::initializer_list<CampoAudit> campos);
