// Audit records of the terminal manager as the start-up wires them: one place that opens
// the audit file, so that the first record of the process is the version banner
// (`BannerVersao`, type '0') and nothing is written before it.
//
// The settings readers write '|'-joined records from the very first step of the start-up,
// long before the banner can be built (it depends on comunic.cnf and lanvek.ini). Until
// DefineBannerAudit, every record is held in memory in its order; then the file is opened,
// the banner written and the held records after it. From then on the first record of the
// process (if none was held) opens the file and writes the banner ahead of itself.
//
// Builders:
//  - the '|'-joined records of the settings readers (installed with
//    DefineGravadorAuditCampos by IniciaAuditLanvek): fields joined, each followed by
//    '|', stopping before the first field that would pass 2048 bytes; written under the
//    library critical section whatever AuditHabilitado says;
//  - GravaAuditLanvek for messages and events: nothing for empty data or while
//    AuditHabilitado is off; unless AuditCompleto a '2' record keeps 64 bytes of the
//    message and a '1' record 112; a mask may blank the copy; the suffixes
//    "[S= %d/%d; R=%d]" (connection above 0) and "[T= %d]" (milliseconds above 0).
//    Callers hold the request mutex.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "basico/os2/os2.h"
#include "terminal_manager/configuracao.h"
#include "terminal_manager/recepcao.h"
#include "terminal_manager/tcp_transporte.h"

// Installs the '|'-joined builder. First thing at start-up: the message table's reader
// already writes through it.
void IniciaAuditLanvek();

// The banner is built: the held records (if any) go to the file after it.
void DefineBannerAudit(const std::string& banner);

// A start-up that ends before the banner exists: the held records are written (without
// a banner) so that no configuration record is lost.
void DescarregaAuditPendente();

// One record as it stands (no caps, no suffixes), through the first-record step. The
// builders below end here; a start-up step may call it for its own records.
void GravaRegistroLanvek(BYTE tipo, std::span<const uint8_t> dados);

// `GravaAudit` of the terminal manager (see above). `mascara`, when set, receives the
// capped copy of the data before the suffixes are added.
void GravaAuditLanvek(const ConfigLanvek& cfg, BYTE tipo, std::span<const uint8_t> dados,
                      IdConexao conexao, int32_t numeroConexao, int32_t modulo,
                      int32_t milissegundos,
                      const std::function<void(std::span<uint8_t>)>& mascara = nullptr);

// The intake's audit hook on the builder above: the switches are the reloaded ones of
// `cfg`; a '2' copy is masked by the context's card hook.
class GanchoAuditLanvek : public GanchoAudit {
 public:
  explicit GanchoAuditLanvek(const ConfigLanvek& cfg) : cfg_(cfg) {}
  void GravaAudit(ContextoRecepcao& ctx, const TravaPedidos& t, uint8_t tipo,
                  std::span<const uint8_t> msg, IdConexao conexao, int32_t numeroConexao,
                  int32_t modulo, int32_t milissegundos) override;

 private:
  const ConfigLanvek& cfg_;
};

// Where the TCP transport reports: monitor and console as the defaults, audit records
// through GravaAuditLanvek. A raw NAC frame (record 'x' of a connection) may hold card
// data: its inner message is masked by the intake context's card hook as a received
// message is, its transport header kept.
class AvisosTcpLanvek : public AvisosTcp {
 public:
  AvisosTcpLanvek(const ConfigLanvek& cfg, ContextoRecepcao& ctx) : cfg_(cfg), ctx_(ctx) {}
  void GravaAudit(uint8_t tipo, std::span<const uint8_t> dados, IdConexao conexao,
                  int32_t numeroConexao) override;

 private:
  const ConfigLanvek& cfg_;
  ContextoRecepcao& ctx_;
};
