#include "hipercard_module/terminal/desfechos.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "basico/audit.h"
#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/mensagens_host.h"
#include "hipercard_module/terminal/campos_pedido.h"
#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "wire/cabecalho_pdv.h"

namespace {

constexpr size_t kTamNsu = 6;
constexpr size_t kTamMmdd = 4;
constexpr size_t kPosNsuDados = 4;

// What the four classes name in their request.
struct PedidoDesfecho {
  std::string empresa;   // header bytes 20-27
  std::string terminal;  // header bytes 4-11
  std::string mmdd;      // data bytes 0-3
  std::string nsu;       // data bytes 4-9, as sent
};

// `largura` bytes of `dados` from `inicio`, cut at a NUL and at the end of the data.
std::string TextoDados(std::span<const uint8_t> dados, size_t inicio, size_t largura) {
  std::string s;
  for (size_t i = inicio; i < dados.size() && i < inicio + largura && dados[i] != 0; ++i)
    s.push_back(static_cast<char>(dados[i]));
  return s;
}

std::string TextoPedido(const ContextoModulo& ctx, size_t pos, size_t largura) {
  return std::string(reinterpret_cast<const char*>(ctx.pedido.data() + pos), largura);
}

PedidoDesfecho LePedido(const ContextoModulo& ctx) {
  const std::span<const uint8_t> dados = DadosPedido(ctx);
  PedidoDesfecho p;
  p.empresa = TextoPedido(ctx, kPosEmpresa, kTamCodigoEmpresa);
  p.terminal = TextoPedido(ctx, kPosTerminal, kTamCodigoTerminal);
  p.mmdd = TextoDados(dados, 0, kTamMmdd);
  p.nsu = TextoDados(dados, kPosNsuDados, kTamNsu);
  return p;
}

// "********" in the request stands for the record's company, which takes its place in the
// request buffer too (the company load reads it there). false when the record's company
// cannot name a company.
bool AssumeEmpresaRegistro(ContextoModulo& ctx, PedidoDesfecho& p, const RegistroLog& registro) {
  if (p.empresa != kEmpresaTodas) return true;
  const std::string empresa = registro.Texto(kCampoEmpresa);
  if (!CodigoEmpresaValido(empresa)) return false;
  std::copy(empresa.begin(), empresa.end(), ctx.pedido.begin() + kPosEmpresa);
  p.empresa = empresa;
  return true;
}

// Finds the company's establishment or loads it without a reply, and makes its blocks
// current (when they are missing the message builder refuses the message). false when
// the company cannot be loaded or made current: the outcome then stops before the record
// changes, so nothing is marked settled or undone without its advice.
bool PreparaEmpresa(ContextoModulo& ctx, std::string_view empresa, std::string_view terminal) {
  int indice = -1;
  if (!CodigoEmpresaValido(empresa)) return false;
  if (ctx.empresas.ProcuraEstabelecimento(empresa, indice) == kEstabNaoCarregado &&
      CarregaEmpresaSemPedido(ctx, empresa, terminal, indice) == 0)
    return false;
  return ctx.empresas.TornaCorrenteIndice(ctx.empresaCorrente, indice);
}

// Steps shared by the terminal's two outcomes: the record of the request, in state 2,
// with its company known, loaded and current. The record is then in `ctx.registro`,
// which is left alone otherwise.
bool RegistroAguardandoDesfecho(ContextoModulo& ctx, PedidoDesfecho& p) {
  RegistroLog registro;
  if (LeRegistroLog(ctx.log, p.empresa, registro, p.nsu, p.mmdd) != 0) return false;
  if (registro.Estado() != kEstadoAprovado) return false;
  if (!AssumeEmpresaRegistro(ctx, p, registro)) return false;
  if (!PreparaEmpresa(ctx, p.empresa, p.terminal)) return false;
  ctx.registro = registro;
  return true;
}

// Writes `ctx.registro` back in its new state; a failed write is audited under
// `textoErro` and the outcome goes on. The record's NSU.
std::string RegravaDesfecho(ContextoModulo& ctx, const PedidoDesfecho& p, uint8_t estado,
                            const char* textoErro) {
  RegistroLog& r = ctx.registro;
  r.DefineByte(kCampoEstado, estado);
  std::string nsu = r.Texto(kCampoNsu);
  if (RegravaRegistroLog(ctx.log, p.empresa, r, nsu, p.mmdd) != 0) GravaAuditTexto(0, textoErro);
  return nsu;
}

bool RespostaAprovada(const RegistroLog& registro) {
  const auto codigo = registro.Campo(kCampoCodigoResposta);
  return codigo[0] == '0' && codigo[1] == '0';
}

}  // namespace

// ---- The four outcomes ----------------------------------------------------------------------

void TrataConfirmacaoTrn(ContextoModulo& ctx) {
  PedidoDesfecho p = LePedido(ctx);
  if (!RegistroAguardandoDesfecho(ctx, p)) return;

  MensagemHost msg;
  if (MontaMsgConfirmacao(ctx, ctx.registro, msg) != kMontaMsgOk) return;
  // The advice before the record: a module killed in between leaves the sale approved and
  // waiting (state 2), which the operator can still settle, never finished in the log
  // with the host unaware. An owed 0202 finishes the record when it goes out; one that
  // could not even be noted has been named to the operator, and the sale stays waiting.
  if (EnviaAvisoHost(ctx, kQuadroSemResposta, "00" + ctx.registro.Texto(kCampoNsu), msg, "0202",
                     ctx.registro, p.empresa, p.mmdd, kEstadoAprovado,
                     kEstadoFinalizado) != kAvisoEnviado)
    return;
  RegravaDesfecho(ctx, p, kEstadoFinalizado, kTextoErroGravaLog1);
}

void TrataNaoConfirmacaoTrn(ContextoModulo& ctx) {
  PedidoDesfecho p = LePedido(ctx);
  if (!RegistroAguardandoDesfecho(ctx, p)) return;

  const bool desfaz = RespostaAprovada(ctx.registro);
  if (desfaz) {
    // The 0420 before the record, as for the confirmation: a module killed in between
    // leaves the sale approved and waiting, never undone in the log with the host
    // unaware. The record is kept aside: a company load on the way builds its sign-on
    // in the context's buffer.
    const RegistroLog registro = ctx.registro;
    const int rc = EnviaDesfazimento(ctx, registro.Texto(kCampoNsu), registro.Texto(kCampoEmpresa),
                                     p.mmdd, kEstadoAprovado, kEstadoDesfeito);
    ctx.registro = registro;
    // Owed: the record is undone when its 0420 goes out; given up: named to the operator,
    // the sale stays approved and waiting.
    if (rc != kAvisoEnviado) return;
  }
  RegravaDesfecho(ctx, p, desfaz ? kEstadoDesfeito : kEstadoFinalizado, kTextoErroGravaLog2);
}

void TrataEfetuaPendente(ContextoModulo& ctx) {
  const PedidoDesfecho p = LePedido(ctx);
  if (!PreparaEmpresa(ctx, p.empresa, p.terminal)) return;
  RegistroLog& r = ctx.registro;
  if (LeRegistroParaEstado(ctx, p.empresa, p.mmdd, p.nsu, r, kEstadoEfetuadoAdm) != 1) return;
  // The advice before the record (see TrataConfirmacaoTrn); a record whose rewrite fails
  // stays waiting, and settling it again sends the 0202 again.
  MensagemHost msg;
  if (MontaMsgConfirmacao(ctx, r, msg) != kMontaMsgOk)
    AvisoNaoEnviado("0202", r);  // the record will say settled: the host must be told by hand
  else if (EnviaAvisoHost(ctx, kQuadroSemResposta, "00" + r.Texto(kCampoNsu), msg, "0202", r,
                          p.empresa, p.mmdd, kEstadoAprovado, kEstadoEfetuadoAdm) != kAvisoEnviado)
    return;  // owed (the record is settled when it goes out), or named to the operator
  (void)GravaEstadoRegistro(ctx, p.empresa, p.mmdd, r);
}

void TrataCancelaPendente(ContextoModulo& ctx) {
  const PedidoDesfecho p = LePedido(ctx);
  if (!PreparaEmpresa(ctx, p.empresa, p.terminal)) return;
  RegistroLog desfazer;
  if (LeRegistroParaEstado(ctx, p.empresa, p.mmdd, p.nsu, desfazer, kEstadoCanceladoAdm) != 1)
    return;
  // The 0420 before the record (see TrataNaoConfirmacaoTrn), from the record as found:
  // "42" names the record read here.
  if (EnviaDesfazimento(ctx, desfazer.Texto(kCampoNsu), p.empresa, p.mmdd, kEstadoAprovado,
                        kEstadoCanceladoAdm) != kAvisoEnviado)
    return;  // owed (the record is cancelled when it goes out), or named to the operator
  (void)GravaEstadoRegistro(ctx, p.empresa, p.mmdd, desfazer);
}

// ---- Records and advices --------------------------------------------------------------------

std::string NormalizaNsu(std::string_view nsu) {
  while (!nsu.empty() && nsu.front() == '0') nsu.remove_prefix(1);
  nsu = nsu.substr(0, kTamNsu);
  return std::string(kTamNsu - nsu.size(), '0') + std::string(nsu);
}

int LeRegistroParaEstado(ContextoModulo& ctx, std::string_view empresa, std::string_view mmdd,
                         std::string_view nsu, RegistroLog& registro, uint8_t novoEstado) {
  if (LeRegistroLog(ctx.log, empresa, registro, NormalizaNsu(nsu), mmdd) != 0) return 0;
  const uint8_t estado = registro.Estado();
  if (estado != kEstadoAprovado && estado != novoEstado) return 0;
  // In a log shared by companies the NSU may be another company's: its advice would be
  // refused for that company, so its record must not change either.
  if (registro.Texto(kCampoEmpresa) != empresa) return 0;
  registro.DefineByte(kCampoEstado, novoEstado);
  return 1;
}

int GravaEstadoRegistro(ContextoModulo& ctx, std::string_view empresa, std::string_view mmdd,
                        RegistroLog& registro) {
  if (RegravaRegistroLog(ctx.log, empresa, registro, registro.Texto(kCampoNsu), mmdd) != 0) {
    GravaAuditTexto(0, kTextoErroGravaLog9);
    return 0;
  }
  return 1;
}

int AtualizaEstadoRegistro(ContextoModulo& ctx, std::string_view empresa, std::string_view mmdd,
                           std::string_view nsu, RegistroLog& registro, uint8_t novoEstado) {
  if (LeRegistroParaEstado(ctx, empresa, mmdd, nsu, registro, novoEstado) != 1) return 0;
  return GravaEstadoRegistro(ctx, empresa, mmdd, registro);
}

int EnviaDesfazimento(ContextoModulo& ctx, std::string_view nsu, std::string_view empresa,
                      std::string_view mmdd, uint8_t estadoDe, uint8_t estadoPara) {
  RegistroLog desfazer;
  if (LeRegistroLog(ctx.log, empresa, desfazer, nsu.substr(0, kTamNsu), mmdd) != 0) {
    GravaAuditTexto(0, "Desfazimento[1]");
    return kAvisoPerdido;
  }
  const bool comDesfazimento = (desfazer.Byte(kCampoCodigoFuncao) >> 4) == 3;
  const std::string empresaRegistro = desfazer.Texto(kCampoEmpresa);
  int indice = -1;
  if (!CodigoEmpresaValido(empresaRegistro) ||
      (ctx.empresas.ProcuraEstabelecimento(empresaRegistro, indice) ==
           kEstabNaoCarregado &&
       CarregaEmpresaSemPedido(ctx, empresaRegistro, desfazer.Texto(kCampoTerminal), indice) ==
           0)) {
    GravaAuditTexto(0, "Desfazimento[2]");
    if (!comDesfazimento) return kAvisoEnviado;
    AvisoNaoEnviado("0420", desfazer);
    return kAvisoPerdido;
  }
  if (!comDesfazimento) return kAvisoEnviado;

  // A 0420 given up here is named to the operator, or the host would keep the sale
  // approved.
  MensagemHost msg;
  if (!ctx.empresas.TornaCorrenteIndice(ctx.empresaCorrente, indice) ||
      MontaMsgDesfazimento(ctx, desfazer, msg) != kMontaMsgOk) {
    AvisoNaoEnviado("0420", desfazer);
    return kAvisoPerdido;
  }
  const int rc = EnviaAvisoHost(ctx, kQuadroComResposta, "00" + desfazer.Texto(kCampoNsu), msg,
                                "0420", desfazer, empresa, mmdd, estadoDe, estadoPara);
  if (ctx.trace) std::printf("apos o envia_host\n");
  return rc;
}

void AvisoNaoEnviado(std::string_view mti, const RegistroLog& registro) {
  char texto[kTamMensagemMonitor];
  std::snprintf(texto, sizeof texto, kTextoAvisoNaoEnviado, std::string(mti).c_str(),
                registro.Texto(kCampoNsu).c_str(), registro.Texto(kCampoTerminal).c_str(),
                registro.Texto(kCampoEmpresa).c_str(), registro.Texto(kCampoDataTransacao).c_str());
  EnviaMsgMonitor(texto);
}

int EnviaAvisoHost(ContextoModulo& ctx, uint8_t tipo, std::string_view identificador,
                   const MensagemHost& msg, std::string_view mti, const RegistroLog& registro,
                   std::string_view empresa, std::string_view mmdd, uint8_t estadoDe,
                   uint8_t estadoPara) {
  AvisoDevido aviso;
  aviso.mti = std::string(mti);
  aviso.identificador = std::string(identificador.substr(0, 8));
  aviso.empresa = std::string(empresa);
  aviso.mmdd = std::string(mmdd);
  aviso.nsu = registro.Texto(kCampoNsu);
  aviso.estadoDe = estadoDe;
  aviso.estadoPara = estadoPara;
  AvisosDevidos& devidos = ctx.avisosDevidos;
  // Older advices still owed go first: this one waits behind them (once: a terminal's
  // repeated confirmation adds no second 0202).
  if (devidos.Contem(aviso)) return kAvisoDevido;
  if (!devidos.Vazia() && devidos.Anota(aviso)) return kAvisoDevido;
  if (ctx.linkHost->EnviaHost(tipo, identificador, msg.bytes) == 0) return kAvisoEnviado;
  if (devidos.Anota(aviso)) return kAvisoDevido;
  AvisoNaoEnviado(mti, registro);
  return kAvisoPerdido;
}

void EnviaAvisosDevidos(ContextoModulo& ctx) {
  AvisosDevidos& devidos = ctx.avisosDevidos;
  while (!devidos.Vazia()) {
    const AvisoDevido a = devidos.Primeiro();
    RegistroLog r;
    if (LeRegistroLog(ctx.log, a.empresa, r, a.nsu, a.mmdd) != 0) {
      char texto[kTamMensagemMonitor];
      std::snprintf(texto, sizeof texto, kTextoAvisoNaoEnviado, a.mti.c_str(), a.nsu.c_str(), "",
                    a.empresa.c_str(), a.mmdd.c_str());
      EnviaMsgMonitor(texto);
      devidos.Quita();
      continue;
    }
    // Another outcome took the record meanwhile (the operator settled or cancelled it):
    // that one told the host.
    if (a.estadoPara != 0 && r.Estado() != a.estadoDe && r.Estado() != a.estadoPara) {
      devidos.Quita();
      continue;
    }
    const bool confirmacao = a.mti == "0202";
    if (!confirmacao && (r.Byte(kCampoCodigoFuncao) >> 4) != 3) {  // nothing to undo
      devidos.Quita();
      continue;
    }
    MensagemHost msg;
    if (!PreparaEmpresa(ctx, r.Texto(kCampoEmpresa), r.Texto(kCampoTerminal)) ||
        (confirmacao ? MontaMsgConfirmacao(ctx, r, msg) : MontaMsgDesfazimento(ctx, r, msg)) !=
            kMontaMsgOk) {
      AvisoNaoEnviado(a.mti, r);
      devidos.Quita();
      continue;
    }
    // Still no room: the next try comes with the supervisor's next tick.
    if (ctx.linkHost->EnviaHost(confirmacao ? kQuadroSemResposta : kQuadroComResposta,
                                a.identificador, msg.bytes) != 0)
      return;
    if (a.estadoPara != 0 && r.Estado() != a.estadoPara) {
      r.DefineByte(kCampoEstado, a.estadoPara);
      if (RegravaRegistroLog(ctx.log, a.empresa, r, a.nsu, a.mmdd) != 0)
        GravaAuditTexto(0, kTextoErroGravaLog9);
    }
    devidos.Quita();
  }
}
