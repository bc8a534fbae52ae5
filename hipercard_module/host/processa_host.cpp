/*
 * Turns one host payload into changes to a log record, a reply to the terminal or a message back
 * to the host. TrataMsgHost identifies the type, finds the pending entry and record for everything
 * but an inquiry, then lets TrataCampo copy the listed fields into one TrabalhoMsgHost. The
 * handler for the type reads those working values, so it must run after the last field. The 0210
 * and 0410 handlers build in ctx.resposta, rewrite the record and then send. The cancellation
 * block and the bearer's name travel through the context, reloaded from the pending entry for each
 * answer.
 */
#include "hipercard_module/host/processa_host.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "basico/audit.h"
#include "basico/console.h"
#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/host/dados_pedido_host.h"
#include "hipercard_module/host/mensagens_host.h"
#include "hipercard_module/host/recibos_empresa.h"
#include "hipercard_module/iso8583/codec_iso.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/receipts/comprovantes.h"
#include "hipercard_module/terminal/desfechos.h"
#include "hipercard_module/terminal/fluxo.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "txlog/leitor_log.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

constexpr size_t kTamNsu = 6;
constexpr size_t kTamEstab = 15;
constexpr size_t kTamDisplayM = 16;
constexpr size_t kMaxCampo62M = 48;   // an 'M' field 62 is used only below 49 characters
constexpr size_t kMaxCampo125 = 9;
constexpr size_t kTamMonitor = 255;
constexpr char kNomeRede[] = "HIPERCARD       ";

struct RespostaHost {
  std::string_view codigo;
  std::string_view texto;
};

constexpr RespostaHost kTabRespostasHost[] = {
    {"00", "Aprovado        "}, {"03", "Estab. Inval. 03"}, {"06", "Refaca Trans. 06"},
    {"12", "Trans.Inval.  12"}, {"13", "Valor Inval.  13"}, {"14", "Cartao Inval. 14"},
    {"15", "Probl.cartao  15"}, {"19", "Refaca Trans. 19"}, {"25", "Trans.Inval.  25"},
    {"38", "Probl.cartao  38"}, {"41", "Probl.cartao  41"}, {"43", "Probl.cartao  43"},
    {"51", "Excede Limite 51"}, {"52", "Probl.cartao  52"}, {"54", "Cart.Vencido  54"},
    {"55", "Senha Inval.  55"}, {"56", "Probl.cartao  56"}, {"57", "Trans.N Perm. 57"},
    {"60", "Ligue cartao  60"}, {"61", "Refaca Trans. 61"}, {"65", "Refaca Trans. 65"},
    {"76", "Probl.cartao  76"}, {"77", "Ligue Central   "}, {"79", "Solicite autoriz"},
    {"81", "Ligue Atend -581"}, {"88", "Ligue Atend -588"}, {"89", "Ligue Atend -589"},
    {"90", "Ligue Atend -590"}, {"91", "Banco Fora    91"}, {"92", "Ligue Atend -592"},
    {"93", "Ligue Atend -593"}, {"94", "Ligue Atend -594"}, {"95", "Ligue Atend -595"},
    {"96", "Ligue Atend -596"}, {"97", "Ligue Atend -597"}, {"98", "Ligue Atend -598"},
    {"99", "Ligue Atend -599"},
};

// `TabMsgHost`: the message types handled, in search order, with the fields that have a
// handler (the other fields are parsed and passed over).
enum class Mti : uint8_t { k0810, k0210, k0410, k0430, k0600 };
// The order of `campos` is the order in which the handlers run, and later ones rely on it: field
// 62 must follow 39 and 42 because its 'M' text replaces what they stored.
struct EntradaMsgHost {
  std::string_view mti;
  Mti tipo;
  std::span<const int> campos;  // in field order
};
constexpr int kCampos0810[] = {12, 13, 39, 70, 127};
constexpr int kCampos0210[] = {12, 13, 15, 38, 39, 41, 42, 62, 127};
constexpr int kCampos0410[] = {12, 13, 39, 42, 62, 90, 127};
constexpr int kCampos0600[] = {41, 125};
constexpr EntradaMsgHost kTabMsgHost[] = {
    {"0810", Mti::k0810, kCampos0810},
    {"0210", Mti::k0210, kCampos0210},
    {"0410", Mti::k0410, kCampos0410},
    {"0430", Mti::k0430, {}},
    {"0600", Mti::k0600, kCampos0600},
};

// A view over the same bytes, with no copy: it is valid only while the bytes behind `b` are.
std::string_view ComoTexto(std::span<const uint8_t> b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

// `texto` right-aligned in `largura` characters filled with `enchimento`; a longer text
// keeps its last `largura` characters.
std::string AlinhaDireita(std::string_view texto, size_t largura, char enchimento) {
  // Cutting keeps the low-order digits: "000123456" in 6 characters gives "123456", while "42"
  // filled with '0' gives "000042".
  if (texto.size() >= largura) return std::string(texto.substr(texto.size() - largura));
  return std::string(largura - texto.size(), enchimento) + std::string(texto);
}

// `texto` in exactly `largura` characters: cut, or filled on the right.
std::string Ajusta(std::string_view texto, size_t largura, char enchimento) {
  std::string s(texto.substr(0, std::min(texto.size(), largura)));
  s.resize(largura, enchimento);
  return s;
}

// The raw 8 bytes of the record's terminal code (the frame identifier of a 0202 or 0610).
std::string TerminalRegistro(const RegistroLog& r) {
  return std::string(ComoTexto(r.Campo(kCampoTerminal).first(kTamCodigoTerminal)));
}

// The function codes are compared as bytes: '6', '7' and ':' are 54, 55 and 58, the codes of the
// cancellations. Any other code is treated as a sale.
bool Cancelamento(const RegistroLog& r) {
  const uint8_t c = r.Byte(kCampoCodigoFuncao);
  return c == '6' || c == '7' || c == ':';
}

bool DoisDigitos(std::string_view s) {
  return s.size() == 2 && s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9';
}

// Rewrites the record under its own NSU in the file of day `mmdd`, which must be the day it was
// read from. A failure leaves only the audit text, so the callers carry on with their reply.
void RegravaRegistroLido(ContextoModulo& ctx, std::string_view empresa, const RegistroLog& r,
             std::string_view mmdd, const char* textoErro) {
  if (RegravaRegistroLog(ctx.log, empresa, r, r.Texto(kCampoNsu), mmdd) != 0)
    GravaAuditTexto(0, textoErro);
}

// Step 2: an MTI not in the table.
void MtiIndefinido(std::string_view texto) {
  MostraErroConsistencia("COD.RESPOSTA INDEFINIDO", static_cast<uint16_t>(kTamMtiIso),
                         texto.data());
  // The last character of the payload is dropped before control characters are removed; the test
  // for an empty text keeps the subtraction from wrapping round.
  std::string copia(texto.substr(0, texto.empty() ? 0 : texto.size() - 1));
  copia.resize(RemoveControles(copia.data(), copia.size()));
  // The cut comes after the removal, so that control characters do not use up any of the 255
  // places.
  if (copia.size() > kTamMonitor) copia.resize(kTamMonitor);
  EnviaMsgMonitor(copia.c_str());
}

// Message version of the company's last request (0x200 without an entry).
uint16_t VersaoEstabelecimento(const ContextoModulo& ctx, int indice) {
  const EmpresaAberta* e = ctx.empresas.Entrada(indice);
  return e != nullptr ? e->versao : kVersao0200;
}

void CampoIndefinido(int campo) {
  // The console routine takes raw bytes, so the field number goes as a single byte: field 125 is
  // shown from the byte 0x7D.
  const uint8_t numero = static_cast<uint8_t>(campo);
  MostraErroConsistencia("CAMPO INDEFINIDO", 1, &numero);
}

}  // namespace

// The code must match exactly, both characters. The view returned points into the constant table
// and stays valid after the call.
std::string_view TextoRespostaHost(std::string_view codigo) {
  for (const RespostaHost& r : kTabRespostasHost)
    if (r.codigo == codigo) return r.texto;
  return {};
}

// ---- The reply ---------------------------------------------------------------------------

void MontaItensComplementares(ContextoModulo& ctx, const TrabalhoMsgHost& t,
                              TipoRespostaHost tipo, ItensComplementaresHost& itens) {
  // The record's own company: the current one may have been switched by a message built
  // for another company since this transaction was sent.
  const ConfiguracaoRecibo conf =
      ConfiguracaoReciboEmpresa(ctx, t.lido.Texto(kCampoEmpresa));
  const DadosRecibo d{&t.lido, t.estabelecimento, ctx.nomePortador,
                      TextoBlocoCancelamento(ctx.blocoCancelamento, kBlocoCancTaxa),
                      TextoBlocoCancelamento(ctx.blocoCancelamento, kBlocoCancCodigoProcessamento)};
  // `t` is only read here. `d` keeps a pointer to its record, which therefore has to outlive this
  // call, and the items are then moved out without copying.
  ItensRecibo r = MontaItensRecibo(
      d, conf, tipo == TipoRespostaHost::k0210 ? TipoRecibo::kVenda0210 : TipoRecibo::kCancelamento0410,
      t.campo62, t.mmdd);
  itens = {std::move(r.impressao), std::move(r.servicoU), std::move(r.servicoZ)};
}

// Fixed layout, each part padded or cut to its width: response 0-1, date 2-5, time 6-11, host NSU
// 12-20, establishment 21-35, authorization 36-41, cancelled document 42-50, its date 51-54 and
// time 55-60, network name 61-76, NSU 77-82, module number 83-84. Changing one width moves
// everything after it.
std::array<uint8_t, kTamBlocoResultadoHost> MontaBlocoResultadoHost(const RegistroLog& r,
                                                                    const TrabalhoMsgHost& t) {
  std::string h;
  h.reserve(kTamBlocoResultadoHost);
  // A missing field 39 and a received code stay distinguishable: the first gives two blanks. "N4"
  // is passed on as "AA", and other codes go as received, fitted to two characters.
  if (!t.temResposta)
    h += "  ";
  else
    h += t.resposta == "N4" ? std::string("AA") : Ajusta(t.resposta, 2, ' ');
  h += t.dataHost.empty() ? std::string(4, '0') : Ajusta(t.dataHost, 4, '0');
  h += t.horaHost.empty() ? std::string(6, '0') : Ajusta(t.horaHost, 6, '0');
  h += AlinhaDireita(r.Texto(kCampoNsuHost), 9, '0');
  h += Ajusta(t.estabelecimento, kTamEstab, ' ');
  h += AlinhaDireita(r.Texto(kCampoCodigoAutorizacao), 6, '0');
  // The document comes from the record but the date and time come from field 90, so an 0410
  // without that field still names the document, followed by ten zeros.
  if (Cancelamento(r)) {
    h += AlinhaDireita(r.Texto(kCampoDocumentoCancelado), 9, '0');
    h += t.temCampo90 ? Ajusta(t.mmddCancelada, 4, '0') : std::string(4, '0');
    h += t.temCampo90 ? Ajusta(t.horaCancelada, 6, '0') : std::string(6, '0');
  } else {
    // 9 + 4 + 6 zeros stand in for the document, date and time, keeping the network name at offset
    // 61 for sales too.
    h += std::string(19, '0');
  }
  h += kNomeRede;
  h += Ajusta(r.Texto(kCampoNsu), kTamNsu, '0');
  char modulo[8];
  // The remainder keeps the number to two digits, so the block ends at exactly 85 bytes.
  std::snprintf(modulo, sizeof modulo, "%02i", static_cast<int>(kNumeroModulo % 100));
  h += modulo;
  std::array<uint8_t, kTamBlocoResultadoHost> bloco{};
  std::copy_n(h.begin(), std::min(h.size(), bloco.size()), bloco.begin());
  return bloco;
}

size_t MontaRespostaHost(ContextoModulo& ctx, const TrabalhoMsgHost& t, uint8_t classe,
                         uint16_t versao, const ItensComplementaresHost& itens) {
  const RegistroLog& r = t.lido;
  std::vector<uint8_t>& m = ctx.resposta;
  // Replaces whatever an earlier reply left in the buffer with a zeroed header; header bytes not
  // set below therefore go out as zero.
  m.assign(kTamCabecalhoPdv, 0);
  wire::GravaU16(m, kPosVersao, versao);
  m[kPosClasse] = classe;
  m[kPosCodigoFuncao] = r.Byte(kCampoCodigoFuncao);
  std::copy_n(r.Campo(kCampoTerminal).begin(), kTamCodigoTerminal, m.begin() + kPosTerminal);
  std::copy_n(r.Campo(kCampoSufixoTerminal).begin(), 3, m.begin() + kPosReservado);
  m[kPosReservado + 3] = r.Byte(kCampoSequenciaPdv);
  wire::GravaI16(m, kPosCampoCartao, -1);
  std::copy_n(r.Campo(kCampoEmpresa).begin(), kTamCodigoEmpresa, m.begin() + kPosEmpresa);

  const auto bloco = MontaBlocoResultadoHost(r, t);
  std::vector<uint8_t> dados;
  if (!t.textoDisplay.empty())
    AcrescentaServico(dados, kServicoTexto,
                      std::span(reinterpret_cast<const uint8_t*>(t.textoDisplay.data()),
                                std::min<size_t>(t.textoDisplay.size(), kMaxNServicoCurto - 1)));
  // Room left for the receipt items once everything else is in.
  const size_t fixos = kTamCabecalhoPdv + dados.size() + itens.servicoU.size() +
                       (kTamBlocoResultadoHost + 2) + itens.servicoZ.size();
  // The `+ 2` counts the length byte and letter of 'H'. With a 16-character display text and no
  // 'U' or 'Z', 30 + 18 + 87 = 135 bytes are fixed and 1365 remain for receipt items. The test
  // avoids an unsigned wrap when the fixed items already fill the buffer.
  size_t livre = fixos < kTamMaxRespostaHost ? kTamMaxRespostaHost - fixos : 0;
  LeitorServicos leitor(itens.impressao);
  ServicoResposta item;
  // Stops at the first item that does not fit, even if a shorter one follows, so the receipt loses
  // its tail and never a line from the middle. Items are copied whole, which keeps their length
  // bytes true.
  while (leitor.Proximo(item) == 1 && item.tamanho <= livre) {
    const auto inicio = itens.impressao.begin() + static_cast<std::ptrdiff_t>(item.posicao);
    dados.insert(dados.end(), inicio, inicio + static_cast<std::ptrdiff_t>(item.tamanho));
    livre -= item.tamanho;
  }
  dados.insert(dados.end(), itens.servicoU.begin(), itens.servicoU.end());
  AcrescentaServico(dados, kServicoResultado, bloco);
  dados.insert(dados.end(), itens.servicoZ.begin(), itens.servicoZ.end());
  // Only a 'U' or 'Z' of the wrong size could pass the buffer: the reply is cut there
  // rather than sent past it.
  if (kTamCabecalhoPdv + dados.size() > kTamMaxRespostaHost)
    dados.resize(kTamMaxRespostaHost - kTamCabecalhoPdv);
  // Written only after the possible cut above, so the header states the bytes really appended. The
  // length covers the items, not the 30-byte header.
  wire::GravaU16(m, kPosTamDados, static_cast<uint16_t>(dados.size()));
  m.insert(m.end(), dados.begin(), dados.end());
  return m.size();
}

// ---- The processor -----------------------------------------------------------------------

namespace {

// Declared ahead because TrataCampo calls it for field 125, while its body stands with the inquiry
// handler that uses its result.
void LocalizaTrnConsultada(ContextoModulo& ctx, TrabalhoMsgHost& t,
                           const MensagemRecebidaIso& msg);


// Applies one field that is present to the working values, to the record in memory, or to both.
// Nothing is written to the log here; the type's handler decides whether the changed record is
// rewritten.
void TrataCampo(ContextoModulo& ctx, TrabalhoMsgHost& t, const MensagemRecebidaIso& msg,
                int campo) {
  RegistroLog& r = t.lido;
  const std::string_view v = msg.Campo(campo);
  switch (campo) {
    case 12:
      t.horaHost = std::string(v);
      r.DefineTexto(kCampoHoraTransacao, v);
      break;
    case 13:
      t.dataHost = std::string(v);
      r.DefineTexto(kCampoDataTransacao, v);
      break;
    case 15:
      r.DefineTexto(kCampoDataLancamento, v);
      break;
    case 38:
      r.DefineTexto(kCampoCodigoAutorizacao, v);
      break;
    // The display text is the table's, or the code itself when it has none: "51" shows "Excede
    // Limite 51", while "N4" is shown as such until the 0210 handler replaces it.
    case 39: {  // TraduzRespostaHost
      t.temResposta = true;
      t.resposta = std::string(v);
      r.DefineTexto(kCampoCodigoResposta, v);
      const std::string_view texto = TextoRespostaHost(v);
      t.textoDisplay = std::string(texto.empty() ? v : texto);
      break;
    }
    case 41:
      t.terminal = Ajusta(v, kTamCodigoTerminal, ' ');
      break;
    case 42:
      t.estabelecimento = Ajusta(v, kTamEstab, ' ');
      break;
    case 62:  // TrataCampo62: an 'F' text is the host receipt, built with the others
      t.campo62 = std::string(v);
      // Layout of the 'M' text: the letter, 15 characters of establishment, then 16 of display. It
      // overrides field 42 and the text chosen by field 39. A field of 20 characters has 4 left
      // for the display, which is completed with 12 blanks.
      if (!v.empty() && v[0] == 'M' && v.size() <= kMaxCampo62M) {
        // A short field gives blanks where its characters are missing.
        t.estabelecimento = Ajusta(v.substr(1), kTamEstab, ' ');
        t.textoDisplay =
            Ajusta(v.size() > 1 + kTamEstab ? v.substr(1 + kTamEstab) : std::string_view(),
                   kTamDisplayM, ' ');
      }
      break;
    case 70:  // TipoMsgRede
      // Any value but "001" and "002" gives kNenhum, for which the 0810 handler does nothing: the
      // record is not closed and held requests are not touched.
      t.tipoSignOn = v == "001"   ? TipoSignOn::kSignOn
                      : v == "002" ? TipoSignOn::kSegundo
                                   : TipoSignOn::kNenhum;
      break;
    case 90:  // TrataCampo90
      t.temCampo90 = true;
      // The start is limited to the field's size because substr throws when it begins past the
      // end. A short field thus gives an empty or partial text, which the 'H' block completes with
      // zeros.
      t.mmddCancelada = std::string(v.substr(std::min<size_t>(v.size(), 10), 4));
      t.horaCancelada = std::string(v.substr(std::min<size_t>(v.size(), 14), 6));
      t.documentoCancelado = AlinhaDireita(r.Texto(kCampoDocumentoCancelado), 9, '0');
      break;
    case 125:
      LocalizaTrnConsultada(ctx, t, msg);
      break;
    case 127:
      r.DefineTexto(kCampoNsuHost, v);
      break;
    default:
      break;
  }
}

// Ends a sign-on: closes its record, then releases or refuses the requests held for the company.
// The record must still be in the sent state, so an answer to one already closed changes nothing.
void TrataResposta0810(ContextoModulo& ctx, TrabalhoMsgHost& t) {
  RegistroLog& r = t.lido;
  if (r.Estado() != kEstadoEnviadoHost) return;
  t.terminal = r.Texto(kCampoTerminal);
  int indice = -1;
  const int estado = ctx.empresas.ProcuraEstabelecimento(t.empresa, indice);

  if (t.tipoSignOn == TipoSignOn::kSignOn && estado == kEstabSignOnEnviado) {
    // The sign-on record is closed and rewritten whatever the response code, before any held
    // request is run or refused.
    r.DefineByte(kCampoEstado, kEstadoFinalizado);
    RegravaRegistroLido(ctx, t.empresa, r, t.mmdd, kTextoErroGravaLog5);
    const EmpresaAberta* e = ctx.empresas.Entrada(indice);
    // Taken as a separate string so that the calls below do not depend on the table entry while
    // they work through the held requests.
    const std::string empresa = e->empresa;
    if (t.temResposta && t.resposta == "00") {
      ReprocessaPedidosRetidos(ctx, empresa, TrataTransacao);
      return;
    }
    if (t.temResposta && (t.resposta == "03" || t.resposta == "99")) {
      ctx.empresas.DefineTextoBloqueio(indice, t.textoDisplay);
      RespondePedidosRetidos(ctx, empresa);
      // The walk above changes no entry's place: `indice` still names the company.
      const EmpresaAberta* bloqueada = ctx.empresas.Entrada(indice);
      // The company stays unblocked in a multi-company setup, or when its parameters set
      // liberaBloqueioCodigo03. A company without loaded parameters counts as not released and is
      // blocked.
      const bool libera = bloqueada != nullptr && bloqueada->parametros &&
                          bloqueada->parametros->liberaBloqueioCodigo03 != 0;
      if (!ctx.multiEmpresa && !libera) ctx.empresas.DefineEstado(indice, kEstabBloqueado);
      return;
    }
    // Other codes, and an answer without field 39, refuse the held requests without blocking the
    // company.
    RespondePedidosRetidos(ctx, empresa);
    return;
  }
  // A kind the module never sends; its record is closed like the others.
  if (t.tipoSignOn == TipoSignOn::kSegundo && estado == 4) {
    r.DefineByte(kCampoEstado, kEstadoFinalizado);
    RegravaRegistroLido(ctx, t.empresa, r, t.mmdd, kTextoErroGravaLog6);
  }
}

// Answers a sale in two independent steps: the 0202 for a decline, sent in any state of the
// record, and the reply to the terminal, built only while the record is still in the sent state.
// An 0210 without field 39 counts as a decline in both.
void TrataResposta0210(ContextoModulo& ctx, TrabalhoMsgHost& t) {
  RegistroLog& r = t.lido;
  int indice = -1;
  if (ctx.empresas.ProcuraEstabelecimento(t.empresa, indice) == kEstabNaoCarregado) return;

  // A declined sale is confirmed to the host whatever became of it here.
  if (!t.Aprovado()) {
    MensagemHost m;
    // The confirmation is built from the current company's data, so the record's company has to be
    // made current first; if that fails, no 0202 is built.
    if (ctx.empresas.TornaCorrenteIndice(ctx.empresaCorrente, indice) &&
        MontaMsgConfirmacao(ctx, r, m) == kMontaMsgOk)
      // A frame that cannot be written is owed (or, failing that, named to the operator);
      // the decline is final here whatever becomes of it.
      (void)EnviaAvisoHost(ctx, kQuadroSemResposta, TerminalRegistro(r), m, "0202", r, t.empresa,
                           t.mmdd, 0, 0);
  }

  // An answer after the time-out (or any other end) is not passed on.
  if (r.Estado() != kEstadoEnviadoHost) return;

  ItensComplementaresHost itens;
  MontaItensComplementares(ctx, t, TipoRespostaHost::k0210, itens);

  // The class is the response code as a number: "51" gives 5 * 10 + 1 = 51 and "00" gives 0.
  // Without field 39, or with a code that is not two digits, it stays kClasseRecusa. For "N4" only
  // the display text changes; `t.resposta` is kept, and the 'H' block turns it into "AA".
  uint8_t classe = kClasseRecusa;
  if (t.temResposta && t.resposta == "N4")
    t.textoDisplay = kTextoAutorizIndisp;
  else if (t.temResposta && DoisDigitos(t.resposta))
    classe = static_cast<uint8_t>((t.resposta[0] - '0') * 10 + (t.resposta[1] - '0'));

  MontaRespostaHost(ctx, t, classe, VersaoEstabelecimento(ctx, indice), itens);
  // An approved sale is not finished yet: it goes to kEstadoAprovado, which an inquiry reports as
  // pending, while a decline is final. The state is rewritten before the reply leaves, so the log
  // is updated before the terminal can react.
  r.DefineByte(kCampoEstado, t.Aprovado() ? kEstadoAprovado : kEstadoFinalizado);
  RegravaRegistroLido(ctx, t.empresa, r, t.mmdd, kTextoErroGravaLog7);
  EnviaResposta(ctx);
}

void TrataResposta0410(ContextoModulo& ctx, TrabalhoMsgHost& t) {
  RegistroLog& r = t.lido;
  if (r.Estado() != kEstadoEnviadoHost) return;
  t.terminal = r.Texto(kCampoTerminal);

  ItensComplementaresHost itens;
  MontaItensComplementares(ctx, t, TipoRespostaHost::k0410, itens);

  int indice = -1;
  // A company no longer in the table does not stop the reply, unlike in the 0210 handler: the
  // default version is used.
  const uint16_t versao =
      ctx.empresas.ProcuraEstabelecimento(t.empresa, indice) == kEstabNaoCarregado
          ? kVersao0200
          : VersaoEstabelecimento(ctx, indice);
  // Only approved or refused reaches the class here; the host's own code is carried in the 'H'
  // block.
  MontaRespostaHost(ctx, t, t.Aprovado() ? 0 : kClasseRecusa, versao, itens);
  // This is the cancellation's own record, finished whether the host approved or not. The sale it
  // cancels is a different record, updated below.
  r.DefineByte(kCampoEstado, kEstadoFinalizado);
  RegravaRegistroLido(ctx, t.empresa, r, t.mmdd, kTextoErroGravaLog8);
  EnviaResposta(ctx);

  if (!t.Aprovado()) return;
  // The sale whose cancellation the host approved.
  const std::string nsu = TextoBlocoCancelamento(ctx.blocoCancelamento, kBlocoCancNsu);
  const std::string mmdd = TextoBlocoCancelamento(ctx.blocoCancelamento, kBlocoCancMmdd);
  // The sale is found by the NSU and day kept in the pending entry's block, not by anything in the
  // host's message. With an empty NSU no sale is marked.
  if (nsu.empty()) return;
  RegistroLog venda;
  if (LeRegistroLog(ctx.log, t.empresa, venda, nsu, mmdd) != 0) return;
  // Done after the terminal has its reply, so a failure to read or rewrite the sale does not hold
  // back the answer to the cancellation.
  venda.DefineByte(kCampoEstado, kEstadoVendaCancelada);
  if (RegravaRegistroLog(ctx.log, t.empresa, venda, nsu, mmdd) != 0)
    GravaAuditTexto(0, kTextoErroRegravaCancel);
}

void LocalizaTrnConsultada(ContextoModulo& ctx, TrabalhoMsgHost& t,
                           const MensagemRecebidaIso& msg) {
  // Field 125 is reduced to a 6-digit NSU: at most 9 characters are taken, leading zeros are
  // dropped, and the first 6 of the rest are right-aligned. "000012345" becomes "12345" and then
  // "012345"; a field of zeros becomes "000000".
  std::string_view v = msg.Campo(125).substr(0, kMaxCampo125);
  while (!v.empty() && v.front() == '0') v.remove_prefix(1);
  const std::string nsu = AlinhaDireita(v.substr(0, kTamNsu), kTamNsu, '0');
  const std::string_view estab = msg.Campo(42);
  RegistroLog& r = t.lido;
  // Fields 42 and 13 are read straight from the message, as the 0600 table does not list them. The
  // establishment in the record is compared again, so a record of another one counts as not found.
  const bool lido = !estab.empty() &&
                    LeRegistroLogEstab(ctx.log, estab, r, nsu, msg.Campo(13)) == 0 &&
                    ComoTexto(r.Campo(kCampoEstabelecimento).first(kTamEstab)) ==
                        Ajusta(estab, kTamEstab, ' ');
  // "77" is set only in the record in memory, as the mark for "not found" that TrataMsg0600 tests
  // first. The log is not rewritten for an inquiry.
  if (!lido) r.DefineTexto(kCampoCodigoResposta, "77");
}

// Chooses the answer code from the record's state, and from its logged code only when no state
// rule applies. A finished sale logged with "00" is answered "00", and one still waiting for the
// host "09".
void TrataMsg0600(ContextoModulo& ctx, TrabalhoMsgHost& t, const MensagemRecebidaIso& msg) {
  RegistroLog& r = t.lido;
  // An inquiry without field 125 names no transaction.
  if (!msg.Presente(125)) r.DefineTexto(kCampoCodigoResposta, "77");

  // CalculaRespostaConsulta
  const std::string codigo = r.Texto(kCampoCodigoResposta);
  const uint8_t estado = r.Estado();
  // Tested before the state because after a failed search the state in `r` does not describe the
  // inquired transaction.
  if (codigo == "77") {
    t.respostaConsulta = "77";
  } else if (estado == kEstadoTimeoutHost || estado == kEstadoDesfeito ||
             estado == kEstadoCanceladoAdm) {
    t.respostaConsulta = "78";
  } else if (estado == kEstadoAprovado) {
    t.respostaConsulta = "77";
    EnviaMsgMonitor(kTextoTrnPendente);
  } else if (estado == kEstadoEnviadoHost) {
    t.respostaConsulta = "09";
    EnviaMsgMonitor(kTextoTrnPendente);
  } else if (estado == kEstadoEfetuadoAdm) {
    t.respostaConsulta = "90";
  } else {
    t.respostaConsulta = codigo;
  }

  // While the establishment table is not ready, "77" may not be a reliable answer, so nothing is
  // sent. This also holds back the "77" chosen for an approved sale.
  if (t.respostaConsulta == "77" && ctx.tabEstabPronta == 0) return;
  MensagemHost m;
  if (MontaMsgRespostaConsulta(ctx, msg, r, t.respostaConsulta, m) == kMontaMsgOk)
    // An answer that could not be written is reported by the link; the host asks again.
    (void)ctx.linkHost->EnviaHost(kQuadroSemResposta, TerminalRegistro(r), m.bytes);
}

}  // namespace

void TrataMsgHost(ContextoModulo& ctx, std::span<const uint8_t> payload) {
  // 1: nothing of the previous message carries over.
  TrabalhoMsgHost t;
  // These two live in the context and outlast the call, so they are cleared by hand. An inquiry,
  // which has no pending entry, would otherwise see the previous transaction's values.
  ctx.nomePortador.clear();
  ctx.blocoCancelamento.fill(0);

  // 2-3
  const std::string_view texto = ComoTexto(payload);
  // Its fields are read as views of the payload, so `payload` must stay unchanged until the
  // handlers return.
  MensagemRecebidaIso msg;
  if (LeCabecalhoIso(texto, msg) != FalhaIso::kNenhuma) {
    // Field number 0 stands for a failure in the message header, before any data element was
    // reached.
    CampoIndefinido(0);
    return;
  }
  const EntradaMsgHost* tipo = nullptr;
  for (const EntradaMsgHost& e : kTabMsgHost) {
    if (e.mti == msg.Mti()) {
      tipo = &e;
      break;
    }
  }
  if (tipo == nullptr) {
    MtiIndefinido(texto);
    return;
  }
  // The fields are split only once the type is known, so an unknown type is reported as such even
  // when its fields could not be parsed.
  if (SeparaCamposIso(msg) != FalhaIso::kNenhuma) {
    CampoIndefinido(msg.CampoFalho());
    return;
  }
  t.mti = std::string(msg.Mti());

  // 4: the transaction answered, its record read back.
  if (tipo->tipo != Mti::k0600) {
    const std::string_view nsu = msg.Campo(11);
    const std::string_view estab = msg.Campo(42);
    // Both search keys must have their full width; an answer without NSU or establishment cannot
    // be matched and is dropped.
    if (nsu.size() != kTamNsu || estab.size() != kTamEstab) return;
    size_t indice = 0;
    if (ctx.pendentes.ProcuraPendente(kProcuraNsuEstabelecimento, nsu, estab, indice) != 1)
      return;
    // A reference into the pending table: all that is needed from it is copied out before
    // RemovePendente below.
    const RegistroPendente& entrada = ctx.pendentes.Entrada(indice);
    ctx.nomePortador = entrada.nomePortador.substr(0, kMaxNomePortador);
    ctx.blocoCancelamento = entrada.blocoCancelamento;
    t.mmdd = entrada.mmdd;
    t.empresa = entrada.empresa;
    if (!CodigoEmpresaValido(t.empresa)) return;
    if (LeRegistroLog(ctx.log, t.empresa, t.lido, nsu, t.mmdd) != 0) return;
    const RegistroLog& r = t.lido;
    if (r.Rede() != kNumeroModulo) return;
    if (ComoTexto(r.Campo(kCampoEstabelecimento).first(kTamEstab)) != estab) return;
    // Removed only after the record has been read and checked, so a message that fails a check
    // leaves the entry for the right answer. Once it is gone, a repeated answer finds no entry and
    // stops at the search.
    ctx.pendentes.RemovePendente(indice);
  }

  // 5: the field handlers, in field order (the table lists them in that order). An 0810
  // without field 70 answers the only kind of 0800 the module sends, a sign-on.
  if (tipo->tipo == Mti::k0810) t.tipoSignOn = TipoSignOn::kSignOn;
  for (int campo : tipo->campos)
    if (msg.Presente(campo)) TrataCampo(ctx, t, msg, campo);

  // 6
  switch (tipo->tipo) {
    case Mti::k0810: TrataResposta0810(ctx, t); break;
    case Mti::k0210: TrataResposta0210(ctx, t); break;
    case Mti::k0410: TrataResposta0410(ctx, t); break;
    // An 0430 needs nothing more: its effect is the removal of the pending entry in step 4.
    case Mti::k0430: break;
    case Mti::k0600: TrataMsg0600(ctx, t, msg); break;
  }
}
