/*
 * Turns what a module wrote to its reply queue into a frame for a terminal, a table load or a
 * reply file. TrataMensagemModulo checks sizes and sorts the messages; a current-format reply
 * normally must match the request its session waits for before TrataRespostaModulo adds items and
 * sends it, while 0x400 replies get no items. Requests coming in from re-entry modules are passed
 * to the ordinary intake. Session work runs under the request mutex, and the company mutex is
 * taken for table loads and the second-copy lookup. Item builders edit the reply in place, so
 * their order matters.
 */
#include "terminal_manager/links/respostas_modulo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "basico/ini.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/links/arquivos_adm.h"
#include "terminal_manager/links/envio_modulo.h"
#include "terminal_manager/adm/dados_adm.h"
#include "terminal_manager/cards/cartao_repetido.h"
#include "terminal_manager/companies/estabelecimento.h"
#include "terminal_manager/emv/tabelas_emv.h"
#include "terminal_manager/intake/itens_resposta.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/config/versao.h"
#include "wire/cabecalho_antigo.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {

constexpr size_t kTamPalavraQueue = 2;
constexpr int kModuloSemResumo = 55;  // its replies never get the 'Z' item

int ResultadoInclusao(int r) { return r < 0 ? r : kMsgOk; }

// Printable form of an 8-byte code from a module, for trace records.
std::string TextoCodigo(std::span<const uint8_t> codigo) {
  std::string s;
  for (uint8_t c : codigo) s.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
  return s;
}

bool IgualSemCaixa(std::span<const uint8_t> campo, std::string_view texto) {
  return campo.size() == texto.size() &&
         strncasecmp(reinterpret_cast<const char*>(campo.data()), texto.data(), texto.size()) == 0;
}

bool ContemSemCaixa(std::span<const uint8_t> campo, std::string_view texto) {
  if (texto.size() > campo.size()) return false;
  for (size_t i = 0; i + texto.size() <= campo.size(); ++i)
    if (strncasecmp(reinterpret_cast<const char*>(campo.data() + i), texto.data(),
                    texto.size()) == 0)
      return true;
  return false;
}

// The reply answers the request the session is waiting for (respostas_modulo.h).
bool RespondeAguardado(const SessaoPdv& sessao, const CabecalhoPdv& cab, int modulo) {
  // The connection is compared with the session's present one, so a request noted before the
  // terminal reconnected can no longer be answered.
  const PedidoAguardandoModulo& a = sessao.aguardando;
  if (!a.ativo || a.modulo != modulo || a.conexao != sessao.conexao) return false;
  if (cab.codigoFuncao() != a.codigoFuncao) return false;
  const auto r = cab.reservado();
  return std::equal(a.identificacao.begin(), a.identificacao.end(), r.begin());
}

}  // namespace

void RegistraDescarteModulo(ContextoModulos& ctx, const char* rotina, std::string_view motivo) {
  const std::string_view campos[] = {rotina, motivo};
  ctx.GravaAuditCampos('G', campos);
  if (ctx.cfg.Trace) ctx.Console(std::string(rotina) + ": " + std::string(motivo) + "\n");
}

// ---- Messages from the reply queue -------------------------------------------------------

namespace {

void DescartaRespostaAtrasada(ContextoModulos& ctx, std::span<const uint8_t> resposta,
                              const CabecalhoPdv& cab, int modulo) {
  // What the operator needs to find the sale: its reply code and NSU, when it has them.
  std::string codigo = "--", nsu = "------";
  std::span<const uint8_t> dados;
  // A reply whose data cannot be read, or whose result item is short, keeps the dashes, so the
  // record is written in any case.
  if (DadosMensagemPdv(resposta, dados) == kMsgOk) {
    LeitorServicos leitor(dados);
    ServicoResposta item;
    while (leitor.Proximo(item) == 1) {
      if (item.tag != kServicoResultado || item.dados.size() < kTamServicoH) continue;
      codigo = TextoCodigo(item.dados.first(2));
      nsu = TextoCodigo(item.dados.subspan(kPosHNsu, 6));
      break;
    }
  }
  // The first three identification bytes are shown as text and the fourth in hex: '1', '2', '3',
  // 0x0A comes out as 123-0A.
  const auto r = cab.reservado();
  char texto[192];
  std::snprintf(texto, sizeof texto,
                "Resposta fora de hora do modulo %d descartada: %s/%s func %02X seq %s-%02X "
                "cod %s NSU %s",
                modulo, TextoCodigo(cab.empresa()).c_str(), TextoCodigo(cab.terminal()).c_str(),
                cab.codigoFuncao(), TextoCodigo(r.first(3)).c_str(), r[3], codigo.c_str(),
                nsu.c_str());
  RegistraDescarteModulo(ctx, "ConectaZelto", texto);
  ctx.MsgMonitor(texto);
}

}  // namespace

void TrataMensagemModulo(ContextoModulos& ctx, int modulo, std::vector<uint8_t>& fila,
                         int32_t milissegundos) {
  char motivo[128];
  if (fila.size() < kTamPalavraQueue + 2) {
    std::snprintf(motivo, sizeof motivo, "Mensagem curta do modulo %d: %zu bytes", modulo,
                  fila.size());
    RegistraDescarteModulo(ctx, "ConectaZelto", motivo);
    return;
  }
  std::vector<uint8_t> msg(fila.begin() + kTamPalavraQueue, fila.end());
  uint16_t versao = 0;
  LeVersaoPdv(msg, versao);
  const size_t minimo = versao >= kVersao0400 ? kTamCabecalhoPdv0400 : kTamCabecalhoPdv;
  if (msg.size() < minimo) {
    std::snprintf(motivo, sizeof motivo, "Mensagem curta do modulo %d: %zu bytes", modulo,
                  fila.size());
    RegistraDescarteModulo(ctx, "ConectaZelto", motivo);
    return;
  }
  if (versao >= kVersao0400) {
    TrataRespostaModulo0400(ctx, msg, modulo, milissegundos);
    return;
  }
  // The module's header may claim more data than it sent.
  CabecalhoPdv cab;
  CabecalhoPdv::Abre(msg, cab);
  // The claimed length is cut to what arrived: with a 30-byte header, a message of 130 bytes
  // claiming 500 of data is set to 100. The item walks further on rely on this.
  if (cab.tamDados() > msg.size() - kTamCabecalhoPdv)
    cab.defineTamDados(static_cast<uint16_t>(msg.size() - kTamCabecalhoPdv));

  if (cab.codigoFuncao() == kFuncCargaTabelas) {
    {
      // The block frees the request mutex before the company mutex is taken.
      // DuplicaComprovanteRede runs with the request mutex held and then takes the company one, so
      // asking for the request mutex while holding the company mutex could deadlock.
      TravaPedidos t(ctx.recepcao.mtxPedidos());
      if (ctx.cfg.ModoSimulador && ctx.cfg.Trace) ctx.recepcao.audit.MostraDumpHex(msg, 1);
      ctx.recepcao.audit.GravaAudit('1', msg, kSemConexao, 0, modulo, 0);
    }
    std::span<uint8_t> dados;
    cab.Dados(dados);
    const bool operadoras = dados.size() >= 2 && dados[1] == 'r';
    GuardaMutex empresas(ctx.recepcao.mtxEmpresas());
    ctx.CarregaTabelaModulo(msg, modulo, operadoras);
    return;
  }

  const int32_t terminal = NumeroTerminal(cab.terminal());
  if (terminal == 999 || terminal == 998 || terminal == 901) {
    if (ctx.cfg.Trace) ctx.Console("Enviando arquivo adm. RX\n");
    // A reply file that cannot be written is lost with its reply: there is no session.
    (void)GravaArquivoAdmRx(ctx, msg);
    return;
  }

  TravaPedidos t(ctx.recepcao.mtxPedidos());
  // Class and function must both match for the module's own-session message. It answers no
  // request, so the lookup is told about it and the waiting test below is passed over.
  const bool sessaoPropria =
      cab.classe() == kClasseRespostaLocal && cab.codigoFuncao() == kFuncRespostaSessaoPropria;
  const int indice = ctx.recepcao.sessoes.ProcuraSessaoResposta(
      t, cab.empresa(), cab.terminal(), ctx.HaReentrada(), sessaoPropria);
  if (indice < 0) {
    const std::string texto = "Resposta sem sessao do modulo " + std::to_string(modulo) + ": " +
                              TextoCodigo(cab.empresa()) + "/" + TextoCodigo(cab.terminal());
    RegistraDescarteModulo(ctx, "ConectaZelto", texto);
    return;
  }
  SessaoPdv& sessao = ctx.recepcao.sessoes.Entrada(t, indice);
  if (!sessaoPropria) {
    // The wait is tested before it is cleared, so a late reply leaves a newer request still
    // waiting. Once cleared, a second copy of the same reply fails RespondeAguardado and is
    // dropped.
    if (!RespondeAguardado(sessao, cab, modulo)) {
      DescartaRespostaAtrasada(ctx, msg, cab, modulo);
      return;
    }
    sessao.aguardando = PedidoAguardandoModulo{};
  }
  // Without this removal DesligaModulo would later refuse a terminal that already has its reply.
  // Late replies have returned above, so they leave the note for a request still open.
  ctx.espera.Retira(t, modulo, cab.empresa(), cab.terminal());
  TrataRespostaModulo(ctx, t, msg, sessao, modulo, milissegundos);
}

void TrataPedidoReentrada(ContextoModulos& ctx, int modulo, std::vector<uint8_t>& fila) {
  if (fila.size() < kTamPalavraQueue + kTamCabecalhoPdv0400) {
    char motivo[96];
    std::snprintf(motivo, sizeof motivo, "Mensagem curta do modulo %d: %zu bytes", modulo,
                  fila.size());
    RegistraDescarteModulo(ctx, "ConectaZeltoReentrada", motivo);
    return;
  }
  std::vector<uint8_t> msg(fila.begin() + kTamPalavraQueue, fila.end());
  uint16_t versao = 0;
  LeVersaoPdv(msg, versao);
  if (versao < kVersao0400 && msg.size() >= kTamCabecalhoPdv) {
    CabecalhoPdv cab;
    CabecalhoPdv::Abre(msg, cab);
    if (cab.tamDados() > msg.size() - kTamCabecalhoPdv)
      cab.defineTamDados(static_cast<uint16_t>(msg.size() - kTamCabecalhoPdv));
  }
  {
    // The lock covers the audit record and ends with the block; RecebeMensagemPdv is given no
    // TravaPedidos.
    TravaPedidos t(ctx.recepcao.mtxPedidos());
    ctx.recepcao.audit.GravaAudit('5', msg, kSemConexao, 0, modulo, 0);
  }
  OrigemMensagemPdv origem;
  origem.conexao = kSemConexao;
  origem.numeroTerminal = NumeroTerminalResposta(msg);
  origem.moduloReentrada = modulo;
  RecebeMensagemPdv(ctx.recepcao, origem, msg);
}

// ---- Reply handling ----------------------------------------------------------------

void TrataRespostaModulo(ContextoModulos& ctx, const TravaPedidos& t,
                         std::vector<uint8_t>& resposta, SessaoPdv& sessao, int modulo,
                         int32_t milissegundos) {
  if (resposta.size() < kTamCabecalhoPdv) return;
  // Re-entry sessions get the general items but none of the terminal's own, and are audited under
  // another type.
  const bool reentrada = sessao.moduloReentrada > 0;
  // An item that does not fit, or a reply the filter cannot read, goes on as it is.
  (void)IncluiServicoVersao(ctx, resposta);
  (void)RetiraServicosDesabilitados(ctx.recepcao.servicosDesabilitados, resposta);
  if (DuplicaComprovanteRede(ctx, resposta, modulo) < 0) return;  // the reply was lost
  // The filter for disabled items has already run and would miss a 'Z' added now, so the disabled
  // list is asked again here.
  if (!ctx.recepcao.servicosDesabilitados.Desabilitado(kServicoResumo) && modulo != kModuloSemResumo)
    (void)IncluiServicoZ(resposta);  // without room the reply goes without its 'Z'

  const uint8_t classe = resposta[kPosClasse];
  const uint8_t funcao = resposta[kPosCodigoFuncao];
  if (!reentrada && !(classe == kClasseRespostaLocal && funcao == kFuncRespostaSessaoPropria)) {
    // AcrescentaServicoA receives the session with its company code still in place; after it the
    // session carries kEmpresaTodas for what follows, such as the export below.
    if (sessao.flagsResposta & 0x01) {
      AcrescentaServicoA(resposta, sessao);
      wire::GravaCodigo(sessao.empresa, kEmpresaTodas);
    }
    if (sessao.flagsResposta & 0x02)
      IncluiTabelasEmvAbertura(ctx.recepcao, resposta, static_cast<int>(sessao.flagsEmpresa),
                               (sessao.flagsResposta & 0x20) != 0);
    // Q027 "D" (the default) switches the item off.
    if (!ctx.cfg.Q027) (void)IncluiServicoQ027(resposta);  // without room: without the item
    if (!ctx.cfg.NaoExportaDadosAdm)
      ExportaDadosAdmResposta(modulo, resposta, sessao, ctx.cfg.DepuracaoDadosAdm);
  }
  // This must be the last change to the reply: the steps above read it by the positions of the
  // current header, which no longer hold once the old one is back. If it cannot be restored,
  // nothing is sent.
  if (sessao.legado && RestauraCabecalhoAntigo(resposta, sessao.versaoPedido, sessao.salvos) != kMsgOk)
    return;
  RegistroResposta registro;
  registro.tipo = reentrada ? kAuditReentrada : kAuditEnviada;
  registro.modulo = modulo;
  registro.milissegundos = milissegundos;
  // Captures by reference, so it may run only while this call lasts. The alternative route is
  // judged by the replies of the primary network's module alone.
  registro.aposAudit = [&](std::span<const uint8_t> enviada) {
    ContaCartaoRepetido(ctx.recepcao, t, enviada, sessao);
    if (ctx.cfg.HabilitaRoteamentoAlternativo && modulo == ctx.cfg.RedePrimaria)
      AvaliaRotaAlternativa(ctx, t, enviada);
  };
  EnviaQuadroResposta(ctx.recepcao, t, resposta, sessao, registro);
}

void TrataRespostaModulo0400(ContextoModulos& ctx, std::vector<uint8_t>& resposta, int modulo,
                             int32_t milissegundos) {
  // The header is opened just to find the session; the bytes go to EnviaQuadroResposta as the
  // module wrote them, and registro.tipo keeps its default.
  CabecalhoPdv0400 cab;
  if (CabecalhoPdv0400::Abre(resposta, cab) != kMsgOk) return;
  TravaPedidos t(ctx.recepcao.mtxPedidos());
  const int indice = ctx.recepcao.sessoes.ProcuraPrimeira(t, cab.empresa(), cab.terminal());
  if (indice < 0) {
    const std::string texto = "Resposta 0x400 sem sessao do modulo " + std::to_string(modulo) +
                              ": " + TextoCodigo(cab.empresa()) + "/" +
                              TextoCodigo(cab.terminal());
    RegistraDescarteModulo(ctx, "TrataRespostaModulo0400", texto);
    return;
  }
  SessaoPdv& sessao = ctx.recepcao.sessoes.Entrada(t, indice);
  RegistroResposta registro;
  registro.modulo = modulo;
  registro.milissegundos = milissegundos;
  EnviaQuadroResposta(ctx.recepcao, t, resposta, sessao, registro);
}

// ---- Items -------------------------------------------------------------------------

int IncluiServicoVersao(const ContextoModulos& ctx, std::vector<uint8_t>& resposta) {
  return ResultadoInclusao(
      IncluiServicoResposta(resposta, kServicoVersao, wire::ComoBytes(ctx.versao.VersaoResposta)));
}

// Reports a refusal in one case, a reply shorter than its header. Where nothing can be repeated it
// returns kMsgOk, so the caller still sends the reply as it stands.
int DuplicaComprovanteRede(ContextoModulos& ctx, std::vector<uint8_t>& resposta, int modulo) {
  if (!ctx.TemRedeSegundaVia()) return kMsgOk;
  if (resposta.size() < kTamCabecalhoPdv) return kMsgCabecalhoCurto;
  {
    GuardaMutex empresas(ctx.recepcao.mtxEmpresas());
    const std::span<const uint8_t, 8> empresa(resposta.data() + kPosEmpresa, kTamCodigoEmpresa);
    if (!ctx.RedeSegundaVia(empresa, modulo)) return kMsgOk;
  }
  std::span<const uint8_t> dados;
  if (int r = DadosMensagemPdv(resposta, dados); r != kMsgOk) return kMsgOk;
  LeitorServicos leitor(dados);
  ServicoResposta item;
  size_t inicio = 0, fim = 0;
  bool achou = false;
  while (leitor.Proximo(item) == 1) {
    if (item.tag == kServicoComprovante) {
      // inicio stays at the first receipt item while fim moves with each following one; the first
      // other item ends the run, so a later run is not repeated.
      if (!achou) inicio = item.posicao;
      achou = true;
      fim = item.posicao + item.tamanho;
    } else if (achou) {
      break;
    }
  }
  if (!achou) return kMsgOk;
  // With a run at bytes 40-99 of 150, the new data is bytes 0-99, the two separator bytes, 40-99
  // again and then 100-149: 212 bytes.
  std::vector<uint8_t> novos(dados.begin(), dados.begin() + static_cast<std::ptrdiff_t>(fim));
  novos.push_back(1);
  novos.push_back(kServicoSeparador);
  novos.insert(novos.end(), dados.begin() + static_cast<std::ptrdiff_t>(inicio),
               dados.begin() + static_cast<std::ptrdiff_t>(fim));
  novos.insert(novos.end(), dados.begin() + static_cast<std::ptrdiff_t>(fim), dados.end());
  // Too long to repeat: the reply goes as the module sent it.
  if (SubstituiDadosPdv(resposta, novos) != kMsgOk) return kMsgOk;
  return kMsgOk;
}

int IncluiServicoZ(std::vector<uint8_t>& resposta) {
  std::span<const uint8_t> dados;
  if (int r = DadosMensagemPdv(resposta, dados); r != kMsgOk) return r;
  LeitorServicos leitor(dados);
  ServicoResposta item, h;
  bool temH = false;
  while (leitor.Proximo(item) == 1) {
    // An existing 'Z' wins wherever it stands, so the whole list is walked before anything is
    // added; of several 'H' items the first counts.
    if (item.tag == kServicoResumo) return 0;
    if (item.tag == kServicoResultado && !temH) {
      h = item;
      temH = true;
    }
  }
  if (!temH || h.dados.size() < kTamServicoH) return 0;
  const bool aprovado = h.dados[0] == '0' && h.dados[1] == '0';
  if (!aprovado && resposta[kPosClasse] != kClasseTransacao) return 0;
  // Four date bytes, six of NSU and two of network fill the 12 exactly. They are copied out
  // because h points into the reply, which the insertion changes.
  uint8_t z[12];
  std::memcpy(z, h.dados.data() + kPosHData, 4);
  std::memcpy(z + 4, h.dados.data() + kPosHNsu, 6);
  std::memcpy(z + 10, h.dados.data() + kPosHRede, 2);
  const int r = IncluiServicoResposta(resposta, kServicoResumo, z);
  return r < 0 ? r : 1;
}

int IncluiServicoQ027(std::vector<uint8_t>& resposta) {
  timespec agora{};
  clock_gettime(CLOCK_REALTIME, &agora);
  const time_t segundos = AgoraZelto();
  const unsigned ms = static_cast<unsigned>(agora.tv_nsec / 1000000);
  std::tm local{}, utc{};
  if (!HoraLocal(segundos, local) || gmtime_r(&segundos, &utc) == nullptr) return kMsgOk;
  // Holds the code, two 18-character times and a NUL. The time 14:07:09.042 on a Tuesday ends its
  // text with 1407090422, the last digit being the weekday counted from Sunday as 0.
  char texto[3 + 18 + 18 + 1];
  auto formata = [&](char* p, size_t n, const std::tm& tm) {
    std::snprintf(p, n, "%04u%02u%02u%02u%02u%02u%03u%1u", static_cast<unsigned>(tm.tm_year + 1900),
                  static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
                  static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                  static_cast<unsigned>(tm.tm_sec), ms, static_cast<unsigned>(tm.tm_wday));
  };
  std::memcpy(texto, "027", 3);
  // Local time goes first: its NUL falls on texto[21], where the UTC text then starts. In the
  // other order it would wipe the first UTC digit. The 39 bytes passed on leave out the final NUL.
  formata(texto + 3, 19, local);
  formata(texto + 21, 19, utc);
  return ResultadoInclusao(
      IncluiServicoResposta(resposta, kServicoQ, std::span<const uint8_t>(
                                                     reinterpret_cast<const uint8_t*>(texto), 39)));
}

int IncluiServicosQ013Q014(std::vector<uint8_t>& resposta, std::string_view texto1,
                           std::string_view texto2) {
  std::span<const uint8_t> dados;
  if (int r = DadosMensagemPdv(resposta, dados); r != kMsgOk) return r;
  std::vector<uint8_t> itens;
  for (auto [codigo, texto] : {std::pair{"Q013", texto1}, std::pair{"Q014", texto2}}) {
    if (texto.empty()) continue;
    // n counts the four code bytes with the text and is written low byte first: 300 characters
    // give 304, bytes 0x30 and 0x01.
    const size_t n = texto.size() + 4;
    // The items are gathered aside, so a text over the length limit returns before the reply is
    // touched, even when the first one fitted.
    if (n > kMaxNServico) return kMsgSemEspaco;
    // Always the long form: the terminals read these two only that way.
    itens.push_back(1);
    itens.push_back(kMarcaServicoLongo);
    itens.push_back(static_cast<uint8_t>(n & 0xFF));
    itens.push_back(static_cast<uint8_t>(n >> 8));
    itens.insert(itens.end(), codigo, codigo + 4);
    itens.insert(itens.end(), texto.begin(), texto.end());
  }
  if (itens.empty()) return kMsgOk;
  std::vector<uint8_t> novos(dados.begin(), dados.end());
  novos.insert(novos.end(), itens.begin(), itens.end());
  return SubstituiDadosPdv(resposta, novos);
}

int IncluiServicoMonitorPinPad(std::vector<uint8_t>& resposta, bool capturaAtiva) {
  const uint8_t valor = capturaAtiva ? '1' : '0';
  return ResultadoInclusao(
      IncluiServicoResposta(resposta, kServicoMonitorPinPad, std::span<const uint8_t>(&valor, 1)));
}

uint32_t FlagsRespostaAbertura(std::span<const uint8_t> pedido, size_t recebido) {
  CabecalhoPdvLeitura cab;
  if (CabecalhoPdvLeitura::Abre(pedido, cab) != kMsgOk) return 0;
  // The length received must equal header plus data exactly; a cut or padded request gets no
  // options.
  if (cab.versao() < kVersao0300 || recebido != cab.tamDados() + kTamCabecalhoPdv) return 0;
  std::span<const uint8_t> dados;
  if (cab.Dados(dados) != kMsgOk) return 0;
  uint32_t flags = 0;
  size_t pos = 0;
  // Fields are separated by NULs. The four fields x, y, Emv and MAID:1 skip the first two and
  // yield 0x02 | 0x20 = 0x22. An empty field still counts, which keeps the first two places fixed.
  for (int campo = 0; pos < dados.size(); ++campo) {
    const auto nul = std::find(dados.begin() + static_cast<std::ptrdiff_t>(pos), dados.end(), 0);
    const size_t fim = static_cast<size_t>(nul - dados.begin());
    // The routing fields are skipped; a message that ends inside them has no options.
    if (campo >= 2) {
      const std::span<const uint8_t> f = dados.subspan(pos, fim - pos);
      if (IgualSemCaixa(f, "Emv")) flags |= kOpcaoAberturaEmv;
      if (IgualSemCaixa(f, "MAID:1")) flags |= kOpcaoAberturaMaid;
      if (ContemSemCaixa(f, "HabDadosCartao")) flags |= kOpcaoAberturaDadosCartao;
      if (IgualSemCaixa(f, "Monit:")) flags |= kOpcaoAberturaMonitor;
    }
    // The last field may lack its NUL: it has been examined by now, and stepping on would go
    // beyond the data.
    if (nul == dados.end()) break;
    pos = fim + 1;
  }
  return flags;
}
