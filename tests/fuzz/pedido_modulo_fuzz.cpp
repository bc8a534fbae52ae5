// libFuzzer target: the module's reading of a terminal's sale or cancellation as it comes
// off lanvek's queue (function codes 48, 50, 56, 54, 55, 58) up to the host message
// built from it. A message is built only from amounts, instalments and fees that are
// digits, and its frame audit, masked, holds no card number in clear.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/mensagens_host.h"
#include "txlog/registro_log.h"
#include "tests/fuzz/fuzz_util.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"

using fuzz::Confere;

namespace {

constexpr uint8_t kFuncoes[] = {48, 50, 56, 54, 55, 58};

bool Digitos(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

struct Ambiente {
  Ambiente() {
    setenv("ZELTO_ROOT", (rascunho.dir() + "/zelto").c_str(), 1);
    std::vector<uint8_t> conf(kTamConfEmpresa, 0);
    conf[kConfTimeout] = 45;
    const std::string opcoes = "12AB34CD";
    std::copy(opcoes.begin(), opcoes.end(), conf.begin() + kConfPalavraOpcoes);
    std::vector<uint8_t> params(kTamParametrosEmpresa, 0);
    params[kParamTaxaServico] = 0xF4;  // a fee limit of 500 / 10000
    params[kParamTaxaServico + 1] = 0x01;
    const std::string estab = "123456789012345";
    std::copy(estab.begin(), estab.end(), params.begin() + kParamEstabelecimento);
    ctx.empresaCorrente.Define("LOJA0001", conf, params);
  }
  fuzz::Rascunho rascunho;
  ContextoModulo ctx;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (n < 1 || n > 1400) return 0;
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  const uint8_t funcao = kFuncoes[bytes[0] % std::size(kFuncoes)];

  std::vector<uint8_t> pedido(kTamCabecalhoPdv, 0);
  wire::GravaU16(pedido, kPosVersao, 0x300);
  pedido[kPosClasse] = 1;
  pedido[kPosCodigoFuncao] = funcao;
  const std::string terminal = "PDV00012", empresa = "LOJA0001";
  std::copy(terminal.begin(), terminal.end(), pedido.begin() + kPosTerminal);
  std::copy(empresa.begin(), empresa.end(), pedido.begin() + kPosEmpresa);
  wire::GravaU16(pedido, kPosTamDados, static_cast<uint16_t>(n - 1));
  pedido.insert(pedido.end(), bytes + 1, bytes + n);

  ContextoModulo& ctx = amb->ctx;
  DefinePedido(ctx, pedido);
  ctx.registro.Limpa();
  ctx.nomePortador.clear();
  ctx.blocoCancelamento.fill(0);
  MensagemHost msg;
  const int rc = montamsg(ctx, funcao, FontesMsgHost{}, msg);
  if (rc == kMontaMsgOk) {
    Confere(!msg.bytes.empty());
    Confere(Digitos(ctx.registro.Texto(kCampoValor)));
    Confere(Digitos(ctx.registro.Texto(kCampoParcelas)));
    Confere(Digitos(ctx.registro.Texto(kCampoTaxaServico)));
    fuzz::ConfereMascara(msg.bytes);
  }
  return 0;
}
