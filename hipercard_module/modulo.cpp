/*
 * Starts the module and keeps it running. MardolMain creates the one ContextoModulo,
 * InicializaModulo fills it, and only then do the two receive threads start. From then on terminal
 * requests, host frames and the periodic tick work on that context under ctx.mutex, one at a time.
 * The start-up order matters: the log is defined before it is swept, and the interrupted requests
 * found there are undone only after the host link is initialised and the owed advices are loaded.
 */
#include "hipercard_module/modulo.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "basico/audit.h"
#include "basico/bandeiras.h"
#include "basico/console.h"
#include "basico/espelho.h"
#include "basico/ini.h"
#include "basico/monitor.h"
#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/config/configuracao_inicial.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/expiracao_pendentes.h"
#include "hipercard_module/host/processa_host.h"
#include "hipercard_module/terminal/carga_bins.h"
#include "hipercard_module/terminal/desfechos.h"
#include "hipercard_module/terminal/despacho.h"
#include "hipercard_module/terminal/link_pdv.h"
#include "txlog/espelho_log.h"
#include "txlog/leitor_log.h"

namespace {

constexpr uint8_t kErroFatalSemaforo = 9;
constexpr size_t kTamCodigoEstab = 15;

void AuditTexto(const char* texto) { GravaAuditTexto(0, texto); }

[[noreturn]] void FalhaThread(const char* nome) {
  std::printf("ERRO no beginthread\n");
  char texto[64];
  std::snprintf(texto, sizeof texto, "ERRO no beginthread (%s)", nome);
  EnviaMsgMonitor(texto);
  DosExit(kSaidaErroInicio);
}

// Enters the establishment code of one settings file for `empresa`, when it has one.
void RegistraEstabelecimento(ContextoModulo& ctx, const std::string& empresa,
                             const std::string& arquivo) {
  char codigo[kTamCodigoEstab + 1] = {};
  LeIniString("Geral", "CodigoEstabelecimento", "", codigo, sizeof codigo, arquivo.c_str());
  std::string texto(codigo);
  if (texto.empty()) return;
  // Codes are entered padded with blanks to 15 characters: a 9-character code gains 6.
  texto.resize(kTamCodigoEstab, ' ');
  IncluiEstabelecimentoEmpresa(ctx.log, empresa, texto);
}

}  // namespace

// Adds the minutes since local midnight to 980000, so 13:45 gives 980825 and the seed stays within
// 980000 to 981439. Without a local time it is plain 980000.
uint32_t SementeContadorStan(std::time_t agora) {
  std::tm t{};
  if (!HoraLocal(agora, t)) return 980000;
  return 980000u + static_cast<uint32_t>(t.tm_hour * 60 + t.tm_min);
}

// An empty type counts as a single company, entered under the key "00000000" from the module's
// main settings file; otherwise each 8-character name found under Empresas is a company with its
// own hipercard.ini.
void MontaTabelaEstabelecimentos(ContextoModulo& ctx) {
  const std::string tipo = LeTipoConfZelto();
  if (tipo.empty() || strcasecmp(tipo.c_str(), "monoempresa") == 0) {
    RegistraEstabelecimento(ctx, std::string(8, '0'), kArquivoHipercard);
    return;
  }
  const std::string base = "\\zelto\\config\\Empresas\\";
  std::vector<std::string> empresas;
  BuscaAberta busca;
  RegistroBusca reg;
  for (APIRET rc = DosFindFirst(base + "????????", busca.Endereco(), 0, &reg); rc == 0;
       rc = DosFindNext(busca.get(), &reg)) {
    if (reg.nome.size() == 8) empresas.push_back(reg.nome);
  }
  for (const std::string& empresa : empresas)
    RegistraEstabelecimento(ctx, empresa, base + empresa + "\\hipercard.ini");
}

// Runs in its own thread, and the start-up does not wait for it: tabEstabPronta is 0 while the
// table is being filled and 1 afterwards. The thread then stays until flagInicio is non-zero.
void TabEstab(void* arg) {
  auto& ctx = *static_cast<ContextoModulo*>(arg);
  AuditTexto("Inicio MontaTabEst");
  ctx.tabEstabPronta = 0;
  MontaTabelaEstabelecimentos(ctx);
  ctx.tabEstabPronta = 1;
  while (ctx.flagInicio == 0) DosSleep(1000);
  AuditTexto("Fim MontaTabEst");
}

void InicializaModulo(ContextoModulo& ctx) {
  ctx.desfazimento = EnviaDesfazimento;
  AtualizaDataTexto(ctx);
  ctx.trace = TraceLigado();
  ctx.link.trace = ctx.trace;
  DefineModoConsole(ctx.trace);

  if (ctx.plataforma.criaMutex(nullptr, &ctx.mutex, 0, 0) != 0) ErroFatal(kErroFatalSemaforo);
  ctx.temMutex = true;

  DefineInstanciaAudit(kInstanciaAuditMardol);
  AbreAudit();
  ctx.multiEmpresa = MultiEmpresa(LeTipoConfZelto());
  ctx.mascaraCartao = LeMascaraCartao();
  if (!ctx.empresas.CriaTabela()) DosExit(kSaidaErroInicio);
  ctx.enderecoHost = kEnderecoHostPadrao;

  // The module's mirror day files also know network 902; every log write is mirrored.
  DefineEspelhoConheceRede902(true);
  ctx.log.espelho = EspelhaRegistroLog;
  AuditTexto("DefineEstrLog");
  if (DefineEstrLog(ctx.log, DefinicaoLog{"dat", kTamRegistroLog, kNumeroModulo, 57, 20}) != 0) {
    EnviaMsgMonitor("Erro na definicao da Log");
    DosExit(kSaidaErroInicio);
  }

  // Records a previous run left waiting for the host are closed as interrupted; those
  // whose request went to the host are left for the 0420 at the end of the start-up.
  AuditTexto("LeTodoLog Inic");
  const std::set<ChavePedidoHost> noHost = ctx.pedidosNoHost.Le();
  std::vector<ChavePedidoHost> interrompidos;
  // Its only failure is a log not defined, which DefineEstrLog has just ruled out.
  (void)LeTodoLog(ctx.log, 1, [&](RegistroLog& registro, std::string_view mmdd) {
    // A request counts as still with the host only if its record is in the sent state and its key
    // (company, transaction date, NSU) is in the saved set. Such a record is left unmarked and its
    // key kept for DesfazPedidosInterrompidos; the others go to MarcaRegistroInterrompido.
    if (registro.Rede() == kRedeHipercard && registro.Estado() == kEstadoEnviadoHost) {
      ChavePedidoHost chave{registro.Texto(kCampoEmpresa), registro.Texto(kCampoDataTransacao),
                            registro.Texto(kCampoNsu)};
      if (noHost.count(chave) != 0) {
        interrompidos.push_back(std::move(chave));
        return 0;
      }
    }
    return MarcaRegistroInterrompido(registro, mmdd);
  });
  AuditTexto("LeTodoLog Fim");

  if (ctx.trace) std::printf("inicializa_comunicacao_pdv\n");
  // Cleared before the thread starts, because TabEstab ends its wait as soon as it sees a non-zero
  // value.
  ctx.flagInicio = 0;
  if (ctx.plataforma.iniciaThread(TabEstab, &ctx, kPilhaThreadModulo) != 0) FalhaThread("TabEstab");
  ctx.flagInicio = 1;
  AuditTexto("Passou MontaTabelaEmpresaECodEst");

  CriaQueue(ctx.link);
  AuditTexto("Passou CriaQueue");
  ctx.linkHost->InicializaLinkHost(kNumeroModulo);
  ctx.contadorStan = SementeContadorStan(AgoraZelto());

  AuditTexto("Antes LeEndRenp");
  LeEndRenp(ctx.enderecoHost);
  if (BandeiraHabilitada()) {
    ctx.bandeiraHabilitada = true;
    CarregaTabBandeiras(0);
    CarregaTabBandeiras(1);
  }

  ctx.bins = LeBins();
  // Held until the function returns, so the BIN request, the undos and the owed advices are
  // handled under the same lock the running module uses.
  GuardaMutex guarda(ctx.mutex);
  EnviaPedidoCargaBins(ctx);
  // The advices a previous run still owed the host go first, oldest first; the undos of
  // its interrupted requests queue behind them.
  if (!ctx.avisosDevidos.Carrega()) GravaAuditTexto(0, "Erro AvisosHost");
  DesfazPedidosInterrompidos(ctx, interrompidos);
  EnviaAvisosDevidos(ctx);
}

void IniciaThreadsModulo(ContextoModulo& ctx) {
  if (ctx.plataforma.iniciaThread(RxPdv, &ctx, kPilhaThreadModulo) != 0) FalhaThread("RxPdv");
  if (ctx.plataforma.iniciaThread(RxHost, &ctx, kPilhaThreadModulo) != 0) FalhaThread("RxHost");
}

// One lock spans all three steps, so no request or host frame is handled between them.
void TickSupervisor(ContextoModulo& ctx) {
  GuardaMutex guarda(ctx.mutex);
  // Owed advices go out as soon as a frame can be written again: one try a tick while
  // the disk stays full.
  EnviaAvisosDevidos(ctx);
  VerificaTimeoutPendentes(ctx);
  TrataViradaDiaria(ctx);
}

void TrataPedidoRecebido(ContextoModulo& ctx, const uint8_t* pedido, size_t tamanho) {
  GuardaMutex guarda(ctx.mutex);
  DefinePedido(ctx, std::span<const uint8_t>(pedido, tamanho));
  AtualizaDataTexto(ctx);
  DespachaPedido(ctx);
}

// Waits for a message without holding the lock, which TrataPedidoRecebido takes for each request.
// A length of 0 ends the loop and with it the thread.
void RxPdv(void* arg) {
  auto& ctx = *static_cast<ContextoModulo*>(arg);
  std::vector<uint8_t> buffer(kTamBufferPedido);
  for (;;) {
    const size_t n = LeMsgPdv(ctx.link, buffer);
    if (n == 0) break;
    TrataPedidoRecebido(ctx, buffer.data(), n);
  }
}

void RxHost(void* arg) {
  auto& ctx = *static_cast<ContextoModulo*>(arg);
  std::vector<uint8_t> buffer(kTamBufferHost);
  for (;;) {
    // The length is capped at the buffer's size so that the span and the clearing below cannot run
    // past its end.
    const size_t n = std::min(ctx.linkHost->RecebeHost(buffer), buffer.size());
    if (n == 0) continue;
    GuardaMutex guarda(ctx.mutex);
    TrataMsgHost(ctx, std::span<const uint8_t>(buffer.data(), n));
    // Zeroes the bytes just used, so a shorter frame later has no remains of this one behind it.
    std::fill_n(buffer.begin(), n, 0);
  }
}

// Never returns. A failed chdir is only reported, and relative paths then resolve from the
// directory the process was already in.
int MardolMain(int, char**) {
  DefineNomePrograma("Mardol");
  // Relative settings paths ("../config/...") name the product's own directories.
  if (chdir((RaizZelto() + "/bin").c_str()) != 0) std::perror("chdir");
  // Lives as long as the process: the threads hold it.
  auto* ctx = new ContextoModulo;
  InicializaModulo(*ctx);
  AnunciaVersao();
  IniciaThreadsModulo(*ctx);
  for (;;) {
    DosSleep(1000);
    TickSupervisor(*ctx);
  }
}
