// Settings and process switches of the terminal manager, kept in one context object
// (ConfigLanvek) that the start-up fills and the other parts read. Each field carries,
// in its comment, the file, section, key and default it comes from.
//
// Field initial values: a fresh ConfigLanvek holds what the readers give when every
// settings file is absent (the defaults, with their limits applied), except the tables
// of comunic.cnf, which start with no network configured. When comunic.cnf is unusable,
// LeConfiguracao stops after it and sets every setting it would have read next to 0, as
// the service always did (the main port 0 then lets the system choose one).
//
// Reading order at start-up (the caller's): LeLinhaComando, LeParametrosIniciais,
// LeAmbiente, LeConfiguracao, ... LeParametrosAposModulos, LeParametrosConexao; in TCP
// mode LeSalvaIpEmpresaTerminal with the IP tables; LeParametrosRede for each network the
// module links map. RecarregaControles every 30 seconds.
//
// Settings read through LeIniIntAudit / LeIniStringAudit leave an audit record of type
// '0' when they differ from their defaults; those marked "plain" do not. The values of
// settings that hold a key or password never reach the audit in clear.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "basico/os2/os2.h"
#include "terminal_manager/config/leitura_audit.h"

// Files, as the service names them.
constexpr const char* kArqLanvekIni = "/zelto/config/lanvek.ini";
constexpr const char* kArqZeltoCfg = "../config/zeltocfg.ini";
constexpr const char* kArqAuditIni = "/zelto/config/audit.ini";
constexpr const char* kArqControleQueue = "/zelto/config/ControleQueue.ini";
constexpr const char* kArqExportaDadosAdm = "/zelto/config/ExportaDadosAdm.ini";
constexpr const char* kArqCtrlPinPad = "/zelto/config/CtrlPinPad.ini";
constexpr const char* kArqRotaAlternativa = "/zelto/config/configurarotaalternativa.ini";
constexpr const char* kArqTabBloqCartao = "/zelto/config/tabbloqcartao.ini";
constexpr const char* kArqOffsetTerminal = "/zelto/config/offsetterminal.ini";
constexpr const char* kArqClubcard = "../config/clubcard.ini";
constexpr const char* kArqCsu = "../config/csu.ini";

constexpr int kNumRedes = 250;  // networks 0 to 249
constexpr uint16_t kRedeNaoConfigurada = 251;
constexpr int kMaxPortasExtras = 16;     // NAC and MegaNAC ports, each
constexpr size_t kMaxTextoPortas = 128;  // the port list texts
constexpr size_t kMaxModulosReentrada = 6;

// Terminal interface modes (comunic.cnf type 3).
enum : int { kInterfaceTcpIp = 0, kInterfaceArquivos = 1, kInterfaceOutrosArquivos = 2 };

// A setting that the reload thread rewrites while other threads read it without a lock:
// each read and write is a whole (relaxed atomic) value. Copies take the current value.
template <typename T>
class Recarregavel {
 public:
  constexpr Recarregavel(T v = T{}) : v_(v) {}  // NOLINT: converts like the plain value
  Recarregavel(const Recarregavel& o) : v_(o.get()) {}
  Recarregavel& operator=(const Recarregavel& o) {
    v_.store(o.get(), std::memory_order_relaxed);
    return *this;
  }
  Recarregavel& operator=(T v) {
    v_.store(v, std::memory_order_relaxed);
    return *this;
  }
  operator T() const { return get(); }  // NOLINT: reads like the plain value
  T get() const { return v_.load(std::memory_order_relaxed); }

 private:
  std::atomic<T> v_;
};

struct ConfigLanvek {
  // ---- Process switches ---------------------------------------------------------------
  bool ModoSimulador = false;  // command line "<Simulador>" as third or fourth argument
  bool Trace = false;          // ZLTRACE exists and is not exactly "OFF"
  bool ServidorDual = false;   // SERVIDOR_DUAL exists
  Recarregavel<bool> AuditHabilitado = true;  // audit.ini [ControleAudit] 0 (1); reload
  Recarregavel<bool> AuditCompleto = false;   // ModoSimulador at start; reload (RecarregaControles)

  // ---- comunic.cnf --------------------------------------------------------------------
  int ModoInterface = kInterfaceTcpIp;   // type 3 at 2: 0 TCP/IP, 1 files, 2 other files
  std::string DiretorioRequisicao;       // mode 1: request path before its last separator
  std::string PrefixoArquivo;            // mode 1: from that separator on ("\req")
  std::string DiretorioResposta;         // mode 1: reply path before its last separator
  bool EmbaralhaRespostaAdm901 = false;  // type 3 at 106 is 0: .901 replies scrambled
  // Link value of each network (type 2, then the network files); 251 = not configured.
  std::array<uint16_t, kNumRedes> TabRedeComunic = [] {
    std::array<uint16_t, kNumRedes> t{};
    t.fill(kRedeNaoConfigurada);
    return t;
  }();
  std::array<bool, kNumRedes> ModuloInterface2{};  // modules of interface 2.00 or later
  std::vector<uint16_t> TabReentrada;     // re-entry modules in the order 46, 8, 82, 106, 107, 67
  bool ReentradaRede8 = false;            // network 8 configured
  bool ConsultaChequeHabilitada = false;  // "../config/consultacheque.ini" exists
  // Version switches: zeltocfg.ini [<network>] Versao.
  bool VersaoVisanet = false;    // exactly "200001"
  bool VersaoRedecard = false;   // "L0201", any case
  bool VersaoHipercard = false;  // "300", any case
  bool VersaoBanrisul = false;   // "200", any case
  bool VersaoBanese = false;     // "200", any case
  bool VersaoTecban = false;     // "200", any case; read only when a type-7 record asks

  // ---- lanvek.ini: LePortas ------------------------------------------------------------
  uint16_t PortaLanvek = 4096;                         // [Geral] PortaLanvek (4096)
  std::array<uint16_t, kMaxPortasExtras> PortasNac{};  // [InterfaceTerminal] NAC ("")
  int QtdPortasNac = 0;
  std::array<uint16_t, kMaxPortasExtras> PortasMegaNac{};  // [InterfaceTerminal] MegaNAC ("")
  int QtdPortasMegaNac = 0;
  // [InterfaceTerminal] TempoEsperaMensagemNacMegaNac (30 minutes), in seconds; read only
  // when an extra port exists, else 0.
  int TempoEsperaMensagemNacMegaNac = 0;
  int HabilitaCorrecaoBugPosRedecard = 0;  // [InterfaceTerminal] (0)
  int HabilitaAuditComunicacaoNAC = 0;     // [InterfaceTerminal] (0)

  // ---- LeControles ----------------------------------------------------------------------
  // lanvek.ini [Geral] HabilitaDumpRanges (1); reload.
  Recarregavel<int> HabilitaDumpRanges = 1;
  // audit.ini [DepuracaoDadosAdm] Habilita (ModoSimulador); reload.
  Recarregavel<bool> DepuracaoDadosAdm = false;
  // audit.ini [DepuracaoConsultaBin] ControleProcuraBin (0) equals the day's code; reload only.
  Recarregavel<bool> DepuracaoConsultaBin = false;
  // lanvek.ini [ControleCartao], each (0).
  int AmexSollo = 0, Visa = 0, MastercardDiners = 0;
  int DebitoRedecard = 0, DebitoVisanet = 0, DebitoTecban = 0;
  bool ControleCartaoCredito = false;     // AmexSollo, Visa or MastercardDiners set
  bool ControleCartaoDebito = false;      // DebitoRedecard, DebitoVisanet or DebitoTecban set
  // [ControleCartao] TempoDeBloqueio (0 minutes), 3 to 1440 minutes, kept in seconds.
  int TempoDeBloqueio = 180;
  int NumeroLimiteComprasPorPeriodo = 1;  // [ControleCartao] (0), at least 1

  int HabilitaBinsPorEmpresa = 0;  // zeltocfg.ini [Geral] (0)

  // lanvek.ini [MasterKeyCorvane]
  int HabilitaMasterKeyCorvane = 0;       // Habilita (0)
  std::string IdMasterKeyCorvane = "50";  // IdMasterKeyCorvane ("50"), 2 characters;
                                          // read only when Habilita is set
  int ConfiguraPorTerminal = 0;           // ConfiguraPorTerminal (0); only when Habilita is set

  // configurarotaalternativa.ini [RoteamentoAlternativo]
  int HabilitaRoteamentoAlternativo = 0;   // (0); off again when a value below is invalid
  int RedePrimaria = -1;                   // (-1), 1 to 204; read only when enabled
  int RedeSecundaria = -1;                 // (-1), 1 to 204
  int TempoEntradaSecundario = 120;        // (120) seconds, at least 1
  int NumerotransacoesTestaPrimario = 50;  // (50), at least 1
  int TempoTestaPrimario = 180;            // (180), at least 1

  // tabbloqcartao.ini [BloqueiaCartaoTrilha] "0" to "249" (0), plain.
  std::array<int, kNumRedes> BloqueiaCartaoTrilha{};

  // ---- Start-up reads outside LeConfiguracao ----------------------------------------------
  int NaoExportaDadosAdm = 0;                    // ExportaDadosAdm.ini [Geral] (0)
  Recarregavel<int> ControleHabilitado = 0;      // ControleQueue.ini [WriteQueue] (0); reload
  Recarregavel<int> TempoDeveAvisarDemora = 50;  // ControleQueue.ini [WriteQueue] (50); reload
  int Treinamento = 0;      // lanvek.ini [Simulador] (0); only in ModoSimulador
  int BloqueiaVoucher = 0;  // lanvek.ini [Dolmavera] (0)
  Recarregavel<int> HabilitaEnvioDPinMonitPinPad = 0;  // CtrlPinPad.ini [Geral] (0), plain; reload
  int ConsultaBinUtilizaEmpresaZeroComoAlternativa = -1;  // lanvek.ini [TratamentoConsultaBin] (-1)
  bool Q027 = true;  // lanvek.ini [ControleServicos] Q027 ("D"): exactly "D"/"d"
  bool EnviaHashCompletoTabelas = false;  // lanvek.ini [PinPad] ("N"): exactly "S"/"s"

  // lanvek.ini [ConversaoBandeiraRede] ConverteBandeiraRede_2.xx (0).
  int ConverteBandeiraRede2xx = 0;
  int NaoLiberaSocketPdv = 0;         // lanvek.ini [InterfacePdv] (0); 1 when an extra port exists
  int TamanhoMaximoFragmento = 0;     // lanvek.ini [InterfacePdv] (0)
  int IntervaloEntreFragmentos = 0;   // lanvek.ini [InterfacePdv] (0)
  int ConverteRedeConfirmacao = 0;    // lanvek.ini [SupermercadosTarvela] (0)
  int TempoEsperaInicializacao = 30;  // lanvek.ini [Geral] (30); outside 1 to 30 counts 30

  int TempoMaximoEsperaPrimeiraMensagem = 0;  // lanvek.ini [Geral] (0)
  int HabilitaFragmentacao = 0;               // lanvek.ini [Geral] (1), read only in ModoSimulador
  int PermiteAlterarNumeroTerminal = 0;       // offsetterminal.ini [Geral] (0)
  int SalvaIpEmpresaTerminal = 0;  // lanvek.ini [Geral] (0); TCP mode, with the IP tables

  // Read by the module links for the networks they map (LeParametrosRede).
  // clubcard.ini (network 23) and csu.ini (network 58) [Geral] PosicaoDigitoControle (0).
  int PosicaoDigitoControleClubcard = 0;
  int PosicaoDigitoControleCsu = 0;
  int RoteamentoDolmavera = 0;       // zeltocfg.ini [Cetelem] (0), network 28
  int RoteamentoSoftway = 0;         // zeltocfg.ini [Infocard] (0), network 29

  bool RedeConfigurada(int rede) const {
    return rede >= 0 && rede < kNumRedes && TabRedeComunic[rede] != kRedeNaoConfigurada;
  }
  bool TemPortaExtra() const { return QtdPortasNac > 0 || QtdPortasMegaNac > 0; }
};


// ---- Start-up -------------------------------------------------------------------------

// ModoSimulador: at least three arguments after the program name and the third or the
// fourth of them is "<Simulador>". AuditCompleto starts equal to it.
void LeLinhaComando(ConfigLanvek& cfg, int argc, char** argv);

// NaoExportaDadosAdm; ControleHabilitado, TempoDeveAvisarDemora; Treinamento (only in
// ModoSimulador); BloqueiaVoucher; HabilitaEnvioDPinMonitPinPad (plain);
// ConsultaBinUtilizaEmpresaZeroComoAlternativa; Q027; EnviaHashCompletoTabelas.
void LeParametrosIniciais(ConfigLanvek& cfg);

// Trace from ZLTRACE, ServidorDual from SERVIDOR_DUAL; the .901 scrambling switch off.
void LeAmbiente(ConfigLanvek& cfg);

// comunic.cnf and the network files (LeComunic), then LePortas, LeControles,
// HabilitaBinsPorEmpresa, the master key, the alternative routing and tabbloqcartao.ini.
// Returns 1, or 0 when comunic.cnf is unusable (nothing after it is read then, and those
// settings are 0).
int LeConfiguracao(ConfigLanvek& cfg);

// Returns 1, or 0 when comunic.cnf cannot be opened or read or fails the size or header
// test (no network configured then; interface mode TCP/IP).
int LeComunic(ConfigLanvek& cfg);
void LePortas(ConfigLanvek& cfg);
void LeControles(ConfigLanvek& cfg);

// Port list of [InterfaceTerminal] NAC / MegaNAC: up to 16 times a decimal number
// (leading blanks and a sign allowed); stops at a number outside 1 to 65535, or when no
// ';' follows in the rest of the text, else goes on after that ';'. Returns the count.
// "4100;4101" gives two ports; "4100;x;4102" gives one.
int LeListaPortas(std::array<uint16_t, kMaxPortasExtras>& portas, const char* texto);

// ConverteBandeiraRede_2.xx, NaoLiberaSocketPdv, TamanhoMaximoFragmento,
// IntervaloEntreFragmentos, ConverteRedeConfirmacao, TempoEsperaInicializacao (a value
// below 1 or above 30 counts as 30).
void LeParametrosAposModulos(ConfigLanvek& cfg);

// TempoMaximoEsperaPrimeiraMensagem; HabilitaFragmentacao only in ModoSimulador (else it
// stays 0); PermiteAlterarNumeroTerminal.
void LeParametrosConexao(ConfigLanvek& cfg);

// [Geral] SalvaIpEmpresaTerminal, read in TCP mode with the IP tables.
void LeSalvaIpEmpresaTerminal(ConfigLanvek& cfg);

// The extra settings of a network that the module links map: 23 clubcard.ini and 58
// csu.ini PosicaoDigitoControle, 28 RoteamentoDolmavera, 29 RoteamentoSoftway.
void LeParametrosRede(ConfigLanvek& cfg, int rede);

// lanvek.ini [MasterKeyCorvane] ConfiguracaoPadraoPorTerminal (2), plain, read each time
// a working key is built.
int LeConfiguracaoPadraoPorTerminal();

// The start-up line on the repeated-card control: MsgLimpeza "= <minutes> min, "
// MsgRepeticao "= <limit>", e.g. "Limpeza= 3 min, Repeticao= 1".
std::string TextoControleCartaoRepetido(const ConfigLanvek& cfg);

// ---- Reload every 30 seconds ---------------------------------------------------------

// Access value of audit.ini [ControleAudit] 0 that switches full audit records on.
constexpr int kValorAcessoAudit = 73519;

// A positive number built from the local date (never 0 or -1).
int CodigoDoDia(const std::tm& data);

// What the caller of RecarregaControles does next, each under its own lock.
struct AcoesRecarga {
  bool despejaRanges = false;           // HabilitaDumpRanges just went on: dump the BIN
                                        // ranges under the open-company mutex
  const char* registroAudit = nullptr;  // "Audit habilitado" / "Audit desabilitado":
                                        // write it as record 'a' under the request mutex
};

// Plain re-reads of the reload settings and the audit switches:
//  - DepuracaoDadosAdm (default ModoSimulador), DepuracaoConsultaBin (ControleProcuraBin
//    equal to the day's code), ControleHabilitado, TempoDeveAvisarDemora,
//    HabilitaDumpRanges;
//  - v = audit.ini [ControleAudit] 0 (default -1): -1 with ModoSimulador: both audit
//    switches on; 0: AuditHabilitado off; otherwise AuditHabilitado on, and AuditCompleto
//    goes on (with "Audit habilitado") when v is kValorAcessoAudit or the day's code, or
//    off (with "Audit desabilitado") when it was on and v is neither.
// `hoje` is the local date of the day's code.
AcoesRecarga RecarregaControles(ConfigLanvek& cfg, const std::tm& hoje);

// Re-reads HabilitaEnvioDPinMonitPinPad (plain).
void RecarregaPinPad(ConfigLanvek& cfg);
