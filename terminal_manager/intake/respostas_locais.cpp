/*
 * Builds and sends replies made here, and decides which confirmations are acknowledged locally.
 * Item replies are built in a fresh buffer, error replies in the request's own; both then go
 * through EnviaMensagem, which restores a legacy header before the frame leaves. ConfirmacaoLocal
 * sends nothing: it adjusts the message and returns a verdict, while EnviaConfirmacaoLocal sends
 * the bare header.
 */
#include "terminal_manager/intake/respostas_locais.h"

#include <algorithm>

#include "terminal_manager/intake/itens_resposta.h"
#include "terminal_manager/links/numeros_modulo.h"
#include "wire/cabecalho_antigo.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {

constexpr uint8_t kClasseConfirmacao86 = 0x86;
constexpr uint8_t kClasseConfirmacao87 = 0x87;

// Modules that take confirmations without a local acknowledgement.
constexpr int kModulosSemConfirmacaoLocal[] = {28, 55, 67, 106, 148};
constexpr int kModuloRede8 = 8;
constexpr int kModulo125 = 125;

}  // namespace

void MontaResposta(ContextoRecepcao& ctx, const TravaPedidos& t, uint8_t classe,
                   std::span<const uint8_t> pedido, SessaoPdv& sessao,
                   std::span<const ItemResposta> itens) {
  if (pedido.size() < kTamCabecalhoPdv) return;
  ctx.audit.IniciaAudit();

  std::vector<uint8_t> resposta(pedido.begin(), pedido.begin() + kTamCabecalhoPdv);
  for (const ItemResposta& item : itens) {
    const size_t ocupa = item.dados.size() + 2;
    // An item that does not fit ends the list: it and those after it are dropped, and the reply
    // still goes out with the earlier ones.
    if (item.dados.size() + 1 > kMaxNServicoCurto ||
        resposta.size() - kTamCabecalhoPdv + ocupa > kMaxDadosMontaResposta)
      break;
    // The length byte counts the tag but not itself: 5 data bytes give a length of 6 and take 7
    // bytes in the reply.
    resposta.push_back(static_cast<uint8_t>(item.dados.size() + 1));
    resposta.push_back(item.tag);
    resposta.insert(resposta.end(), item.dados.begin(), item.dados.end());
  }
  resposta[kPosClasse] = classe;
  // Set before the removal below, so that step gets a length that matches the items.
  wire::GravaU16(resposta, kPosTamDados, static_cast<uint16_t>(resposta.size() - kTamCabecalhoPdv));

  // A refusal leaves the reply as it is.
  (void)RetiraServicosDesabilitados(ctx.servicosDesabilitados, resposta);
  EnviaMensagem(ctx, t, resposta, sessao);
}

void RespostaErro(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                  SessaoPdv& sessao, uint8_t classe, std::string_view codigo,
                  std::string_view texto) {
  if (MontaRespostaErro(msg, classe, codigo, texto) != kMsgOk) return;
  EnviaMensagem(ctx, t, msg, sessao);
}

// Takes `msg` with the current header. For a legacy session the header is converted in place, and
// if that fails nothing is sent.
void EnviaMensagem(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                   SessaoPdv& sessao) {
  if (sessao.legado && RestauraCabecalhoAntigo(msg, sessao.versaoPedido, sessao.salvos) != kMsgOk)
    return;
  EnviaQuadroResposta(ctx, t, msg, sessao);
}

void RespondeSubFuncaoInvalida(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::vector<uint8_t>& msg, SessaoPdv& sessao) {
  // The reference keeps alive the temporary string made from the `const char*`, so its bytes stay
  // valid through the MontaResposta call.
  const std::string& texto = ctx.Texto(MsgSubFuncaoInvalida);
  const ItemResposta itens[] = {{kServicoTexto, wire::ComoBytes(texto)}};
  MontaResposta(ctx, t, kClasseRespostaErro, msg, sessao, itens);
}

void RespostaErroS1(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                    SessaoPdv& sessao, uint8_t classe, std::string_view texto) {
  RespostaErro(ctx, t, msg, sessao, classe, kCodigoErroS1, texto);
}

// A false result can still leave `msg` changed: for confirmation classes the company code is
// replaced before the module tests, and module 125 is refused only at the end.
bool ConfirmacaoLocal(GanchoModulos& modulos, const ConfigLanvek& cfg, int modulo,
                      std::span<uint8_t> msg) {
  CabecalhoPdv cab;
  if (CabecalhoPdv::Abre(msg, cab) != kMsgOk) return false;
  const uint8_t classe = cab.classe();
  const uint8_t funcao = cab.codigoFuncao();
  if (classe == kClasseConsulta &&
      (funcao == 'p' || funcao == 'r' || funcao == 'w' || funcao == 'x'))
    return modulo != 1;
  if (classe != kClasseConfirmacaoLocal && classe != kClasseNaoConfirmacaoLocal &&
      classe != kClasseConfirmacao86 && classe != kClasseConfirmacao87)
    return false;

  if (cab.textoEmpresa() == kEmpresaTodas) cab.defineEmpresa(kEmpresaZeros);
  if (NumeroModuloValido(modulo) && modulos.TestaFlagModulo(modulo, kFlagModuloSemConfirmacaoLocal))
    return false;
  if (modulo == kModuloRede8 && cfg.RedeConfigurada(kModuloRede8)) return false;
  if (std::find(std::begin(kModulosSemConfirmacaoLocal), std::end(kModulosSemConfirmacaoLocal),
                modulo) != std::end(kModulosSemConfirmacaoLocal))
    return false;

  // `classe` still holds the class as received, so this rewrite does not affect the tests after
  // it.
  if (classe == kClasseConfirmacaoLocal) cab.defineClasse(kClasseConfirmacao);
  if (classe == kClasseNaoConfirmacaoLocal) cab.defineClasse(kClasseNaoConfirmacao);
  return !(modulo == kModulo125 &&
           (classe == kClasseConfirmacao86 || classe == kClasseConfirmacao87));
}

void EnviaConfirmacaoLocal(ContextoRecepcao& ctx, const TravaPedidos& t,
                           std::span<const uint8_t, kTamCabecalhoPdv> cabecalho,
                           SessaoPdv& sessao) {
  std::vector<uint8_t> msg(cabecalho.begin(), cabecalho.end());
  // The copied header still carries the request's data length, but no data follows it here.
  wire::GravaU16(msg, kPosTamDados, 0);
  EnviaQuadroResposta(ctx, t, msg, sessao);
}
