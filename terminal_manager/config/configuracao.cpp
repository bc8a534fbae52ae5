/*
 * Fills one ConfigLanvek from the command line, the environment, comunic.cnf and a set of ini
 * files, and later refreshes the few settings that may change while the service runs.
 * LeLinhaComando must come first, because several readers choose a default, or whether to read at
 * all, from ModoSimulador. LeConfiguracao drives the main read: LeComunic fills the network table,
 * and only if it succeeds do ports, controls, master key, alternative routing and track blocking
 * follow. RecarregaControles and RecarregaPinPad then rewrite Recarregavel fields of the same
 * object and leave the other settings as the start-up read them.
 */
#include "terminal_manager/config/configuracao.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "basico/audit.h"
#include "basico/ini.h"
#include "basico/monitor.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/semaforo.h"
#include "comunic/comunic.h"
#include "terminal_manager/config/mensagens.h"

namespace {

// ---- Small helpers -----------------------------------------------------------------

// The file can be opened for reading.
bool ArquivoLegivel(const char* nome) {
  // Only the outcome of the open counts, so an empty file is as good as a full one.
  ArquivoAberto arq;
  return AbreArquivo(nome, ABRE_EXISTENTE | ABRE_SO_LEITURA, arq.Endereco()) == NO_ERROR;
}

// The buffer starts as zeros and is cut at its first NUL, so callers can compare the result by
// size and content without padding. If the reader filled all `capacidade` bytes, strlen would
// still stop at the terminator std::string keeps after its last character.
std::string LeTexto(const char* secao, const char* chave, const char* padrao, const char* arquivo,
                    size_t capacidade) {
  std::string buf(capacidade, '\0');
  LeIniString(secao, chave, padrao, buf.data(), capacidade, arquivo);
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// Same cut as LeTexto, through the reader that leaves audit records. `capacidade` includes the
// terminator, hence 3 for a two-character id and kMaxTextoPortas + 1 for a port list.
std::string LeTextoAudit(const char* secao, const char* chave, const char* padrao,
                         const char* arquivo, USHORT capacidade) {
  std::string buf(capacidade, '\0');
  LeIniStringAudit(secao, chave, padrao, buf.data(), capacidade, arquivo);
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// The whole value must be that one character: an empty text or a longer word such as "Sim" gives
// false.
bool UmCaractere(const std::string& v, char a, char b) {
  return v.size() == 1 && (v[0] == a || v[0] == b);
}

// Compares whole texts, so "2000" or "200 " does not match "200".
bool IgualSemCaixa(const std::string& v, const char* alvo) {
  return strcasecmp(v.c_str(), alvo) == 0;
}

// Replaces whatever a comunic.cnf record gave the network. `rede` is not checked here: callers
// pass constants below kNumRedes.
void DefineRede(ConfigLanvek& cfg, int rede, uint16_t valor) { cfg.TabRedeComunic[rede] = valor; }

// Entries beyond kMaxModulosReentrada are dropped silently. The six modules AplicaArquivosRede can
// add just fill that limit, so a seventh needs a larger constant. Duplicates are not filtered;
// LeComunic empties the list before each fill.
void IncluiReentrada(ConfigLanvek& cfg, uint16_t modulo) {
  if (cfg.TabReentrada.size() < kMaxModulosReentrada) cfg.TabReentrada.push_back(modulo);
}

// [Geral] VersaoInterfaceLanvek not empty and not below "2.00" as text.
bool Interface2(const char* arquivo) {
  // The comparison goes character by character: "2.1" and "3" pass, while "2" fails because it is
  // a shorter prefix of "2.00". A missing key gives an empty text and counts as the older
  // interface.
  std::string v = LeTexto("Geral", "VersaoInterfaceLanvek", "", arquivo, 32);
  return !v.empty() && std::strcmp(v.c_str(), "2.00") >= 0;
}

// The networks that exist because their own settings file does, in this order; the
// order fills TabReentrada with 46, 8, 82, 106, 107, 67.
void AplicaArquivosRede(ConfigLanvek& cfg) {
  // For these networks the file's presence is enough, and its link value overrides the one from
  // comunic.cnf. Without the file the network keeps what the records set, which may still be
  // configured.
  if (ArquivoLegivel("\\zelto\\dolmav\\dolmav.ini")) DefineRede(cfg, 28, 24);
  if (ArquivoLegivel("/zelto/config/servico.ini")) DefineRede(cfg, 40, 36);
  if (ArquivoLegivel("/zelto/config/kelbor.ini")) DefineRede(cfg, 49, 44);
  if (ArquivoLegivel("/zelto/config/tarvela.ini")) DefineRede(cfg, 50, 45);
  if (ArquivoLegivel("../config/pondeva.ini")) DefineRede(cfg, 48, 51);

  const char* servcel = "../config/servcel.ini";
  // The interface version is looked at only once the network is enabled, so a version alone in the
  // file neither configures network 46 nor adds it to the re-entry list.
  if (IgualSemCaixa(LeTexto("Geral", "Habilitado", "", servcel, 32), "S")) {
    DefineRede(cfg, 46, 42);
    if (Interface2(servcel)) {
      cfg.ModuloInterface2[46] = true;
      IncluiReentrada(cfg, 46);
    }
  }
  // Networks 8, 82, 106 and 107 get no link value here; they are tested in the table the
  // comunic.cnf records have already filled. 82 and 107 join the re-entry list without being
  // marked as interface 2.00.
  if (cfg.RedeConfigurada(8)) {
    cfg.ModuloInterface2[8] = true;
    IncluiReentrada(cfg, 8);
    cfg.ReentradaRede8 = true;
  }
  if (cfg.RedeConfigurada(82)) IncluiReentrada(cfg, 82);
  if (cfg.RedeConfigurada(106)) {
    cfg.ModuloInterface2[106] = true;
    IncluiReentrada(cfg, 106);
  }
  if (cfg.RedeConfigurada(107)) IncluiReentrada(cfg, 107);

  const char* cbZelto = "../config/cb_zelto.ini";
  // Only a capital "S" counts here, unlike the any-case test for network 46; with "s" network 67
  // stays as comunic.cnf left it.
  if (LeTexto("Geral", "Ativo", "", cbZelto, 32) == "S") {
    DefineRede(cfg, 67, 62);
    if (Interface2(cbZelto)) {
      cfg.ModuloInterface2[67] = true;
      IncluiReentrada(cfg, 67);
    }
  }
  if (LeTexto("Geral", "Ativo", "", "../config/grumexpcf.ini", 32) == "S") DefineRede(cfg, 76, 74);
  if (ArquivoLegivel("/zelto/config/sorvan.ini")) DefineRede(cfg, 56, 29);
  // Either file is enough to configure network 27, and both together give the same value.
  if (ArquivoLegivel("/zelto/config/ravonel.ini") || ArquivoLegivel("/zelto/config/brusketo.ini"))
    DefineRede(cfg, 27, 23);
  if (ArquivoLegivel("/zelto/config/chequepre.ini")) DefineRede(cfg, 60, 58);
  if (ArquivoLegivel("/zelto/config/ximbora.ini")) DefineRede(cfg, 66, 66);
  if (LeTexto("Geral", "Habilitado", "", "../config/ZltVoucher.ini", 32) == "S")
    DefineRede(cfg, 110, 108);
  if (ArquivoLegivel("../config/consultacheque.ini")) cfg.ConsultaChequeHabilitada = true;
}

// A missing version reads as empty text, which equals none of the expected versions, so the switch
// stays off.
std::string VersaoRede(const char* secao) {
  return LeTextoAudit(secao, "Versao", "", kArqZeltoCfg, 129);
}

// The settings LeConfiguracao would read after comunic.cnf keep the process's initial 0.
void ZeraLidosAposComunic(ConfigLanvek& cfg) {
  // A setting newly read by LeConfiguracao after LeComunic needs its zero here as well; otherwise
  // a failed comunic.cnf would leave it at its ConfigLanvek default.
  cfg.PortaLanvek = 0;
  cfg.PortasNac.fill(0);
  cfg.QtdPortasNac = 0;
  cfg.PortasMegaNac.fill(0);
  cfg.QtdPortasMegaNac = 0;
  cfg.TempoEsperaMensagemNacMegaNac = 0;
  cfg.HabilitaCorrecaoBugPosRedecard = 0;
  cfg.HabilitaAuditComunicacaoNAC = 0;
  cfg.HabilitaDumpRanges = 0;
  cfg.AuditHabilitado = false;
  cfg.DepuracaoDadosAdm = false;
  cfg.AmexSollo = cfg.Visa = cfg.MastercardDiners = 0;
  cfg.DebitoRedecard = cfg.DebitoVisanet = cfg.DebitoTecban = 0;
  cfg.ControleCartaoCredito = cfg.ControleCartaoDebito = false;
  // This lies below the 3-minute minimum that LeControles enforces, and the purchase limit below
  // falls under its minimum of 1, so users of these fields can't count on those limits after a
  // failed LeComunic.
  cfg.TempoDeBloqueio = 0;
  cfg.NumeroLimiteComprasPorPeriodo = 0;
  cfg.HabilitaBinsPorEmpresa = 0;
  cfg.HabilitaMasterKeyCorvane = 0;
  cfg.IdMasterKeyCorvane.clear();
  cfg.ConfiguraPorTerminal = 0;
  cfg.HabilitaRoteamentoAlternativo = 0;
  // These become 0 rather than the -1 that a disabled routing otherwise leaves, so test
  // HabilitaRoteamentoAlternativo and not the network numbers.
  cfg.RedePrimaria = cfg.RedeSecundaria = 0;
  cfg.TempoEntradaSecundario = cfg.NumerotransacoesTestaPrimario = cfg.TempoTestaPrimario = 0;
  cfg.BloqueiaCartaoTrilha.fill(0);
}

void LeMasterKey(ConfigLanvek& cfg) {
  cfg.HabilitaMasterKeyCorvane = LeIniIntAudit("MasterKeyCorvane", "Habilita", 0, kArqLanvekIni);
  // The fallbacks come from a fresh ConfigLanvek, so they stay equal to the field initialisers.
  // They are set before the early return, so a disabled master key leaves id "50" and no
  // per-terminal setting, whatever the object held before.
  const ConfigLanvek padrao;
  cfg.IdMasterKeyCorvane = padrao.IdMasterKeyCorvane;
  cfg.ConfiguraPorTerminal = padrao.ConfiguraPorTerminal;
  if (cfg.HabilitaMasterKeyCorvane == 0) return;
  cfg.IdMasterKeyCorvane =
      LeTextoAudit("MasterKeyCorvane", "IdMasterKeyCorvane", "50", kArqLanvekIni, 3);
  cfg.ConfiguraPorTerminal =
      LeIniIntAudit("MasterKeyCorvane", "ConfiguraPorTerminal", 0, kArqLanvekIni);
}

// Writes the lowest byte first whatever the machine's byte order: 180 becomes B4 00 00 00. The
// unsigned copy keeps the shifts well defined for negative values, so -1 gives four FF bytes.
void GravaInt32(uint8_t* p, int v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Enabled routing survives only if all five values pass their limits; the first bad one sends its
// message and switches the feature off. Success is announced on the monitor and written to the
// audit.
void LeRoteamentoAlternativo(ConfigLanvek& cfg) {
  const char* s = "RoteamentoAlternativo";
  cfg.HabilitaRoteamentoAlternativo =
      LeIniIntAudit(s, "HabilitaRoteamentoAlternativo", 0, kArqRotaAlternativa);
  // Puts the defaults back, so a repeated call with the feature off leaves no values from an
  // earlier enabled read.
  if (cfg.HabilitaRoteamentoAlternativo == 0) {
    const ConfigLanvek padrao;
    cfg.RedePrimaria = padrao.RedePrimaria;
    cfg.RedeSecundaria = padrao.RedeSecundaria;
    cfg.TempoEntradaSecundario = padrao.TempoEntradaSecundario;
    cfg.NumerotransacoesTestaPrimario = padrao.NumerotransacoesTestaPrimario;
    cfg.TempoTestaPrimario = padrao.TempoTestaPrimario;
    return;
  }
  cfg.RedePrimaria = LeIniIntAudit(s, "RedePrimaria", -1, kArqRotaAlternativa);
  cfg.RedeSecundaria = LeIniIntAudit(s, "RedeSecundaria", -1, kArqRotaAlternativa);
  cfg.TempoEntradaSecundario = LeIniIntAudit(s, "TempoEntradaSecundario", 120, kArqRotaAlternativa);
  cfg.NumerotransacoesTestaPrimario =
      LeIniIntAudit(s, "NumerotransacoesTestaPrimario", 50, kArqRotaAlternativa);
  cfg.TempoTestaPrimario = LeIniIntAudit(s, "TempoTestaPrimario", 180, kArqRotaAlternativa);

  struct Verificacao {
    bool invalido;
    IdMensagem msg;
  };
  // The order decides which message appears, as only the first failure is reported. With no
  // RedePrimaria key the -1 default fails the first test, and a bad RedeSecundaria goes
  // unmentioned until that is corrected.
  const Verificacao verificacoes[] = {
      {cfg.RedePrimaria < 1 || cfg.RedePrimaria > 204, MsgRedePrimInvalida},
      {cfg.RedeSecundaria < 1 || cfg.RedeSecundaria > 204, MsgRedeSecInvalida},
      {cfg.TempoEntradaSecundario < 1, MsgTempoSecInvalido},
      {cfg.NumerotransacoesTestaPrimario < 1, MsgNumeroTrnTestaPrim},
      {cfg.TempoTestaPrimario < 1, MsgTempoPrimInvalido},
  };
  for (const Verificacao& v : verificacoes) {
    if (v.invalido) {
      EnviaMsgMonitor(TextoMsg(v.msg));
      // The values just read stay in their fields, even the invalid one, so code must test this
      // switch before using them.
      cfg.HabilitaRoteamentoAlternativo = 0;
      return;
    }
  }

  char texto[64];
  // Both networks are at most 204 by now, so the text takes no more than 29 characters of the
  // buffer.
  std::snprintf(texto, sizeof texto, "Habilitado Prim(%d)/Sec(%d)", cfg.RedePrimaria,
                cfg.RedeSecundaria);
  EnviaMsgMonitor(texto);
  // Five four-byte fields in a fixed order: primary, secondary, entry time, test count, test time.
  // A reader of 'R' records depends on that order and width.
  uint8_t valores[5][4];
  GravaInt32(valores[0], cfg.RedePrimaria);
  GravaInt32(valores[1], cfg.RedeSecundaria);
  GravaInt32(valores[2], cfg.TempoEntradaSecundario);
  GravaInt32(valores[3], cfg.NumerotransacoesTestaPrimario);
  GravaInt32(valores[4], cfg.TempoTestaPrimario);
  const CampoAudit campos[5] = {
      {valores[0], 4}, {valores[1], 4}, {valores[2], 4}, {valores[3], 4}, {valores[4], 4}};
  GravaRegistroCampos('R', campos, 5);
}

void LeBloqueioTrilha(ConfigLanvek& cfg) {
  // One read per network, with the bare number as key; the longest, "249", fits the buffer with
  // its terminator. An absent key leaves the network at 0.
  for (int n = 0; n < kNumRedes; ++n) {
    char chave[8];
    std::snprintf(chave, sizeof chave, "%d", n);
    cfg.BloqueiaCartaoTrilha[n] = LeIniInt("BloqueiaCartaoTrilha", chave, 0, kArqTabBloqCartao);
  }
}

// Digits of a decimal number with an optional sign after optional blanks; saturates so
// that a long digit string reads as out of range, never as a wrapped value.
bool LeNumero(const char*& p, long& valor) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negativo = false;
  // Steps past the sign and remembers whether it was a minus in the same expression.
  if (*p == '+' || *p == '-') negativo = *p++ == '-';
  // On failure `p` may already stand after blanks or a sign, so a caller that needs the starting
  // point must pass a copy, as LeListaPortas does.
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Once the value has seven digits, further ones are consumed but not added: "70000000000"
    // reads as 7000000. The largest result is 9999999, which fits any `long` and is still far
    // above the port limit of 65535.
    if (v < 1000000) v = v * 10 + (*p - '0');
    ++p;
  }
  valor = negativo ? -v : v;
  return true;
}

}  // namespace

// ---- Start-up ------------------------------------------------------------------------

void LeLinhaComando(ConfigLanvek& cfg, int argc, char** argv) {
  // The argc tests keep argv[3] and argv[4] from being read when absent. With fewer than three
  // arguments the marker is ignored, wherever it stands.
  cfg.ModoSimulador = false;
  if (argc >= 4) {
    cfg.ModoSimulador = std::strcmp(argv[3], "<Simulador>") == 0 ||
                        (argc >= 5 && std::strcmp(argv[4], "<Simulador>") == 0);
  }
  cfg.AuditCompleto = cfg.ModoSimulador;
}

void LeParametrosIniciais(ConfigLanvek& cfg) {
  cfg.NaoExportaDadosAdm = LeIniIntAudit("Geral", "NaoExportaDadosAdm", 0, kArqExportaDadosAdm);
  cfg.ControleHabilitado = LeIniIntAudit("WriteQueue", "ControleHabilitado", 0, kArqControleQueue);
  cfg.TempoDeveAvisarDemora =
      LeIniIntAudit("WriteQueue", "TempoDeveAvisarDemora", 50, kArqControleQueue);
  // Outside simulator mode the file is not consulted, so a Treinamento left in lanvek.ini has no
  // effect.
  cfg.Treinamento =
      cfg.ModoSimulador ? LeIniIntAudit("Simulador", "Treinamento", 0, kArqLanvekIni) : 0;
  cfg.BloqueiaVoucher = LeIniIntAudit("Dolmavera", "BloqueiaVoucher", 0, kArqLanvekIni);
  cfg.HabilitaEnvioDPinMonitPinPad =
      LeIniInt("Geral", "HabilitaEnvioDPinMonitPinPad", 0, kArqCtrlPinPad);
  // The -1 default keeps a missing key distinct from an explicit 0.
  cfg.ConsultaBinUtilizaEmpresaZeroComoAlternativa = LeIniIntAudit(
      "TratamentoConsultaBin", "ConsultaBinUtilizaEmpresaZeroComoAlternativa", -1, kArqLanvekIni);
  // A missing key reads as "D" and turns the switch on; for EnviaHashCompletoTabelas below, a
  // missing key reads as "N" and turns it off.
  cfg.Q027 =
      UmCaractere(LeTextoAudit("ControleServicos", "Q027", "D", kArqLanvekIni, 32), 'D', 'd');
  cfg.EnviaHashCompletoTabelas = UmCaractere(
      LeTextoAudit("PinPad", "EnviaHashCompletoTabelas", "N", kArqLanvekIni, 32), 'S', 's');
}

void LeAmbiente(ConfigLanvek& cfg) {
  const char* trace = std::getenv("ZLTRACE");
  // The comparison is exact, so an empty ZLTRACE or a lower-case "off" turns the trace on.
  cfg.Trace = trace != nullptr && std::strcmp(trace, "OFF") != 0;
  cfg.ServidorDual = std::getenv("SERVIDOR_DUAL") != nullptr;
  // LeComunic sets this switch from the interface record, so calling LeAmbiente after
  // LeConfiguracao would wipe that choice.
  cfg.EmbaralhaRespostaAdm901 = false;
}

int LeComunic(ConfigLanvek& cfg) {
  // Everything below comes from this file and the network files alone: an unusable file
  // leaves no network configured and the interface in TCP/IP.
  const ConfigLanvek padrao;
  // The fill must be the 251 marker and not 0, since RedeConfigurada takes every other value as a
  // configured link.
  cfg.TabRedeComunic.fill(kRedeNaoConfigurada);
  cfg.ModuloInterface2.fill(false);
  cfg.TabReentrada.clear();
  cfg.ReentradaRede8 = false;
  cfg.ConsultaChequeHabilitada = false;
  cfg.ModoInterface = padrao.ModoInterface;
  cfg.DiretorioRequisicao.clear();
  cfg.PrefixoArquivo.clear();
  cfg.DiretorioResposta.clear();
  cfg.EmbaralhaRespostaAdm901 = false;
  cfg.VersaoVisanet = cfg.VersaoRedecard = cfg.VersaoHipercard = false;
  cfg.VersaoBanrisul = cfg.VersaoBanese = cfg.VersaoTecban = false;

  std::vector<RegistroComunic> registros;
  if (LeArquivoComunic(kArquivoComunic, registros) != ResultadoComunic::Ok) return 0;

  // Records apply in file order, so a later one for the same network, or a later interface record,
  // replaces the earlier.
  for (const RegistroComunic& r : registros) {
    switch (r.Tipo()) {
      case kComunicRede: {
        RedeComunic rede = LeRedeComunic(r);
        // The table has 250 entries; a record for another network configures nothing.
        if (rede.rede < kNumRedes) cfg.TabRedeComunic[rede.rede] = rede.valor;
        break;
      }
      case kComunicInterface: {
        InterfaceComunic itf = LeInterfaceComunic(r);
        cfg.ModoInterface = itf.modo;
        cfg.EmbaralhaRespostaAdm901 = itf.embaralhaAdm901;
        // Cleared for each interface record, so one that selects TCP/IP after a file-mode record
        // leaves no paths behind.
        cfg.DiretorioRequisicao.clear();
        cfg.PrefixoArquivo.clear();
        cfg.DiretorioResposta.clear();
        if (itf.modo == kInterfaceArquivos) {
          SeparaCaminhoComunic(itf.requisicao, cfg.DiretorioRequisicao, cfg.PrefixoArquivo);
          // Only the directory of the reply path is kept; its file name part is split off and
          // dropped.
          std::string nomeResposta;
          SeparaCaminhoComunic(itf.resposta, cfg.DiretorioResposta, nomeResposta);
        }
        break;
      }
      case kComunicTecban:
        if (LeVersaoTecbanComunic(r)) cfg.VersaoTecban = IgualSemCaixa(VersaoRede("Tecban"), "200");
        break;
      default:
        break;
    }
  }

  // Must follow the whole loop: the network files override the records, and the tests on networks
  // 8, 82, 106 and 107 need the finished table.
  AplicaArquivosRede(cfg);
  cfg.VersaoVisanet = VersaoRede("Visanet") == "200001";
  cfg.VersaoRedecard = IgualSemCaixa(VersaoRede("Redecard"), "L0201");
  cfg.VersaoHipercard = IgualSemCaixa(VersaoRede("Hipercard"), "300");
  cfg.VersaoBanrisul = IgualSemCaixa(VersaoRede("Banrisul"), "200");
  cfg.VersaoBanese = IgualSemCaixa(VersaoRede("Banese"), "200");
  return 1;
}

// Writes only the entries it accepts and leaves the rest of `portas` as they were, so the caller
// clears the array first. Ports read before a bad number are kept: "4100;70000;4102" gives one
// port.
int LeListaPortas(std::array<uint16_t, kMaxPortasExtras>& portas, const char* texto) {
  int n = 0;
  if (texto == nullptr) return 0;
  const char* p = texto;
  while (*p != '\0' && n < kMaxPortasExtras) {
    long valor = 0;
    // The number is parsed through a copy, and the search for ';' restarts at the beginning of the
    // item. Text after the digits is therefore skipped: "4100 x;4101" gives two ports. A closing
    // ';' leaves `p` at the end of the text and ends the loop.
    const char* q = p;
    if (!LeNumero(q, valor) || valor < 1 || valor > 65535) break;
    portas[n++] = static_cast<uint16_t>(valor);
    const char* ponto = std::strchr(p, ';');
    if (ponto == nullptr) break;
    p = ponto + 1;
  }
  return n;
}

void LePortas(ConfigLanvek& cfg) {
  cfg.PortaLanvek =
      static_cast<uint16_t>(LeIniIntAudit("Geral", "PortaLanvek", 4096, kArqLanvekIni));
  std::string nac =
      LeTextoAudit("InterfaceTerminal", "NAC", "", kArqLanvekIni, kMaxTextoPortas + 1);
  cfg.PortasNac.fill(0);
  cfg.QtdPortasNac = LeListaPortas(cfg.PortasNac, nac.c_str());
  std::string mega =
      LeTextoAudit("InterfaceTerminal", "MegaNAC", "", kArqLanvekIni, kMaxTextoPortas + 1);
  cfg.PortasMegaNac.fill(0);
  cfg.QtdPortasMegaNac = LeListaPortas(cfg.PortasMegaNac, mega.c_str());
  cfg.TempoEsperaMensagemNacMegaNac = 0;
  // Must come after both counts are set, since TemPortaExtra tests them. The file gives minutes
  // and the field holds seconds: the default 30 becomes 1800.
  if (cfg.TemPortaExtra())
    cfg.TempoEsperaMensagemNacMegaNac =
        LeIniIntAudit("InterfaceTerminal", "TempoEsperaMensagemNacMegaNac", 30, kArqLanvekIni) * 60;
  cfg.HabilitaCorrecaoBugPosRedecard =
      LeIniIntAudit("InterfaceTerminal", "HabilitaCorrecaoBugPosRedecard", 0, kArqLanvekIni);
  cfg.HabilitaAuditComunicacaoNAC =
      LeIniIntAudit("InterfaceTerminal", "HabilitaAuditComunicacaoNAC", 0, kArqLanvekIni);
}

void LeControles(ConfigLanvek& cfg) {
  cfg.HabilitaDumpRanges = LeIniIntAudit("Geral", "HabilitaDumpRanges", 1, kArqLanvekIni);
  // The key is literally "0". Any value other than 0 turns the audit on, and so does a missing
  // key; full records are decided in LeLinhaComando and RecarregaControles.
  cfg.AuditHabilitado = LeIniIntAudit("ControleAudit", "0", 1, kArqAuditIni) != 0;
  cfg.DepuracaoDadosAdm =
      LeIniIntAudit("DepuracaoDadosAdm", "Habilita", cfg.ModoSimulador ? 1 : 0, kArqAuditIni) != 0;

  const char* s = "ControleCartao";
  cfg.AmexSollo = LeIniIntAudit(s, "AmexSollo", 0, kArqLanvekIni);
  cfg.Visa = LeIniIntAudit(s, "Visa", 0, kArqLanvekIni);
  cfg.MastercardDiners = LeIniIntAudit(s, "MastercardDiners", 0, kArqLanvekIni);
  cfg.DebitoRedecard = LeIniIntAudit(s, "DebitoRedecard", 0, kArqLanvekIni);
  cfg.DebitoVisanet = LeIniIntAudit(s, "DebitoVisanet", 0, kArqLanvekIni);
  cfg.DebitoTecban = LeIniIntAudit(s, "DebitoTecban", 0, kArqLanvekIni);
  int minutos = LeIniIntAudit(s, "TempoDeBloqueio", 0, kArqLanvekIni);
  // Limits are applied in minutes before the conversion: 0 becomes 3 and is stored as 180 seconds,
  // 2000 becomes 1440 and is stored as 86400.
  if (minutos <= 3) minutos = 3;
  if (minutos > 1440) minutos = 1440;
  cfg.TempoDeBloqueio = minutos * 60;
  cfg.NumeroLimiteComprasPorPeriodo =
      LeIniIntAudit(s, "NumeroLimiteComprasPorPeriodo", 0, kArqLanvekIni);
  if (cfg.NumeroLimiteComprasPorPeriodo < 1) cfg.NumeroLimiteComprasPorPeriodo = 1;
  // Derived from the six settings above, so it must follow their reads; any value other than 0
  // counts as set.
  cfg.ControleCartaoCredito = cfg.AmexSollo != 0 || cfg.Visa != 0 || cfg.MastercardDiners != 0;
  cfg.ControleCartaoDebito =
      cfg.DebitoRedecard != 0 || cfg.DebitoVisanet != 0 || cfg.DebitoTecban != 0;
}

int LeConfiguracao(ConfigLanvek& cfg) {
  // When this returns 0, LeComunic has already reset its own fields, so ZeraLidosAposComunic
  // covers just the settings read by the calls below.
  if (LeComunic(cfg) == 0) {
    ZeraLidosAposComunic(cfg);
    return 0;
  }
  LePortas(cfg);
  LeControles(cfg);
  cfg.HabilitaBinsPorEmpresa = LeIniIntAudit("Geral", "HabilitaBinsPorEmpresa", 0, kArqZeltoCfg);
  LeMasterKey(cfg);
  LeRoteamentoAlternativo(cfg);
  LeBloqueioTrilha(cfg);
  return 1;
}

void LeParametrosAposModulos(ConfigLanvek& cfg) {
  cfg.ConverteBandeiraRede2xx =
      LeIniIntAudit("ConversaoBandeiraRede", "ConverteBandeiraRede_2.xx", 0, kArqLanvekIni);
  cfg.NaoLiberaSocketPdv = LeIniIntAudit("InterfacePdv", "NaoLiberaSocketPdv", 0, kArqLanvekIni);
  cfg.TamanhoMaximoFragmento =
      LeIniIntAudit("InterfacePdv", "TamanhoMaximoFragmento", 0, kArqLanvekIni);
  cfg.IntervaloEntreFragmentos =
      LeIniIntAudit("InterfacePdv", "IntervaloEntreFragmentos", 0, kArqLanvekIni);
  cfg.ConverteRedeConfirmacao =
      LeIniIntAudit("SupermercadosTarvela", "ConverteRedeConfirmacao", 0, kArqLanvekIni);
  int espera = LeIniIntAudit("Geral", "TempoEsperaInicializacao", 30, kArqLanvekIni);
  // An out-of-range value goes to 30 and not to the nearest limit: 0 gives 30, as does 45.
  cfg.TempoEsperaInicializacao = (espera < 1 || espera > 30) ? 30 : espera;
}

void LeParametrosConexao(ConfigLanvek& cfg) {
  cfg.TempoMaximoEsperaPrimeiraMensagem =
      LeIniIntAudit("Geral", "TempoMaximoEsperaPrimeiraMensagem", 0, kArqLanvekIni);
  // The file's default of 1 applies in simulator mode only; otherwise the field is 0 whatever the
  // file holds.
  cfg.HabilitaFragmentacao =
      cfg.ModoSimulador ? LeIniIntAudit("Geral", "HabilitaFragmentacao", 1, kArqLanvekIni) : 0;
  cfg.PermiteAlterarNumeroTerminal =
      LeIniIntAudit("Geral", "PermiteAlterarNumeroTerminal", 0, kArqOffsetTerminal);
}

void LeSalvaIpEmpresaTerminal(ConfigLanvek& cfg) {
  cfg.SalvaIpEmpresaTerminal = LeIniIntAudit("Geral", "SalvaIpEmpresaTerminal", 0, kArqLanvekIni);
}

// Each call touches at most one field, and a network without a case changes nothing, so callers
// may pass every mapped network.
void LeParametrosRede(ConfigLanvek& cfg, int rede) {
  switch (rede) {
    case 23:
      cfg.PosicaoDigitoControleClubcard =
          LeIniIntAudit("Geral", "PosicaoDigitoControle", 0, kArqClubcard);
      break;
    case 58:
      cfg.PosicaoDigitoControleCsu = LeIniIntAudit("Geral", "PosicaoDigitoControle", 0, kArqCsu);
      break;
    case 28:
      cfg.RoteamentoDolmavera = LeIniIntAudit("Cetelem", "RoteamentoDolmavera", 0, kArqZeltoCfg);
      break;
    case 29:
      cfg.RoteamentoSoftway = LeIniIntAudit("Infocard", "RoteamentoSoftway", 0, kArqZeltoCfg);
      break;
    default:
      break;
  }
}

// The value is returned and not kept in ConfigLanvek, so each call asks the file reader again.
int LeConfiguracaoPadraoPorTerminal() {
  return LeIniInt("MasterKeyCorvane", "ConfiguracaoPadraoPorTerminal", 2, kArqLanvekIni);
}

std::string TextoControleCartaoRepetido(const ConfigLanvek& cfg) {
  // Call it after LeControles, which stores whole minutes times 60, so the division gives them
  // back exactly: 180 prints as 3. A longer message text is cut at 199 characters.
  char texto[200];
  std::snprintf(texto, sizeof texto, "%s= %d min, %s= %d", TextoMsg(MsgLimpeza),
                cfg.TempoDeBloqueio / 60, TextoMsg(MsgRepeticao),
                cfg.NumeroLimiteComprasPorPeriodo);
  return texto;
}

// ---- Reload --------------------------------------------------------------------------

int CodigoDoDia(const std::tm& data) {
  // The day is also the final factor, so holding it at 1 or more keeps the product from being 0.
  // For valid dates from 1900 on, the smallest result is (37 + 101 + 0 + 1973) / 7 * 1 = 301, well
  // clear of the 0 and -1 that RecarregaControles treats apart.
  const int dia = data.tm_mday < 1 ? 1 : data.tm_mday;
  const int mes = data.tm_mon + 1;
  const int ano = (data.tm_year + 1900) % 100;
  return ((dia * 37 + mes * 101 + ano * 13 + 1973) / 7) * dia;
}

AcoesRecarga RecarregaControles(ConfigLanvek& cfg, const std::tm& hoje) {
  AcoesRecarga acoes;
  const int codigo = CodigoDoDia(hoje);

  cfg.DepuracaoDadosAdm =
      LeIniInt("DepuracaoDadosAdm", "Habilita", cfg.ModoSimulador ? 1 : 0, kArqAuditIni) != 0;
  // With the key missing the default 0 can't equal the day's code, so this stays off. A code that
  // matched stops matching when the date changes, and the next reload switches it off.
  cfg.DepuracaoConsultaBin =
      LeIniInt("DepuracaoConsultaBin", "ControleProcuraBin", 0, kArqAuditIni) == codigo;
  // The default is -1 here, against 1 in LeControles, so that a missing key can be told from a set
  // one: in simulator mode it means full audit, elsewhere plain audit.
  const int v = LeIniInt("ControleAudit", "0", -1, kArqAuditIni);
  cfg.ControleHabilitado = LeIniInt("WriteQueue", "ControleHabilitado", 0, kArqControleQueue);
  cfg.TempoDeveAvisarDemora =
      LeIniInt("WriteQueue", "TempoDeveAvisarDemora", 50, kArqControleQueue);
  const int dump = LeIniInt("Geral", "HabilitaDumpRanges", 1, kArqLanvekIni);
  // Compared before the next line overwrites the old value. Only a change from 0 to another value
  // asks for a dump, so a setting that stays on does not repeat it at each reload.
  acoes.despejaRanges = dump != 0 && cfg.HabilitaDumpRanges == 0;
  cfg.HabilitaDumpRanges = dump;

  if (v == -1 && cfg.ModoSimulador) {
    cfg.AuditHabilitado = true;
    cfg.AuditCompleto = true;
  } else if (v == 0) {
    // AuditCompleto keeps its value here, so a later return to an accepted code, with full audit
    // still on, produces no new record.
    cfg.AuditHabilitado = false;
  } else {
    cfg.AuditHabilitado = true;
    if (v == kValorAcessoAudit || v == codigo) {
      // The text is set only when the switch changes, so reloads with an unchanged file add no
      // records. A day's code left in the file fails this test's outer condition once the date
      // moves on, and full audit then ends with "Audit desabilitado".
      if (!cfg.AuditCompleto) {
        cfg.AuditCompleto = true;
        acoes.registroAudit = "Audit habilitado";
      }
    } else if (cfg.AuditCompleto) {
      cfg.AuditCompleto = false;
      acoes.registroAudit = "Audit desabilitado";
    }
  }
  return acoes;
}

// Uses the same key and default as LeParametrosIniciais; keep the two alike, or the value would
// change at the first reload with no change in the file.
void RecarregaPinPad(ConfigLanvek& cfg) {
  cfg.HabilitaEnvioDPinMonitPinPad =
      LeIniInt("Geral", "HabilitaEnvioDPinMonitPinPad", 0, kArqCtrlPinPad);
}
