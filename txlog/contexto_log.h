// The transaction-log engine of the module: its definition (`DefineEstrLog`), its
// settings and the one object that holds its state for the life of the process (open
// day files, establishment index, the date of the last write, the engine mutex). Tests
// build a fresh `ContextoLog` each; the module keeps one.
//
// Lock order: the module mutex, then the engine mutex, then the audit mutex. The engine
// never requests the module mutex. Every engine call that takes the engine mutex or a
// file lock releases both on every path (RAII).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// Results of the engine (besides 0 and the system error codes).
inline constexpr int kLogNaoDefinido = -1000;         // GravaLog before DefineEstrLog
inline constexpr int kLogSemNsu = -1010;              // record number 90,000 or more
inline constexpr int kLeLogNaoDefinido = -1020;       // LeRegistroLog
inline constexpr int kRegravaLogNaoDefinido = -1030;  // RegravaRegistroLog
inline constexpr int kLeTodoLogNaoDefinido = -1040;   // LeTodoLog
inline constexpr int kConferenciaDiferente = -1072;   // read-back check: bytes differ

// TipoLog: how the day files are organised.
enum TipoLog : int {
  kLogUnico = 1,             // one file a day for all companies
  kLogPorRede = 2,           // one file a day per network
  kLogPorEmpresa = 3,        // one file a day per company (from DataInicio)
  kLogPorEmpresaRede = 4,    // one file a day per company and network
};

// The arguments of DefineEstrLog. The module passes "dat", 214, 51, 57, 20.
struct DefinicaoLog {
  std::string extensao;          // 1-3 letters or digits
  uint32_t tamanhoRegistro = 0;  // must be 214: the only record this engine knows
  uint16_t rede = 0;             // network number; selects LogRede_%03d
  uint16_t offsetCampoCartao = 0;
  uint16_t tamanhoCampoCartao = 0;  // above 20 counts as 20
};

// Settings of the engine as read from ConfLog.ini, Geral.001 and zeltocfg.ini.
struct ConfiguracaoLog {
  std::string pathLogs = "\\Zelto\\Log";  // PathLogsZelto, Windows form, <= 256 chars
  int tipoLog = kLogUnico;
  std::string dataInicio;                 // YYYYMMDD; empty outside types 3 and 4
  bool habilitaOffsetNsu = false;
  uint32_t offsetNsu = 0;                 // first record number - 1 of a new file
  bool comparaRegistroGravado = false;    // read back and compare after each write
  bool horarioDeslocado = false;          // PermiteHorarioGMT with a valid TimeZone
  long deslocamentoSegundos = 0;          // TimeZone x 3,600
};

// What each write and rewrite hands to the mirror log (the module wires this to the
// mirror writer). `registro` carries the card field scrambled, as on disk.
struct AlimentacaoEspelho {
  int operacao;                // 0 a new record (GravaLog), 1 a rewrite
  uint16_t rede;
  std::string data;            // YYYYMMDD of the day file
  std::string empresa;
  std::string nsu;
  std::span<const uint8_t> registro;  // 214 bytes
};

struct EstadoMotorLog;  // the engine's inner state (motor_log.h)

class ContextoLog {
 public:
  ContextoLog();
  ~ContextoLog();  // closes the cached files and the engine mutex
  ContextoLog(const ContextoLog&) = delete;
  ContextoLog& operator=(const ContextoLog&) = delete;

  // Called after every write and rewrite, outside the engine mutex and the file lock.
  // Empty: no mirror feed.
  std::function<void(const AlimentacaoEspelho&)> espelho;

  bool Definido() const;
  const ConfiguracaoLog& Configuracao() const;  // valid once Definido()
  EstadoMotorLog& Motor() { return *motor_; }   // for the engine's own files only

 private:
  std::unique_ptr<EstadoMotorLog> motor_;
};

// Reads the engine's settings for network `rede`. 0, or 1 when TipoLog or DataInicio is
// invalid (the monitor message "TipoLog invalido" or "Data config log invalida" has gone
// out). Also sends "Log por rede", "Log por empresa", "Log por empresa/rede",
// "TimeZone= %d" and "TimeZone errado= %d" as the settings call for them.
int LeConfiguracaoLog(uint16_t rede, ConfiguracaoLog& conf);

// Defines the log: creates the engine mutex, reads the settings (LeConfiguracaoLog),
// creates PathLogsZelto\Empresas under the per-company types. 0 = ready; 1 = rejected.
int DefineEstrLog(ContextoLog& ctx, const DefinicaoLog& def);

// The same with settings given by the caller instead of read from the files.
int DefineEstrLog(ContextoLog& ctx, const DefinicaoLog& def, const ConfiguracaoLog& conf);
