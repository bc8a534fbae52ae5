/*
 * Puts terminal requests, table-load requests and re-entry replies on the modules' queues, as
 * shared-memory blocks handed to the receiver. A request is first prepared (routing fields read,
 * "Adm:" data kept in the session, trailers added), then may be moved from the primary to the
 * secondary network, and last reaches a write step that the 0x400 layout shares without the first
 * two steps. When the writes fail, the module is disconnected. A reconnection thread opens the
 * queues again, marks the module connected and sends load requests for the open companies through
 * the same path. Sends run with the request mutex held.
 */
#include "terminal_manager/links/envio_modulo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "basico/os2/fila.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/links/despacho.h"
#include "terminal_manager/links/queda_modulo.h"
#include "terminal_manager/config/mensagens.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/config/versao.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"

namespace {

constexpr uint32_t kFlagModuloFormato = 2;  // the module takes the routing fields as they are
constexpr size_t kZerosTrailer = 10;
constexpr size_t kMaxTextoAdm = 20;
// Counts the "Adm:" prefix as well; a shorter second field is not parsed and leaves the caller's
// CamposAdm untouched.
constexpr size_t kMinCampoAdm = 22;
// When the third data field of a kFuncServicos request has this value, its second field is not
// taken as an "Adm:" field, even with the prefix.
constexpr int kServicoSemCamposAdm = 26;
constexpr unsigned kPausaPedidosCargaMs = 100;

// Heap block that carries the arguments into ThreadSolicitaCarga. The thread deletes it;
// IniciaSolicitaCarga deletes it when the thread does not start.
struct ParamCarga {
  ContextoModulos* ctx;
  int modulo;
};

// A view, not a copy: it is valid while the message bytes stay where they are, so values that must
// outlive a change of the message are copied into a std::string.
std::string_view Texto(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Low byte first whatever the machine's own order, so the audit records have one form: 300 gives
// 2C 01 00 00 and -1 gives four FF bytes.
std::string Int32Le(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}

// The field of `dados` that starts at `pos`: up to its NUL or the end of the data.
std::span<uint8_t> Campo(std::span<uint8_t> dados, size_t pos) {
  // A start past the end gives the same empty span as an empty field, so callers compare the
  // position with the data size to tell them apart. The NUL is left out of the span: for "67"
  // followed by its NUL the size is 2 and the next field starts at 2 + 1 = 3.
  if (pos >= dados.size()) return {};
  const auto nul = std::find(dados.begin() + static_cast<std::ptrdiff_t>(pos), dados.end(), 0);
  return dados.subspan(pos, static_cast<size_t>(nul - dados.begin()) - pos);
}

// The size test comes first because a field's span has no NUL inside it to stop the comparison; a
// field shorter than the prefix does not match.
bool ComecaSemCaixa(std::span<const uint8_t> campo, std::string_view prefixo) {
  return campo.size() >= prefixo.size() &&
         strncasecmp(reinterpret_cast<const char*>(campo.data()), prefixo.data(),
                     prefixo.size()) == 0;
}

// Date and time fill their width; the texts keep a NUL at the end.
template <size_t N>
void CopiaTexto(std::array<char, N>& destino, std::string_view texto, bool terminado = true) {
  // The fill gives both the padding and the closing NUL; without it a shorter text would keep the
  // tail of the one stored before.
  destino.fill(0);
  std::memcpy(destino.data(), texto.data(), std::min(texto.size(), terminado ? N - 1 : N));
}

// The arrays go out at their full width, NULs included, so each value stays at a fixed place in
// the trace record.
std::string SerializaDadosAdm(const DadosAdm& d) {
  std::string s(d.data.data(), d.data.size());
  s.append(d.hora.data(), d.hora.size());
  for (const auto& t : d.textos) s.append(t.data(), t.size());
  return s;
}

// Steps shared by both senders once the module is known: the hand-over block, the
// writes, the reconnection. `preparado` tells the 0x400 form apart.
int EscreveQueueModulo(ContextoModulos& ctx, const TravaPedidos& t, int modulo,
                       std::vector<uint8_t>& pedido, SessaoPdv* sessao, bool semReconexao,
                       bool preparado) {
  // The range is tested here, after routing, because the number may come straight from a routing
  // field of the message. It also has to come before the number indexes ctx.escrita.
  if (!NumeroModuloValido(modulo) || !ctx.ModuloConectado(modulo)) return 0;
  const char* rotina = preparado ? "envia_msg_zelto" : "EnviaMsgZelto_0x0400";
  char texto[256];
  void* bloco = nullptr;
  // The queue carries the address of the block, so the request has to be in shared memory, and
  // giveable for DosGiveSharedMem to pass it on. Once allocated, the block is freed on each way
  // out of this function.
  APIRET rc = DosAllocSharedMem(&bloco, nullptr, static_cast<ULONG>(pedido.size()),
                                PAG_COMMIT | OBJ_GIVEABLE | PAG_READ | PAG_WRITE);
  if (rc != 0) {
    std::snprintf(texto, sizeof texto, "%s %d %ld", TextoMsg(MsgErroAlocacaoMemoria),
                  static_cast<int>(rc), static_cast<long>(pedido.size()));
    ctx.MsgMonitor(texto);
    const std::string_view campos[] = {rotina, texto};
    ctx.GravaAuditCampos('G', campos);
    ctx.Encerra(1);
    return 0;
  }
  rc = DosGiveSharedMem(bloco, 0, PAG_READ | PAG_WRITE);
  if (rc != 0) {
    std::snprintf(texto, sizeof texto, "%s %ld - %d", TextoMsg(MsgErroPermissaoAcesso),
                  static_cast<long>(rc), modulo);
    ctx.MsgMonitor(texto);
    ctx.DefineModuloConectado(modulo, false);
    DosFreeMem(bloco);
    return 0;
  }
  std::memcpy(bloco, pedido.data(), pedido.size());
  const int64_t inicio = RelogioMonotonicoMs();
  // The handle is loaded once, after the connected test above; the attempts below all use this
  // same handle, and the time measured from `inicio` includes the pauses between them.
  const HQUEUE fila = ctx.escrita[static_cast<size_t>(modulo)].load();
  bool escreveu = false;
  for (int i = 0; i < kTentativasEscritaQueue; ++i) {
    rc = DosWriteQueue(fila, 0, static_cast<ULONG>(pedido.size()), bloco, 0);
    if (rc == 0) {
      escreveu = true;
      break;
    }
    // A module that is gone takes no write: its terminals must not wait for the retries.
    if (!FilaModuloViva(modulo)) break;
    // No pause after the last attempt: 5 attempts sleep at most 4 x 500 ms = 2 s. The request
    // mutex is held all that time, so a longer retry delays the other requests too.
    if (i + 1 < kTentativasEscritaQueue) DosSleep(kPausaEscritaQueueMs);
  }
  // The session starts to wait only after a successful write. The 0x400 form is left out: its
  // function code is 16 bits wide and lies at another position, so the bytes read below would be
  // the wrong ones. The request must hold a whole header here, as the bytes are read by position.
  if (escreveu && preparado && sessao != nullptr) {
    // The reply this session may now take: the one to this request (respostas_modulo.h).
    PedidoAguardandoModulo& a = sessao->aguardando;
    a.ativo = true;
    a.modulo = modulo;
    a.codigoFuncao = pedido[kPosCodigoFuncao];
    std::copy_n(pedido.begin() + kPosReservado, a.identificacao.size(), a.identificacao.begin());
    a.conexao = sessao->conexao;
    if (pedido[kPosClasse] == kClasseTransacao) ctx.espera.Anota(t, modulo, pedido, *sessao);
  }

  if (preparado && ctx.cfg.ControleHabilitado) {
    const int64_t gasto = RelogioMonotonicoMs() - inicio;
    if (gasto > ctx.cfg.TempoDeveAvisarDemora) {
      const int64_t agora = RelogioMonotonicoMs();
      // 0 in `ultimoAvisoLentidaoMs` means that no warning was given so far, so the first slow
      // write is reported at once, with 0 as its last number: "Queue Lenta: 12/1500/0" for module
      // 12 after 1500 ms.
      const int64_t desdeAviso = ctx.ultimoAvisoLentidaoMs == 0 ? 0 : agora - ctx.ultimoAvisoLentidaoMs;
      if (ctx.ultimoAvisoLentidaoMs == 0 || desdeAviso > kIntervaloAvisoLentidaoMs) {
        ctx.ultimoAvisoLentidaoMs = agora;
        std::snprintf(texto, sizeof texto, "Queue Lenta: %d/%d/%d", modulo,
                      static_cast<int>(gasto), static_cast<int>(desdeAviso));
        ctx.recepcao.audit.GravaAudit('h', wire::ComoBytes(texto),
                                               kSemConexao, 0, 0, 0);
        ctx.MsgMonitor(texto);
      }
    }
  }

  // With `semReconexao` the failed write is neither reported nor followed by a disconnection here;
  // the caller learns of it from the 0. The load requests use this, since they are sent by the
  // reconnection itself and must not start another one.
  if (!escreveu && !semReconexao) {
    if (preparado) ctx.ZeraFlagsModulo(modulo);
    char rr[48];
    std::snprintf(rr, sizeof rr, "R= %d, rc= %d", modulo, static_cast<int>(rc));
    const std::string_view campos[] = {
        Texto(std::span<const uint8_t>(pedido).first(std::min<size_t>(pedido.size(), 30))), rr};
    ctx.GravaAuditCampos('H', campos);
    std::string aviso = TextoMsg(MsgErroGravacaoQueue);
    std::snprintf(texto, sizeof texto, "(%u) - ", static_cast<unsigned>(rc));
    aviso += texto;
    aviso += TextoMsg(MsgRede);
    if (sessao != nullptr) aviso += ": " + std::to_string(sessao->moduloReentrada);
    ctx.MsgMonitor(aviso);
    DesligaModulo(ctx, t, modulo);
  }

  if (DosFreeMem(bloco) != 0) {
    std::snprintf(texto, sizeof texto, "%s (%u)", TextoMsg(MsgErroLiberaQueue),
                  static_cast<unsigned>(rc));
    ctx.MsgMonitor(texto);
  }
  if (ctx.cfg.Trace) {
    if (preparado)
      std::snprintf(texto, sizeof texto, "Enviou Zelto [%d]: %x %x\n", modulo,
                    pedido.size() > 2 ? pedido[kPosClasse] : 0u,
                    pedido.size() > 3 ? pedido[kPosCodigoFuncao] : 0u);
    else
      std::snprintf(texto, sizeof texto, "Enviou Zelto 0x0400 [%d]: %x %x\n", modulo,
                    pedido.size() > 2 ? pedido[kPosClasse] : 0u,
                    pedido.size() > 4 ? wire::LeU16(pedido, kPos0400CodigoFuncao) : 0u);
    ctx.Console(texto);
  }
  return escreveu ? 1 : 0;
}

void ThreadSolicitaCarga(void* arg) {
  // The arguments are copied and the block deleted before anything can return, so the early exit
  // below needs no clean-up. What each exit does need is FimThread, which pairs with the
  // RegistraThread of IniciaSolicitaCarga.
  ParamCarga p = *static_cast<ParamCarga*>(arg);
  delete static_cast<ParamCarga*>(arg);
  ContextoModulos& ctx = *p.ctx;
  const int m = p.modulo;

  HQUEUE escrita = 0;
  PID pid = 0;
  AbreQueuesModulo(ctx, m, nullptr, &escrita, &pid, false);
  if (escrita == 0) {  // stopping
    ctx.FimThread();
    return;
  }
  // The handle is stored before the module is marked connected. EscreveQueueModulo tests the flag
  // and then loads the handle, so in the reverse order a send could pick up the old handle.
  ctx.escrita[static_cast<size_t>(m)].store(escrita);
  ctx.DefineModuloConectado(m, true);
  if (EntradaReentrada* e = ctx.ProcuraReentrada(m)) {
    HQUEUE r = 0;
    AbreQueuesModulo(ctx, m, nullptr, &r, &pid, true);
    if (r != 0) {
      // Same order as above: EscreveReentrada looks at `aberta` before it loads `escrita`.
      e->escrita.store(r);
      e->aberta.store(true);
    }
  }
  ctx.MsgMonitor(TextoMsg(MsgQueuereconectada));
  {
    // The lock covers just the audit record and is released before the load requests, because
    // EnviaPedidoCarga takes the same mutex for each send. Holding it across that call would make
    // this thread lock it twice.
    TravaPedidos t(ctx.recepcao.mtxPedidos());
    ctx.recepcao.audit.GravaAudit('h',
                                           wire::ComoBytes("Antes SolicitaCarga"), m, 0, 0, 0);
  }
  SolicitaCargaEmpresasAtivas(ctx, m);
  {
    TravaPedidos t(ctx.recepcao.mtxPedidos());
    ctx.recepcao.audit.GravaAudit('h',
                                           wire::ComoBytes("Depois SolicitaCarga"), m, 0, 0, 0);
  }
  ctx.FimThread();
}

}  // namespace

int64_t TempoDecorrido(int64_t inicio) {
  if (inicio == 0) return 0;
  const int64_t d = RelogioMonotonicoMs() - inicio;
  return d > 0 ? d : 0;
}

int LeCamposAdm(ContextoModulos& ctx, uint8_t codigoFuncao, std::span<uint8_t> dados,
                CamposAdm* campos) {
  return LeCamposAdm(ctx.recepcao.audit, ctx.cfg.DepuracaoDadosAdm, codigoFuncao, dados, campos);
}

void GuardaCamposAdm(const CamposAdm& adm, DadosAdm& d) {
  // Clearing first means that a request without usable "Adm:" data also wipes what the session
  // kept from an earlier one. The operator lands in `textos[1]`, the same place where
  // PreparaMensagemModulo stores the "OPR:" text of other versions.
  d.Limpa();
  CopiaTexto(d.data, adm.data, false);
  CopiaTexto(d.hora, adm.hora, false);
  CopiaTexto(d.textos[0], adm.textos[0]);
  CopiaTexto(d.textos[1], adm.textos[2]);
  CopiaTexto(d.textos[2], adm.textos[3]);
  CopiaTexto(d.textos[3], adm.textos[1]);
}

int LeCamposAdm(AuditLanvek& audit, bool rastro, uint8_t codigoFuncao, std::span<uint8_t> dados,
                CamposAdm* campos) {
  const std::span<uint8_t> primeiro = Campo(dados, 0);
  int resultado = -1;
  if (!primeiro.empty()) {
    // A value of 0 or below leaves the -1, and envia_msg_zelto then keeps the module its caller
    // asked for.
    const int32_t v = ValorDecimalTexto(primeiro);
    if (v > 0) resultado = v;
  }
  const size_t posSegundo = primeiro.size() + 1;
  if (posSegundo >= dados.size()) return resultado;  // no second field
  const std::span<uint8_t> segundo = Campo(dados, posSegundo);
  // Traced before the checks on the field, so a second field that is refused below still shows in
  // the audit. The strings are named because the records only point into them.
  if (rastro) {
    const std::string r = Int32Le(resultado), n = Int32Le(static_cast<int32_t>(dados.size())),
                      c = Int32Le(static_cast<int32_t>(segundo.size()));
    const std::string_view campo = Texto(segundo);
    const CampoAudit regs[] = {{"P1", 2}, {r.data(), r.size()}, {n.data(), n.size()},
                               {c.data(), c.size()}, {campo.data(), campo.size()}};
    audit.GravaAuditCampos(kAuditDadosAdm, regs);
  }
  if (segundo.size() < kMinCampoAdm || !ComecaSemCaixa(segundo, "Adm:")) return resultado;
  if (codigoFuncao == kFuncServicos) {
    const size_t posTerceiro = posSegundo + segundo.size() + 1;
    if (posTerceiro < dados.size() &&
        ValorDecimalTexto(Campo(dados, posTerceiro)) == kServicoSemCamposAdm)
      return resultado;
  }

  // Worked example: "Adm:05,03,24;143015;A;B;C;D" has 27 bytes, passes the minimum of 22 and gives
  // date 20240305, time 143015 and texts A, B, C, D. The operator is then "C".
  std::span<uint8_t> resto = segundo.subspan(4);
  // Next ';'-ended token of the field; with `ultimo` the end of the field ends it too.
  auto proximo = [&](bool ultimo, std::span<uint8_t>& token) {
    const auto pv = std::find(resto.begin(), resto.end(), ';');
    if (pv == resto.end() && !ultimo) return false;
    token = resto.first(static_cast<size_t>(pv - resto.begin()));
    resto = pv == resto.end() ? std::span<uint8_t>{} : resto.subspan(token.size() + 1);
    return true;
  };
  CamposAdm lidos;
  std::span<uint8_t> data;
  // A date without its ';' ends the parse with the caller's CamposAdm unchanged; the later parts
  // may end with the field instead.
  if (!proximo(false, data)) return resultado;
  data = data.first(std::min<size_t>(data.size(), 8));
  // The commas are looked at first: "01,02,09" also has a '2' in its fifth place.
  if (data.size() == 8 && data[2] == ',' && data[5] == ',') {  // DD,MM,YY
    // Built in a separate array because source and destination are the same bytes of the message:
    // "05,03,24" becomes "20240305". Without `remove` the module receives the field with the date
    // already converted.
    const uint8_t d[8] = {'2', '0', data[6], data[7], data[3], data[4], data[0], data[1]};
    std::copy(d, d + 8, data.begin());
  } else if (data.size() == 8 && data[4] == '2') {  // DDMMYYYY
    // "05032024" becomes "20240305". A date already in YYYYMMDD has the first digit of the month
    // in the fifth place, 0 or 1, so it does not enter this branch.
    const uint8_t d[8] = {data[4], data[5], data[6], data[7], data[2], data[3], data[0], data[1]};
    std::copy(d, d + 8, data.begin());
  }
  lidos.data = std::string(Texto(data));
  std::span<uint8_t> hora;
  proximo(true, hora);
  lidos.hora = std::string(Texto(hora.first(std::min<size_t>(hora.size(), 6))));
  // Missing texts stay empty. A text above 20 bytes is dropped with those after it, while the
  // date, the time and the earlier texts are kept.
  for (int i = 0; i < 4 && !resto.empty(); ++i) {
    std::span<uint8_t> texto;
    proximo(true, texto);
    if (texto.size() > kMaxTextoAdm) break;  // not a text of this field: stop here
    lidos.textos[i] = std::string(Texto(texto));
  }
  // The output is assigned only once the parse has got this far, so the earlier returns leave the
  // caller's structure as it was.
  if (campos != nullptr) *campos = std::move(lidos);
  return resultado;
}

int PreparaMensagemModulo(ContextoModulos& ctx, int modulo, std::vector<uint8_t>& pedido,
                          SessaoPdv* sessao, bool remove) {
  CabecalhoPdv cab;
  if (CabecalhoPdv::Abre(pedido, cab) != kMsgOk) return -1;
  std::span<uint8_t> dados;
  if (cab.Dados(dados) != kMsgOk) return -1;
  const uint8_t classe = cab.classe();
  // -1 tells envia_msg_zelto to keep its module; a request refused here goes on to the write
  // unchanged.
  if ((classe != kClasseTransacao && classe != kClasseConsulta) || dados.size() < 4) return -1;

  if (cab.versao() != kVersao0300) {
    if (sessao == nullptr) return -1;
    // Other versions are just searched for the operator, and the message is not altered. At least
    // 6 bytes must remain: "OPR:", one character and the NUL. Stepping by size + 1 moves on even
    // over an empty field, so the loop ends.
    for (size_t pos = 0; dados.size() > pos + 5;) {
      const std::span<uint8_t> f = Campo(dados, pos);
      if (ComecaSemCaixa(f, "OPR:")) {
        const std::span<uint8_t> op = f.subspan(4);
        // An operator that is empty or longer than 19 bytes is ignored and the session keeps the
        // text it had; the search stops at the first "OPR:" either way.
        if (!op.empty() && op.size() <= 19) CopiaTexto(sessao->dadosAdm.textos[1], Texto(op));
        break;
      }
      pos += f.size() + 1;
    }
    return -1;
  }

  CamposAdm adm;
  // The fields are read into strings before RetiraCamposRoteamento takes them out of the message,
  // because the operator is needed again for the trailer.
  const int resultado = LeCamposAdm(ctx, cab.codigoFuncao(), dados, &adm);
  if (sessao != nullptr) {
    DadosAdm& d = sessao->dadosAdm;
    GuardaCamposAdm(adm, d);
    if (ctx.cfg.DepuracaoDadosAdm) {
      const std::string r = Int32Le(resultado), s = SerializaDadosAdm(d);
      const std::string_view regs[] = {"P2.1", r, adm.textos[2], s};
      ctx.GravaAuditCampos('A', regs);
    }
  } else if (ctx.cfg.DepuracaoDadosAdm) {
    const std::string_view regs[] = {"P2.2", adm.textos[2]};
    ctx.GravaAuditCampos('A', regs);
  }
  if (remove) RetiraCamposRoteamento(pedido);

  // This is the module the caller asked for, not the one named in the routing field, which
  // replaces it only after this function returns.
  if (modulo != kModuloSemTrailer) {
    // The header is opened again because the removal may have changed the message and its data
    // length; `dados` must not be used from here on.
    CabecalhoPdv::Abre(pedido, cab);
    const size_t fimDados = kPosDados + cab.tamDados();
    std::vector<uint8_t> trailer(kZerosTrailer, 0);
    auto acrescenta = [&](std::string_view s) {
      trailer.insert(trailer.end(), s.begin(), s.end());
      trailer.push_back(0);
    };
    const std::string& operador = adm.textos[2];
    // With the routing fields removed, this trailer is what still brings the operator to the
    // module. When they stay in the request it would be a repetition.
    if (remove && !operador.empty()) acrescenta("OPR:" + operador);
    acrescenta(ctx.versao.VersaoRequisicao);
    char ts[40];
    std::snprintf(ts, sizeof ts, "TimeStamp:%lu", static_cast<unsigned long>(AgoraZelto()));
    acrescenta(ts);
    // Bytes the module sent past its data stay behind the data; nothing grows past 16 bits.
    if (cab.tamDados() + trailer.size() <= kTamMaxDadosPdv &&
        pedido.size() + trailer.size() <= 0xFFFF) {
      pedido.insert(pedido.begin() + static_cast<std::ptrdiff_t>(fimDados), trailer.begin(),
                    trailer.end());
      // The insertion may move the vector's storage, so the header is opened once more before the
      // new length is written. The length must grow by exactly the inserted bytes, or the module
      // would not see the trailer as data.
      CabecalhoPdv::Abre(pedido, cab);
      cab.defineTamDados(static_cast<uint16_t>(cab.tamDados() + trailer.size()));
    }
  }
  return resultado;
}

int RotaAlternativa(ContextoModulos& ctx, const TravaPedidos&, std::span<const uint8_t> pedido) {
  const ConfigLanvek& cfg = ctx.cfg;
  // The size test protects the reads by position that follow; a request shorter than a header goes
  // to the primary network.
  if (pedido.size() < kTamCabecalhoPdv) return cfg.RedePrimaria;
  const uint8_t classe = pedido[kPosClasse];
  if ((classe != kClasseTransacao && classe != kClasseConsulta) ||
      GrupoFuncao(pedido[kPosCodigoFuncao]) != kGrupoCredito30 || ctx.rota.estado != 2)
    return cfg.RedePrimaria;
  EstadoRotaAlternativa& r = ctx.rota;
  const time_t agora = AgoraZelto();
  // While the test interval runs, the counter sends requests to the secondary until it reaches 0.
  // With NumerotransacoesTestaPrimario at 5, four requests go to the secondary and the fifth tries
  // the primary. Once the interval has passed, the next request tries it whatever the counter
  // says. `ctx.rota` is changed under the request mutex, which the unnamed lock parameter stands
  // for.
  if (agora - r.ultimoTestePrimario < cfg.TempoTestaPrimario && --r.restantes > 0)
    return cfg.RedeSecundaria;
  r.restantes = cfg.NumerotransacoesTestaPrimario;
  r.ultimoTestePrimario = agora;
  return cfg.RedePrimaria;
}

int envia_msg_zelto(ContextoModulos& ctx, const TravaPedidos& t, int modulo,
                    std::vector<uint8_t>& pedido, SessaoPdv* sessao, bool semReconexao) {
  // The range test comes first because ModuloInterface2 is indexed with the number.
  if (NumeroModuloValido(modulo) &&
      (ctx.TestaFlagModulo(modulo, kFlagModuloFormato) ||
       ctx.cfg.ModuloInterface2[static_cast<size_t>(modulo)])) {
    PreparaMensagemModulo(ctx, modulo, pedido, sessao, false);
  } else {
    const int r = PreparaMensagemModulo(ctx, modulo, pedido, sessao, true);
    // The message's own routing field wins over the caller's choice. The alternative routing below
    // sees the new number, so a field that names the primary network can also be diverted.
    if (r >= 0) modulo = r;
  }
  if (ctx.cfg.HabilitaRoteamentoAlternativo && modulo == ctx.cfg.RedePrimaria)
    modulo = RotaAlternativa(ctx, t, pedido);
  return EscreveQueueModulo(ctx, t, modulo, pedido, sessao, semReconexao, true);
}

int EnviaMsgZelto_0x0400(ContextoModulos& ctx, const TravaPedidos& t, int modulo,
                         std::vector<uint8_t>& pedido, SessaoPdv* sessao, bool semReconexao) {
  return EscreveQueueModulo(ctx, t, modulo, pedido, sessao, semReconexao, false);
}

std::vector<uint8_t> MontaPedidoCarga(std::span<const uint8_t, 8> empresa,
                                      std::span<const uint8_t> terminal) {
  // A terminal of NULs counts as none and gets the default code; a longer one is cut at 8 bytes.
  const bool temTerminal =
      !terminal.empty() && std::any_of(terminal.begin(), terminal.end(), [](uint8_t c) { return c != 0; });
  CamposCabecalhoPdv c;
  // Being no 0x300 request and sent without a session, it passes PreparaMensagemModulo unchanged.
  // Its size is 30 header bytes + 14 characters + the NUL = 45.
  c.versao = kVersao0205;
  c.classe = kClasseTransacao;
  c.codigoFuncao = kFuncPedidoCarga;
  const std::string terminalTexto =
      temTerminal ? std::string(Texto(terminal.first(std::min<size_t>(terminal.size(), 8))))
                  : std::string(kTerminalPedidoCarga);
  c.terminal = terminalTexto;
  c.reservado[0] = c.reservado[1] = c.reservado[2] = '0';
  c.campoCartao = 0;
  const std::string empresaTexto(Texto(empresa));
  c.empresa = empresaTexto;
  std::vector<uint8_t> dados(kDadosPedidoCarga.begin(), kDadosPedidoCarga.end());
  dados.push_back(0);
  std::vector<uint8_t> msg;
  MontaMensagemPdv(c, dados, msg);
  return msg;
}

int EnviaPedidoCarga(ContextoModulos& ctx, int modulo, std::span<const uint8_t, 8> empresa,
                     std::span<const uint8_t> terminal) {
  std::vector<uint8_t> pedido = MontaPedidoCarga(empresa, terminal);
  // Taken here, so the caller must not already hold the request mutex.
  TravaPedidos t(ctx.recepcao.mtxPedidos());
  return envia_msg_zelto(ctx, t, modulo, pedido, nullptr, true);
}

void SolicitaCargaEmpresasAtivas(ContextoModulos& ctx, int modulo) {
  std::vector<EmpresaAbertaCarga> empresas;
  {
    // The list is copied and this lock released before the sends, so the companies' mutex is not
    // held during the pauses or while waiting for the request mutex.
    GuardaMutex g(ctx.mtxEmpresas);
    ctx.EmpresasAbertas(empresas);
  }
  for (size_t i = 0; i < empresas.size(); ++i) {
    // The first request goes out at once; 10 companies take at least 9 x 100 ms. A false from
    // Aguarda abandons the rest.
    if (i > 0 && !ctx.Aguarda(kPausaPedidosCargaMs)) return;
    if (EnviaPedidoCarga(ctx, modulo, empresas[i].empresa, empresas[i].terminal) != 1) return;
  }
}

int IniciaSolicitaCarga(ContextoModulos& ctx, int modulo) {
  // Registered before the start, so the thread is already counted when it first runs; a failed
  // start undoes this with FimThread. A refused registration also returns 0, so 0 does not prove
  // that a thread was started.
  if (!ctx.RegistraThread()) return 0;
  auto* p = new (std::nothrow) ParamCarga{&ctx, modulo};
  const int rc = p == nullptr ? ENOMEM : IniciaThread(&ThreadSolicitaCarga, p, kPilhaThreadLanvek);
  if (rc != 0) {
    delete p;
    ctx.FimThread();
    ctx.MsgMonitor(TextoMsg(MsgErroAlocacaoParam));
    ctx.Encerra(1);
  }
  return rc;
}

namespace {

// The write of a re-entry reply; -1 when the module has no open re-entry queue (the
// session stays), else 1 written or 0 failed (the session is to be released).
int EscreveReentrada(ContextoModulos& ctx, std::span<const uint8_t> quadro, SessaoPdv& sessao) {
  const int r = sessao.moduloReentrada;
  EntradaReentrada* e = ctx.ProcuraReentrada(r);
  // -1 is also the result when the block cannot be allocated or handed over below: nothing was
  // written yet, so the session is kept.
  if (!ctx.ModuloConectado(r) || e == nullptr || !e->aberta.load()) return -1;
  char texto[256];
  void* bloco = nullptr;
  APIRET rc = DosAllocSharedMem(&bloco, nullptr, static_cast<ULONG>(quadro.size()),
                                PAG_COMMIT | OBJ_GIVEABLE | PAG_READ | PAG_WRITE);
  if (rc != 0) {
    std::snprintf(texto, sizeof texto, "%s %d %ld", TextoMsg(MsgErroAlocacaoMemoria),
                  static_cast<int>(rc), static_cast<long>(quadro.size()));
    ctx.MsgMonitor(texto);
    const std::string_view campos[] = {"EnviaMsgZeltoReentrada", texto};
    ctx.GravaAuditCampos('G', campos);
    ctx.Encerra(1);
    return -1;
  }
  if ((rc = DosGiveSharedMem(bloco, 0, PAG_READ | PAG_WRITE)) != 0) {
    std::snprintf(texto, sizeof texto, "%s %ld - %d", TextoMsg(MsgErroPermissaoAcesso),
                  static_cast<long>(rc), r);
    ctx.MsgMonitor(texto);
    DosFreeMem(bloco);
    return -1;
  }
  std::memcpy(bloco, quadro.data(), quadro.size());
  bool escreveu = false;
  // Unlike EscreveQueueModulo, the handle is loaded again at each attempt, so a queue reopened
  // during the pauses is picked up. A failure here is reported but does not disconnect the module.
  for (int i = 0; i < kTentativasEscritaQueue && !escreveu; ++i) {
    rc = DosWriteQueue(e->escrita.load(), 0, static_cast<ULONG>(quadro.size()), bloco, 0);
    escreveu = rc == 0;
    if (!escreveu && i + 1 < kTentativasEscritaQueue) DosSleep(kPausaEscritaQueueMs);
  }
  if (!escreveu) {
    std::snprintf(texto, sizeof texto, "%s(%u) - %s: %d", TextoMsg(MsgErroGravacaoQueueReent),
                  static_cast<unsigned>(rc), TextoMsg(MsgRede), r);
    ctx.MsgMonitor(texto);
  }
  if (DosFreeMem(bloco) != 0) {
    std::snprintf(texto, sizeof texto, "%s (%u)", TextoMsg(MsgErroLiberaQueue),
                  static_cast<unsigned>(rc));
    ctx.MsgMonitor(texto);
  }
  // The frame starts with its 2-byte length word, so the header positions are shifted by 2.
  if (ctx.cfg.Trace && quadro.size() >= 2 + 4) {
    std::snprintf(texto, sizeof texto, "Enviou Zelto [%d]: %x %x\n", r, quadro[2 + kPosClasse],
                  quadro[2 + kPosCodigoFuncao]);
    ctx.Console(texto);
  }
  return escreveu ? 1 : 0;
}

}  // namespace

int EnviaMsgZeltoReentrada(ContextoModulos& ctx, const TravaPedidos& t,
                           std::span<const uint8_t> quadro, SessaoPdv& sessao) {
  const int r = EscreveReentrada(ctx, quadro, sessao);
  if (r < 0) return 0;
  // Released after the write because EscreveReentrada takes the module number from the session.
  // The caller must not go on using the session as its own after a 1.
  LiberaSessaoReentrada(t, sessao);
  return r;
}

void TransporteReentrada::EnviaRespostaPdv(const TravaPedidos& t, SessaoPdv& sessao,
                                           std::span<const uint8_t> quadro) {
  // A failed write was reported by the sender; the session stays for the module's retry.
  (void)EnviaMsgZeltoReentrada(ctx_, t, quadro, sessao);
}
