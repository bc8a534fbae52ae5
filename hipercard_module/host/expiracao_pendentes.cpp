#include "hipercard_module/host/expiracao_pendentes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "basico/audit.h"
#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/terminal/desfechos.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

constexpr uint8_t kEstadoExpirado = kEstadoTimeoutHost;

// The text of a fixed field up to its first NUL.
std::string SemNul(const std::string& s) { return std::string(s.c_str()); }

void AuditErroLeitura(const char* texto) {
  GravaRegistroAudit(kTipoAuditErroLeituraLog, 28, texto);
}

}  // namespace

void VerificaTimeoutPendentes(ContextoModulo& ctx) {
  const time_t agora = AgoraZelto();
  size_t i = 0;
  while (i < ctx.pendentes.Quantidade()) {
    const RegistroPendente& e = ctx.pendentes.Entrada(i);
    if (e.expira >= agora) {
      ++i;
      continue;
    }
    // The entry leaves the table: the next one moves into this index.
    TrataTimeoutPendente(ctx, i, kEstadoExpirado);
  }
  VerificaSignOnVencido(ctx);
}

void TrataTimeoutPendente(ContextoModulo& ctx, size_t indice, uint8_t estado) {
  if (indice >= ctx.pendentes.Quantidade()) return;
  const RegistroPendente& e = ctx.pendentes.Entrada(indice);
  const std::string nsu = SemNul(e.nsu);
  const std::string empresa = SemNul(e.empresa);
  const std::string mmdd = SemNul(e.mmdd);
  const bool signOn = e.codigoFuncao == kFuncaoSignOn;

  RegistroLog registro;
  if (LeRegistroLog(ctx.log, empresa, registro, nsu, mmdd) != 0) {
    if (signOn) RespondePedidosRetidos(ctx, empresa);
    AuditErroLeitura(kTextoErroLeituraLog3);
    ctx.pendentes.RemovePendente(indice);
    EnviaDesfazimento(ctx, nsu, empresa, mmdd);
    return;
  }
  ctx.pendentes.RemovePendente(indice);
  // The 0420 before the new state: a module killed in between leaves the record waiting
  // (state 1) with its line among the requests sent to the host, and the next start sends
  // the 0420 again and closes it; the other order could leave it expired in the log and
  // approved at the host. A 0420 that cannot be written now is owed and goes later; the
  // record expires all the same (a late answer must not revive it).
  (void)EnviaDesfazimento(ctx, nsu, empresa, mmdd);
  registro.DefineByte(kCampoEstado, estado);
  if (RegravaRegistroLog(ctx.log, empresa, registro, nsu, mmdd) != 0)
    GravaAuditTexto(0, "Erro no GravaLog [3]");

  if (registro.Byte(kCampoCodigoFuncao) == kFuncaoSignOn) {
    const std::string empresaRegistro = registro.Texto(kCampoEmpresa);
    if (CodigoEmpresaValido(empresaRegistro)) RespondePedidosRetidos(ctx, empresaRegistro);
    return;
  }
  MontaRespostaServicoIndisp(ctx, registro);
  EnviaResposta(ctx);
}

void DesfazPedidosInterrompidos(ContextoModulo& ctx, const std::vector<ChavePedidoHost>& chaves) {
  for (const ChavePedidoHost& c : chaves) {
    RegistroLog registro;
    if (LeRegistroLog(ctx.log, c.empresa, registro, c.nsu, c.mmdd) != 0) {
      // Read a moment ago by the start-up's scan; named, since nothing would send it later.
      char texto[kTamMensagemMonitor];
      std::snprintf(texto, sizeof texto, kTextoAvisoNaoEnviado, "0420", c.nsu.c_str(), "",
                    c.empresa.c_str(), c.mmdd.c_str());
      EnviaMsgMonitor(texto);
      continue;
    }
    EnviaDesfazimento(ctx, c.nsu, c.empresa, c.mmdd);
    if (MarcaRegistroInterrompido(registro, c.mmdd) != 0 &&
        RegravaRegistroLog(ctx.log, c.empresa, registro, c.nsu, c.mmdd) != 0)
      GravaAuditTexto(0, "Erro no GravaLog [3]");
  }
  if (!ctx.pedidosNoHost.Reescreve({})) GravaAuditTexto(0, "Erro PedidosHost");
}

size_t MontaRespostaServicoIndisp(ContextoModulo& ctx, const RegistroLog& registro) {
  const std::string empresa = registro.Texto(kCampoEmpresa);
  uint16_t versao = kVersao0200;
  int indice = -1;
  if (ctx.empresas.ProcuraEstabelecimento(empresa, indice) != kEstabNaoCarregado)
    versao = ctx.empresas.Entrada(indice)->versao;
  std::vector<uint8_t>& r = ctx.resposta;
  r.assign(kTamCabecalhoPdv, 0);
  wire::GravaU16(r, kPosVersao, versao);
  r[kPosClasse] = kClasseIndisponivel;
  r[kPosCodigoFuncao] = registro.Byte(kCampoCodigoFuncao);
  const auto terminal = registro.Campo(kCampoTerminal);
  std::copy_n(terminal.begin(), kTamCodigoTerminal, r.begin() + kPosTerminal);
  const auto sufixo = registro.Campo(kCampoSufixoTerminal);
  std::copy_n(sufixo.begin(), 3, r.begin() + kPosReservado);
  r[kPosReservado + 3] = registro.Byte(kCampoSequenciaPdv);
  // Bytes 16-17 stay zero; no card field in this reply (18-19 = -1).
  wire::GravaI16(r, kPosCampoCartao, -1);
  const auto codigoEmpresa = registro.Campo(kCampoEmpresa);
  std::copy_n(codigoEmpresa.begin(), kTamCodigoEmpresa, r.begin() + kPosEmpresa);
  MontaRespostaErro(r, kClasseIndisponivel, "S0", kTextoServicoIndisp);
  return r.size();
}
