// Where the TCP transport reports. The service's are `AvisosTcpLanvek` (audit/audit_lanvek.h:
// the monitor, the masked console, the audit writer). The transport's tests stand in to
// see the reports of its threads as they happen, including while the process has no file
// descriptor left, when the monitor and audit files could not be written.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "terminal_manager/tcp/tcp_conexoes.h"

// Where the transport reports: monitor, audit file and console.
class AvisosTcp {
 public:
  virtual ~AvisosTcp() = default;
  virtual void MsgMonitor(const std::string& texto) = 0;
  // `GravaAudit`: one audit record of `tipo` with `dados`, the socket (the connection id;
  // kSemConexao for none) and the connection number (for the raw NAC frames 'x', the port
  // type). Always called with the request mutex held, as every such record is written:
  // the transport takes `ParametrosTcp::mutexPedidos` for the records of its own threads,
  // and EnviaRespostaPdv relies on its caller (the reply handling holds it).
  virtual void GravaAudit(uint8_t tipo, std::span<const uint8_t> dados, IdConexao conexao,
                          int32_t numeroConexao) = 0;
  virtual void Console(const std::string& texto) = 0;  // stdout (card numbers masked), flushed
};
