/*
 * Reads the log engine's settings from three profile files and puts a context into the defined
 * state. The shorter DefineEstrLog loads the settings and hands them to the longer one, which
 * checks them together with the definition and stores both in the engine's state. Failures are
 * reported by a return of 1, and the definition is replaced only after the checks have passed.
 */
#include "txlog/contexto_log.h"

#include <cerrno>
#include <cstdio>

#include "basico/monitor.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/perfil.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "txlog/embaralha.h"
#include "txlog/motor_log.h"

namespace {

constexpr char kConfLog[] = "\\zelto\\config\\ConfLog.ini";
constexpr char kGeral001[] = "\\zelto\\config\\Geral.001";
constexpr char kZeltoCfg[] = "\\zelto\\config\\zeltocfg.ini";
constexpr size_t kMaxPathLogs = 256;

// DDMMYYYY with day 1-31, month 1-12 and a year after 2001, as YYYYMMDD.
bool ConverteDataInicio(const std::string& ddmmaaaa, std::string& aaaammdd) {
  if (ddmmaaaa.size() != 8) return false;
  for (char c : ddmmaaaa)
    if (c < '0' || c > '9') return false;
  // The digit check above means stoi cannot throw here. "15032024" becomes "20240315", a form in
  // which text order is date order.
  const int dia = std::stoi(ddmmaaaa.substr(0, 2));
  const int mes = std::stoi(ddmmaaaa.substr(2, 2));
  const int ano = std::stoi(ddmmaaaa.substr(4, 4));
  if (dia < 1 || dia > 31 || mes < 1 || mes > 12 || ano <= 2001) return false;
  aaaammdd = ddmmaaaa.substr(4, 4) + ddmmaaaa.substr(2, 2) + ddmmaaaa.substr(0, 2);
  return true;
}

bool ExtensaoValida(const std::string& e) {
  if (e.empty() || e.size() > 3) return false;
  for (char c : e)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      return false;
  return true;
}

}  // namespace

ContextoLog::ContextoLog() : motor_(std::make_unique<EstadoMotorLog>()) {}

ContextoLog::~ContextoLog() {
  // The cached files go first, while the mutex still exists. A context that was never defined has
  // no mutex to close.
  motor_->cache.clear();
  if (motor_->temMutex) DosCloseMutexSem(motor_->mutex);
}

bool ContextoLog::Definido() const { return motor_->definido; }
const ConfiguracaoLog& ContextoLog::Configuracao() const { return motor_->conf; }

int LeConfiguracaoLog(uint16_t rede, ConfiguracaoLog& conf) {
  // Starts from the defaults so that nothing from an earlier read survives in a reused object.
  conf = ConfiguracaoLog{};
  conf.comparaRegistroGravado = PerfilLeInt(kConfLog, "Geral", "ComparaRegistroGravado", 0) != 0;
  if (PerfilLeInt(kZeltoCfg, "HorarioGMT", "PermiteHorarioGMT", 0) != 0) {
    const int tz = PerfilLeInt(kZeltoCfg, "HorarioGMT", "TimeZone", 0);
    char msg[64];
    // A zone out of range is reported but does not reject the settings: the log runs without a
    // shift. A valid -3 gives -10800 seconds.
    if (tz < -12 || tz > 12) {
      std::snprintf(msg, sizeof msg, "TimeZone errado= %d", tz);
    } else {
      std::snprintf(msg, sizeof msg, "TimeZone= %d", tz);
      conf.horarioDeslocado = true;
      conf.deslocamentoSegundos = tz * 3600L;
    }
    EnviaMsgMonitor(msg);
  }

  conf.pathLogs = PerfilLeString(kConfLog, "Log", "PathLogsZelto", "\\Zelto\\Log");
  if (conf.pathLogs.size() > kMaxPathLogs) conf.pathLogs.resize(kMaxPathLogs);

  char secaoRede[32];
  // Network 7 gives LogRede_007; %03d is a minimum width, so larger numbers simply use more
  // digits.
  std::snprintf(secaoRede, sizeof secaoRede, "LogRede_%03d", rede);
  std::string secao = secaoRede;
  // -1 stands for "not set". The network's own section is tried first, then Log, then Geral.001,
  // whose default of 1 applies when no file names a type.
  int tipo = PerfilLeInt(kConfLog, secao, "TipoLog", -1);
  if (tipo == -1) {
    secao = "Log";
    tipo = PerfilLeInt(kConfLog, secao, "TipoLog", -1);
  }
  if (tipo == -1) {
    const int geral = PerfilLeInt(kGeral001, "Log", "TipoLog", 1);
    // Only types 1 and 2 are taken from Geral.001. Another value leaves -1, which the switch
    // rejects.
    if (geral == kLogUnico || geral == kLogPorRede) tipo = geral;
  }
  switch (tipo) {
    case kLogUnico:
      break;
    case kLogPorRede:
      EnviaMsgMonitor("Log por rede");
      break;
    case kLogPorEmpresa:
      EnviaMsgMonitor("Log por empresa");
      break;
    case kLogPorEmpresaRede:
      EnviaMsgMonitor("Log por empresa/rede");
      break;
    default:
      EnviaMsgMonitor("TipoLog invalido");
      return 1;
  }
  conf.tipoLog = tipo;
  if (tipo == kLogPorEmpresa || tipo == kLogPorEmpresaRede) {
    // secao is still the section that supplied the type, so the start date comes from the same
    // place. Types 3 and 4 cannot come from Geral.001, which has no date read from it.
    if (!ConverteDataInicio(PerfilLeString(kConfLog, secao, "DataInicio", ""),
                            conf.dataInicio)) {
      EnviaMsgMonitor("Data config log invalida");
      return 1;
    }
  }

  conf.habilitaOffsetNsu = PerfilLeInt(kConfLog, "Log", "HabilitaOffsetNsu", 0) != 0;
  if (conf.habilitaOffsetNsu) {
    // A new file is pre-extended to this record; beyond the last numbered record
    // nothing more could be written anyway, so the pre-extension stops there instead of
    // filling the disk.
    const int offset = PerfilLeInt(kConfLog, "Log", "OffsetNsu", 15000);
    // Negatives are caught before the cast, which would turn them into huge numbers. 120000
    // becomes 89999.
    conf.offsetNsu = offset < 0 ? 0u
                     : static_cast<uint32_t>(offset) > 89999u ? 89999u
                                                              : static_cast<uint32_t>(offset);
  }
  return 0;
}

int DefineEstrLog(ContextoLog& ctx, const DefinicaoLog& def) {
  // Read into a local, so a failed read leaves the context as it was.
  ConfiguracaoLog conf;
  if (LeConfiguracaoLog(def.rede, conf) != 0) return 1;
  return DefineEstrLog(ctx, def, conf);
}

int DefineEstrLog(ContextoLog& ctx, const DefinicaoLog& def, const ConfiguracaoLog& conf) {
  EstadoMotorLog& m = ctx.Motor();
  // The mutex is created once and kept when the log is defined again. It is made before the
  // checks, so a rejected call may leave one behind for the destructor to close.
  if (!m.temMutex) {
    if (DosCreateMutexSem(nullptr, &m.mutex, 0, 0) != 0) return 1;
    m.temMutex = true;
  }
  const size_t tamCartao = def.tamanhoCampoCartao > kTamCampoCartao ? kTamCampoCartao
                                                                    : def.tamanhoCampoCartao;
  // The sum is done in size_t, so a large 16-bit offset cannot wrap past the check. With offset 57
  // and size 20 the field ends at 77 of 214.
  if (!ExtensaoValida(def.extensao) || def.tamanhoRegistro != kTamRegistroLog ||
      def.offsetCampoCartao + tamCartao > kTamRegistroLog)
    return 1;
  if (conf.tipoLog < kLogUnico || conf.tipoLog > kLogPorEmpresaRede) return 1;

  // From here nothing can reject the call; a refusal above keeps the previous definition in force.
  m.def = def;
  m.conf = conf;
  // Capped again because settings given by the caller did not pass through LeConfiguracaoLog.
  if (m.conf.offsetNsu > 89999u) m.conf.offsetNsu = 89999u;
  m.tamCampoCartao = tamCartao;
  if (conf.tipoLog == kLogPorEmpresa || conf.tipoLog == kLogPorEmpresaRede)
    DosCreateDir(conf.pathLogs + "\\Empresas");  // an existing directory is fine
  m.definido = true;
  return 0;
}
