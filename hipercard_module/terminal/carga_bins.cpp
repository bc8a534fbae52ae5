/*
 * Builds and sends the module's table-load messages, with and without the BIN list, through one
 * shared builder. Each message replaces the context's reply before it is sent.
 */
#include "hipercard_module/terminal/carga_bins.h"

#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {
constexpr uint8_t kServicoCapacidades = 'y';
constexpr uint8_t kServicoBin = 'c';
}  // namespace

std::vector<uint8_t> MontaCargaBins(std::string_view empresa, std::span<const std::string> bins) {
  std::vector<uint8_t> msg(kTamCabecalhoPdv, 0);
  msg[kPosCodigoFuncao] = kFuncCargaTabelas;
  wire::GravaCodigo(std::span(msg).subspan(kPosEmpresa, kTamCodigoEmpresa), empresa);
  AcrescentaServico(msg, kServicoCapacidades, wire::ComoBytes(kCapacidadesModulo));
  for (const std::string& bin : bins) AcrescentaServico(msg, kServicoBin, wire::ComoBytes(bin));
  // Written last, since the length is known only once the items are in. Without BINs it is 6:
  // length byte, letter and the four characters of "1;3;".
  wire::GravaU16(msg, kPosTamDados, static_cast<uint16_t>(msg.size() - kTamCabecalhoPdv));
  return msg;
}

void EnviaPedidoCargaBins(ContextoModulo& ctx) {
  ctx.resposta = MontaCargaBins(kEmpresaTodas, {});
  EnviaResposta(ctx);
}

void EnviaListaBins(ContextoModulo& ctx, std::string_view empresa) {
  ctx.resposta = MontaCargaBins(empresa, ctx.bins);
  EnviaResposta(ctx);
}
