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
// of the message and a '1' record the first 112. A '2' copy is masked (MascaraAuditPdv)
// before it is written: terminal messages carry card data, which never reaches the file
// in clear; a '1' or '5' copy of a terminal-open reply, and its console dump, show '*' in
// place of the company's password (mascara_senha.h). Suffixes: "[S= %lld/%d; R=%d]" (connection id above 0: id, connection
// number, module) and "[T= %d]" (milliseconds above 0).
//
// Field records (`GravaAuditCampos`): each field followed by '|', up to 2048 bytes (the
// first field that would pass that, with its '|', ends the record); written whatever
// `AuditHabilitado` says (the audit writer applies its own switch). Callers never hand a
// key or password to it in clear.
//
// First record: whichever builder writes first opens the audit file; the version banner
// is written as a record of type 0 before the first record after it became non-empty,
// once per AuditLanvek. The service's settings readers write records from the very first
// step of the start-up, long before the banner can be built (it depends on comunic.cnf
// and lanvek.ini): the start-up asks the builder to hold every record (RetemAteBanner)
// until the banner is built (BannerPronto), so that the banner is the first record of
// the process and nothing read before it is lost.
//
// Locking: message records are written under the request mutex (the callers hold it);
// field records may come from any thread: the builder enters the library critical
// section, as does the first-record step of both.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basico/os2/os2.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/tcp/avisos_tcp.h"
#include "terminal_manager/tcp/tcp_transporte.h"
#include "terminal_manager/config/versao.h"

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

// The one writer of the terminal manager's audit records (the settings readers' field
// records come here too once installed).
class AuditLanvek {
 public:
  // `cfg` gives the live (reloaded) audit switches; `versao` the banner. Both must
  // outlive the object.
  AuditLanvek(const ConfigLanvek& cfg, const TextosVersao& versao) : cfg_(cfg), versao_(versao) {}

  // `GravaAudit`: see the file comment. A copy too long for an audit record is cut so
  // that it fits, suffixes included.
  // Message records are written under the request mutex (the callers hold it).
  void GravaAudit(uint8_t tipo, std::span<const uint8_t> msg, IdConexao conexao,
                  int32_t numeroConexao, int32_t modulo, int32_t milissegundos);

  // `MostraDumpHex` on the console (stdout), a terminal-open reply without its password.
  void MostraDumpHex(std::span<const uint8_t> msg, int direcao);

  // `GravaAuditCampos`: see the file comment.
  void GravaAuditCampos(BYTE tipo, std::span<const CampoAudit> campos);
  // The Adm data's 'A' traces are due (audit.ini [DepuracaoDadosAdm] Habilita, reloaded).
  bool RastroDadosAdm() const { return cfg_.DepuracaoDadosAdm; }

  // `GravaAudit` without an intake context, for the threads that write message or event
  // records of their own (reload, transport): `mascara`, when set, receives the capped
  // copy before the suffixes are added.
  void GravaMensagem(uint8_t tipo, std::span<const uint8_t> msg, IdConexao conexao,
                     int32_t numeroConexao, int32_t modulo, int32_t milissegundos,
                     const std::function<void(std::span<uint8_t>)>& mascara = nullptr);

  // The first-record step alone: opens the audit file when this object has not yet,
  // writes the banner when due. Used by the local reply builder on its first use.
  void IniciaAudit();

  // From now on every record is held in memory, in its order, until BannerPronto.
  void RetemAteBanner();
  // The banner is built: the held records (if any) go to the file after it, and records
  // are written as they come.
  void BannerPronto();
  // A start-up that ends before the banner exists: the held records are written (without
  // a banner) so that no configuration record is lost.
  void DescarregaPendentes();

 private:
  // Both inside the critical section.
  void PrimeiroRegistro();
  void Grava(uint8_t tipo, std::span<const uint8_t> dados);

  const ConfigLanvek& cfg_;
  const TextosVersao& versao_;
  std::atomic<bool> aberto_{false};
  std::atomic<bool> bannerGravado_{false};
  bool retendo_ = false;  // critical section
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> pendentes_;  // critical section
};

// Where the TCP transport reports: the monitor, the masked console, and audit records
// through `audit`. A raw NAC frame (record 'x' of a connection) may hold card data: its
// inner message is masked as a received message is,
// its transport header kept.
class AvisosTcpLanvek : public AvisosTcp {
 public:
  explicit AvisosTcpLanvek(AuditLanvek& audit) : audit_(audit) {}
  void MsgMonitor(const std::string& texto) override;
  void Console(const std::string& texto) override;
  void GravaAudit(uint8_t tipo, std::span<const uint8_t> dados, IdConexao conexao,
                  int32_t numeroConexao) override;

 private:
  AuditLanvek& audit_;
};

// Writes the dump of `msg` to `saida`: the direction line "PDV -> Zelto" or
// "Zelto -> PDV", then one 79-character line per 16 bytes: byte k as two hex digits at
// columns 3k and 3k+1, '-' at column 23 when the line holds more than 8 bytes, the bytes
// as characters from column 60 (below 0x20 or above 0x7D shown as '.'), blanks
// elsewhere. Card numbers pass the last-pass mask (mascara_cartao.h). Flushes `saida`.
void EscreveDumpHex(std::FILE* saida, std::span<const uint8_t> msg, int direcao);

// A console line of the terminal manager's parts: stdout with card numbers masked
// (mascara_cartao.h), flushed: a card number a peer sent never reaches the console in
// clear.
void ConsoleMascarado(std::string_view texto);

// Points the settings' field-record writer (DefineGravadorAuditCampos) at `audit`'s
// GravaAuditCampos; null restores the settings' own writer. The start-up installs the
// process's builder (ProcessoLanvek::audit); `audit` must outlive the installation.
void InstalaAuditLanvek(AuditLanvek* audit);

// A field record through the installed builder (the settings' own writer when none is):
// GravaAuditCampos(tipo, {{p, n}, ...}).
void GravaAuditCampos(BYTE tipo, std::initializer_list<CampoAudit> campos);
