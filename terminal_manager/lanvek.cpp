#include "terminal_manager/bin/carga_bins.h"
#include "terminal_manager/lanvek.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "basico/audit.h"
#include "basico/envelope.h"
#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/cards/cartao_repetido.h"
#include "terminal_manager/links/arquivos_adm.h"
#include "terminal_manager/links/conecta_modulos.h"
#include "comunic/comunic.h"
#include "terminal_manager/inicio_passos.h"
#include "terminal_manager/memoria.h"
#include "terminal_manager/plugins/bibliotecas.h"
#include "terminal_manager/config/mensagens.h"
#include "terminal_manager/links/respostas_modulo.h"
#include "terminal_manager/tcp/tcp_parametros.h"
#include "terminal_manager/tcp/tcp_socket.h"
#include "terminal_manager/versions/versoes_terminal.h"

namespace {

// The exit routine and EncerraInicio take no argument: the process's one pointer to its
// state is for them alone.
std::atomic<ProcessoLanvek*> g_processo{nullptr};

void Monitor(const std::string& texto) { EnviaMsgMonitor(texto.c_str()); }

[[noreturn]] void FalhaInicio(const std::string& texto) {
  Monitor(texto);
  EncerraInicio(kSaidaErroInicio);
}

// Relative settings names ("../config/...") must name the product's own directories.
void DiretorioDeTrabalho() {
  const std::string bin = RaizZelto() + "/bin";
  if (chdir(bin.c_str()) != 0) {
    const std::string texto = "Erro ao mudar para o diretorio " + bin;
    std::printf("%s\n", texto.c_str());
    Monitor(texto);
  }
}

// Why comunic.cnf could not be used, naming the file.
std::string TextoFalhaComunic() {
  std::vector<RegistroComunic> registros;
  const ResultadoComunic r = LeArquivoComunic(kArquivoComunic, registros);
  const std::string caminho = ResolveCaminho(kArquivoComunic);
  switch (r) {
    case ResultadoComunic::NaoAbriu:
      return "Arquivo de configuracao nao encontrado: " + caminho;
    case ResultadoComunic::ErroLeitura:
      return "Erro na leitura do arquivo de configuracao: " + caminho;
    default:
      return "Arquivo de configuracao invalido: " + caminho;
  }
}

// The cipher values of the envelope, before any thread that uses them starts. Refused
// values leave the built-in ones in force: the operator must know, since terminals set
// up with the refused values would fail every check.
void CarregaEnvelope() {
  const int r = CarregaChaveEnvelope();
  if (r == kChaveEnvelopeInvalida || r == kChaveEnvelopeInsegura)
    Monitor("Arquivo envelope.ini recusado, valores padrao do envelope em uso");
}

// Exit routine of the request handling. Callers register it; the layer never runs it.
void FinalizaGerenciador(ULONG) {
  std::printf("Finalizando Gerenciador dos PDV's\n");
  ProcessoLanvek* p = g_processo.load();
  if (p != nullptr && p->tcp) p->tcp->EncerraTodasConexoes();
  FechaAudit();
}

// The intake and the module links' context on it, with everything the intake calls set
// before the first message can arrive (the links and listeners start later).
void CriaRecepcao(ProcessoLanvek& p) {
  p.recepcao = std::make_unique<ContextoRecepcao>(p.mtxPedidos, p.mtxEmpresas, p.audit);
  ContextoRecepcao& ctx = *p.recepcao;
  ctx.parametros = ParametrosRecepcaoDaConfiguracao(p.cfg);

  p.empresas = std::make_unique<lanvek::CargaEmpresas>(*p.empresasAbertas, p.cfg, p.ganchosCarga);
  ctx.carga = p.empresas.get();
  ctx.tronsa = &p.bins.tronsa;

  p.modulos = std::make_unique<ContextoModulos>(ctx, p.cfg, p.versao, p.bins, p.encerramento);
  p.transporteReentrada = std::make_unique<TransporteReentrada>(*p.modulos);
  ctx.reentrada = p.transporteReentrada.get();


  p.modulosPorLinks = std::make_unique<ModulosPorLinks>(*p.modulos);
  p.bins.modulos = p.modulosPorLinks.get();
  p.bins.mtxEmpresas = p.mtxEmpresas;
  p.bins.avisoCarga = &p.avisoCarga;
  p.despacho = std::make_unique<DespachoLanvek>(p.cfg, p.versao, p.bins, *p.modulosPorLinks);
  ctx.despacho = p.despacho.get();
  p.cartoes = std::make_unique<ContextoCartoes>(p.cfg, p.bins, *p.modulosPorLinks);
  p.cartoes->bibliotecas = &plugins::Bibliotecas();
  ctx.cartoes = p.cartoes.get();
  p.operadoras = std::make_unique<ContextoOperadoras>(p.cfg, p.versao, *p.empresasAbertas);
  ctx.operadoras = p.operadoras.get();
  p.versoes = std::make_unique<VersoesTerminal>(p.mtxVersoesTerminal);
  ctx.versoes = p.versoes.get();
  p.emv = std::make_unique<ContextoTabelasEmv>(p.cfg, *p.empresasAbertas);
  ctx.emv = p.emv.get();
}

void AnunciaControleCartaoRepetido(const ConfigLanvek& cfg) {
  if (cfg.ControleCartaoCredito) Monitor(TextoMsg(MsgHabCartaoCredRepete));
  if (cfg.ControleCartaoDebito) Monitor(TextoMsg(MsgHabCartaoDebRepete));
  if (cfg.ControleCartaoCredito || cfg.ControleCartaoDebito)
    Monitor(TextoControleCartaoRepetido(cfg));
}

// One listener. An extra port whose thread cannot start is only reported; the main port
// is the service itself, so there any failure ends the start-up.
void IniciaEscutaLanvek(TransporteTcpPdv& tcp, int32_t tipo, uint16_t porta) {
  std::string erro;
  const int r = tcp.IniciaEscuta(tipo, porta, erro);
  if (r == kEscutaFalhaSocket) FalhaInicio(erro);
  if (r == kEscutaFalhaThread) {
    if (tipo == kPortaPrincipal) FalhaInicio(erro);
    Monitor(erro);
  }
}

// Step 29: the listeners; the start-up thread then only keeps the process alive.
[[noreturn]] void ServeTcp(ProcessoLanvek& p) {
  ConfigLanvek& cfg = p.cfg;
  if (cfg.TemPortaExtra()) cfg.NaoLiberaSocketPdv = 1;
  {
    // The intake reads it under this mutex (session lookup); re-entry links may run.
    TravaPedidos t(p.mtxPedidos);
    p.recepcao->parametros.naoLiberaSocketPdv =
        ParametrosRecepcaoDaConfiguracao(cfg).naoLiberaSocketPdv;
  }
  p.receptorTcp = std::make_unique<ReceptorRecepcaoTcp>(*p.recepcao);
  p.avisosTcp = std::make_unique<AvisosTcpLanvek>(p.audit);
  p.tcp = std::make_unique<TransporteTcpPdv>(ParametrosTcpDaConfiguracao(cfg, p.mtxPedidos),
                                             *p.receptorTcp, *p.avisosTcp);
  p.transporteTcp = std::make_unique<TransporteRecepcaoTcp>(*p.tcp);
  p.recepcao->transporte.store(p.transporteTcp.get(), std::memory_order_release);

  const ParametrosTcp& parametros = p.tcp->parametros();
  for (uint16_t porta : parametros.portasNac) IniciaEscutaLanvek(*p.tcp, kPortaNac, porta);
  for (uint16_t porta : parametros.portasMegaNac) IniciaEscutaLanvek(*p.tcp, kPortaMegaNac, porta);
  AnunciaEscutaPrincipal(p);
  IniciaEscutaLanvek(*p.tcp, kPortaPrincipal, parametros.PortaLanvek);
  for (;;) DosSleep(60000);
}

}  // namespace

void EncerramentoLanvek::Encerra(int codigo) {
  // The links ask for 0 when a link cannot start: the service would stop as if nothing
  // were wrong, without the module.
  if (codigo == 0) FalhaLinkModulo(nullptr, nullptr);
  EncerraInicio(codigo);
}

bool GanchosCargaLanvek::ModuloAtivo(int modulo) {
  return p_.modulos != nullptr && p_.modulos->ModuloAtivo(modulo);
}

void GanchosCargaLanvek::EnviaPedidoCarga(int modulo, std::span<const uint8_t, 8> empresa,
                                          std::span<const uint8_t> terminal) {
  // A request that cannot be written leaves the company to the load wait's limit.
  if (p_.modulos != nullptr) (void)::EnviaPedidoCarga(*p_.modulos, modulo, empresa, terminal);
}

void GanchosCargaLanvek::Pausa(unsigned ms) { DosSleep(ms); }

uint64_t GanchosCargaLanvek::RespostasCarga() { return p_.avisoCarga.Respostas(); }

unsigned GanchosCargaLanvek::AguardaResposta(unsigned ms, uint64_t respostas) {
  return p_.avisoCarga.Aguarda(ms, respostas);
}

void EncerraInicio(int codigo) {
  if (ProcessoLanvek* p = g_processo.load()) p->audit.DescarregaPendentes();
  DosExit(codigo);
}

void FalhaLinkModulo(const char* textoConsole, const char* textoMonitor) {
  if (textoConsole != nullptr) std::fputs(textoConsole, stdout);
  if (textoMonitor != nullptr) EnviaMsgMonitor(textoMonitor);
  EncerraInicio(kSaidaErroInicio);
}

void AnunciaEscutaPrincipal(ProcessoLanvek& p) {
  Monitor(p.versao.BannerVersao);
  if (p.cfg.HabilitaCorrecaoBugPosRedecard != 0) Monitor("Habilitada correcao problema POS");
  GravaAuditConversoesIp(p);
}

void PassoRecarga(ProcessoLanvek& p, const std::tm& hoje) {
  const AcoesRecarga acoes = RecarregaControles(p.cfg, hoje);
  if (acoes.despejaRanges) {
    GuardaMutex trava(p.mtxEmpresas);
    DespejaRangesBin(p);
  }
  if (acoes.registroAudit != nullptr) {
    const std::string texto = acoes.registroAudit;
    GuardaMutex trava(p.mtxPedidos);
    p.audit.GravaMensagem('a', {reinterpret_cast<const uint8_t*>(texto.data()), texto.size()},
                          kSemConexao, 0, 0, 0);
  }
  RecarregaPinPad(p.cfg);
  RecarregaAssinaturaPlugins(p);
  VerificaParesMoeda(p);
}

void RecargaPeriodica(void* processo) {
  auto& p = *static_cast<ProcessoLanvek*>(processo);
  for (;;) {
    DosSleep(kIntervaloRecargaMs);
    std::tm hoje{};
    HoraLocalAgora(hoje);
    PassoRecarga(p, hoje);
  }
}

int LanvekMain(int argc, char** argv) {
  DefineNomePrograma("Lanvek");
  DiretorioDeTrabalho();
  auto* processo = new ProcessoLanvek;  // lives as long as the process: the threads hold it
  g_processo = processo;
  ProcessoLanvek& p = *processo;
  // The settings readers write through the process's builder from the first step on; it
  // holds their records until the banner exists.
  p.audit.RetemAteBanner();
  InstalaAuditLanvek(&p.audit);
  ConfigLanvek& cfg = p.cfg;

  // 1-5: message table, version texts cleared, command line, first settings, environment.
  CarregaTabelaMensagens();
  p.versao = TextosVersao{};
  cfg.AuditCompleto = false;
  LimpaOpcoesRedes(p);
  LeLinhaComando(cfg, argc, argv);
  LeParametrosIniciais(cfg);
  LeAmbiente(cfg);

  // 6-7: heap mutex, configuration (comunic.cnf first), envelope values.
  if (CriaSemaforoMalloc() == 0) EncerraInicio(kSaidaErroInicio);
  if (LeConfiguracao(cfg) == 0) {
    const std::string texto = TextoFalhaComunic();
    std::printf("%s\n", texto.c_str());
    FalhaInicio(texto);
  }
  CarregaEnvelope();

  // 8-12: lists and tables.
  if (cfg.HabilitaCorrecaoBugPosRedecard != 0) CarregaEmpresasCorrecaoPos(p);
  CarregaListasBin(p);
  if (!CriaTabEmpresasAbertas(p, kCapacidadeEmpresasAbertas))
    FalhaInicio(TextoMsg(MsgErroAlocMemoria));
  if (cfg.ModoInterface == kInterfaceTcpIp) {
    std::string erro;
    if (CarregaWinsock(erro) != 0) FalhaInicio(erro);
    LeTabelasIp(p);
    LeSalvaIpEmpresaTerminal(cfg);
  }
  LeRedesSegundaVia(p);
  CarregaBinsPorRede(p);
  CarregaParesMoeda(p);

  // 13-14: exit routine, the four locks, and the intake on them.
  if (DosExitList(kOrdemRotinaFinal, FinalizaGerenciador) != NO_ERROR)
    FalhaInicio(TextoMsg(MsgRotinaFinalInativa));
  for (HMTX* h : {&p.mtxPedidos, &p.mtxArquivos, &p.mtxEmpresas, &p.mtxVersoesTerminal}) {
    if (DosCreateMutexSem(nullptr, h, 0, 0) != NO_ERROR) FalhaInicio(TextoMsg(MsgErroCriaSemaforo));
  }
  CriaRecepcao(p);

  // 15-19: routing library, version texts (the banner heads the audit file), reports.
  CarregaBibliotecaRoteamento(p);
  MontaTextosVersao(cfg, p.versao);
  p.audit.BannerPronto();
  InformaBinsBloqueados(p);
  AnunciaControleCartaoRepetido(cfg);
  LiberaTabelasEmpresas(p);

  // 20-23: module links (the disabled reply items first: replies may come at once); they
  // get TempoEsperaInicializacao seconds to find their queues.
  LeServicosDesabilitados(p.recepcao->servicosDesabilitados);
  ConectaModulos(*p.modulos, cfg);
  LeParametrosAposModulos(cfg);
  DosSleep(static_cast<ULONG>(cfg.TempoEsperaInicializacao) * 1000);
  LeParametrosConexao(cfg);

  // 24-27: the other threads.
  IniciaMonitorPinPad(p);
  IniciaBibliotecaVerificaTransacao(p);
  IniciaLeArquivosAdm(*p.modulos);  // not starting is not reported
  (void)IniciaLimpezaCartaoRepetido(*p.recepcao);  // not starting is not reported
  IniciaLeituraPendencias(p);
  AcrescentaFaixaRede5(p);
  IniciaThread(RecargaPeriodica, &p, kPilhaThreadLanvek);  // not starting is not reported

  // 28-29: serve the terminals.
  if (cfg.ModoInterface != kInterfaceTcpIp) InterfaceArquivosPdv(p);
  ServeTcp(p);
}
