/*
 * Builds replies in the context's reply buffer, starting from a copy of the request's header so
 * that the terminal gets its own identification back. The Monta functions that return a size only
 * build; EnviaResposta sends the buffer and empties it, and RespondePdv does both.
 * TraduzCodigoErro supplies the text and code for numbered errors.
 */
#include "hipercard_module/terminal/resposta_pdv.h"

#include <algorithm>

#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/terminal/link_pdv.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

// The request's header, or zeros where fewer bytes were received.
void CopiaCabecalho(const ContextoModulo& ctx, std::vector<uint8_t>& destino) {
  // Replaces whatever an earlier reply left, in size and content, with 30 zero bytes.
  destino.assign(kTamCabecalhoPdv, 0);
  const size_t n = std::min<size_t>(ctx.tamPedido, kTamCabecalhoPdv);
  std::copy_n(ctx.pedido.begin(), n, destino.begin());
}

}  // namespace

size_t MontaRespostaPdv(ContextoModulo& ctx, uint8_t classe, std::string_view texto,
                        std::string_view codigo) {
  CopiaCabecalho(ctx, ctx.resposta);
  // Runs after the header copy because it overwrites the class and data length. "Trn em andamento"
  // (16 characters) gives data length 105 and a reply of 135 bytes.
  MontaRespostaErro(ctx.resposta, classe, codigo, texto);
  return ctx.resposta.size();
}

size_t MontaRespostaCabecalho(ContextoModulo& ctx, uint8_t classe) {
  CopiaCabecalho(ctx, ctx.resposta);
  ctx.resposta[kPosClasse] = classe;
  wire::GravaU16(ctx.resposta, kPosTamDados, 0);
  return ctx.resposta.size();
}

void EnviaResposta(ContextoModulo& ctx) {
  EnviaMsgPdv(ctx.link, ctx.resposta);
  ctx.resposta.clear();  // zero-filled by the send; capacity kept
}

void RespondePdv(ContextoModulo& ctx, uint8_t classe, std::string_view texto,
                 std::string_view codigo) {
  MontaRespostaPdv(ctx, classe, texto, codigo);
  EnviaResposta(ctx);
}

// Unlike the other Monta functions this one also sends, so the caller has nothing left to send.
void MontaRespostaNaoExisteConf(ContextoModulo& ctx) {
  RespondePdv(ctx, kClasseRecusa, kTextoNaoExisteConf, "S5");
}

// The views point to string literals and stay valid after the return. Codes repeat (10 and 34 both
// give "S4"), so a code does not identify its number.
TextoErroPdv TraduzCodigoErro(int numero) {
  switch (numero) {
    case 2: return {"Trn. Indefinida", "S2"};
    case 3: return {"Campo Indefinido", "V1"};
    case 5: return {"Dados Inconsist.", "S7"};
    case 6: return {"Tamanho Invalido", "S6"};
    case 9: return {"DOC nao existe", "S3"};
    case 10: return {"Dados Invalidos", "S4"};
    case 11: return {"Senha  Invalida", "S8"};
    case 12: return {"Estabel. Indefin", "V2"};
    case 13: return {"CPF/CGC invalido", "V3"};
    case 14: return {"Aprovado        ", "00"};
    case 16: return {"Cartao vencido  ", "V6"};
    case 17: return {"Excede parcela  ", "V8"};
    case 30: return {"Excede taxa     ", "V8"};
    case 31: return {"Trn ja' efetuada", "V9"};
    case 32: return {"Trans. invalida ", "S2"};
    case 33: return {"Cartao invalido ", "FF"};
    case 34: return {"Valor invalido ", "S4"};
    default: return {"ERRO", "FF"};
  }
}
