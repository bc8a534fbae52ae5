#include "terminal_manager/links/arquivos_adm.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "basico/envelope.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/links/envio_modulo.h"
#include "terminal_manager/intake/envelope_pdv.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/respostas_modulo.h"
#include "wire/cabecalho_antigo.h"
#include "wire/classes_funcao.h"
#include "wire/codigo_rede.h"
#include "wire/servico_resposta.h"

namespace {

struct ArquivoAdm {
  int numero;
  const char* trace;
  size_t minimo;  // bytes below which the file holds no request
};

constexpr ArquivoAdm kArquivosAdm[] = {
    {999, "Parametrizacao\n", 32},
    {998, "Resumo\n", 32},
    {901, "Consulta Detalhada\n", 24},
};

void Trace(ContextoModulos& ctx, const std::string& texto) {
  if (ctx.cfg.Trace) ctx.Console(texto);
}

// The request (a copy: the send may grow it) to its module, or the refusal when that
// module is not connected.
void EnviaPedidoAdm(ContextoModulos& ctx, int modulo, std::vector<uint8_t> pedido) {
  if (!ctx.ModuloConectado(modulo)) {
    // The reply file is the only way back; one that cannot be written has no other.
    (void)RespostaAdmCartaoInvalido(ctx, pedido);
    return;
  }
  TravaPedidos t(ctx.recepcao.mtxPedidos());
  // A failed write was reported by the sender; the requester's file gets no reply then.
  (void)envia_msg_zelto(ctx, t, modulo, pedido, nullptr, false);
}

// Terminal open sent to every connected module: the first gets function code 1, the
// later ones 3.
void DifundePedidoAdm(ContextoModulos& ctx, const std::vector<uint8_t>& pedido) {
  bool primeiro = true;
  for (int m = kModuloMinimo; m <= kModuloMaximo; ++m) {
    if (!ctx.ModuloConectado(m)) continue;
    std::vector<uint8_t> copia = pedido;
    copia[kPosCodigoFuncao] = primeiro ? kFuncAberturaTerminal : kFuncAberturaModulo;
    primeiro = false;
    TravaPedidos t(ctx.recepcao.mtxPedidos());
    // A module that cannot take it was reported by the sender; the others still do.
    (void)envia_msg_zelto(ctx, t, m, copia, nullptr, false);
  }
}

int ModuloResumo(std::span<const uint8_t> msg) {
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(msg, dados) != kMsgOk) return kSemModulo;
  if (msg[kPosClasse] == kClasseTransacao) {
    if (dados.empty()) return kSemModulo;
    if (dados[0] < '0') return dados[0];
    return ValorDecimalTexto(dados);
  }
  int rede = kSemModulo;
  if (dados.size() < 12 || LeCodigoRede(dados.subspan(10, 2), rede) != 1) return kSemModulo;
  return rede;
}

int LeArquivoAdm(ContextoModulos& ctx, const ArquivoAdm& a) {
  const std::string nome = std::string(kDiretorioAdm) + "zelto_tx." + std::to_string(a.numero);
  ArquivoAberto f;
  ULONG acao = 0;
  if (DosOpen(nome, f.Endereco(), &acao) != 0) return 0;
  Trace(ctx, a.trace);
  std::vector<uint8_t> bytes(kMaxArquivoAdmTx);
  ULONG lidos = 0;
  if (DosRead(f.get(), bytes.data(), static_cast<ULONG>(bytes.size()), &lidos) != 0)
    return 0;  // left for the next pass
  f.Fecha();
  DosDelete(nome);
  if (lidos < a.minimo) return 0;
  const size_t tam = wire::LeU16(bytes, 0);
  if (tam > lidos - 2) {
    Trace(ctx, "Arquivo adm. com tamanho invalido\n");
    return 0;
  }
  std::vector<uint8_t> msg(bytes.begin() + 2, bytes.begin() + 2 + static_cast<std::ptrdiff_t>(tam));

  if (a.numero == 901) {
    int32_t modo = 0;
    const int n = RetiraEnvelopePdv(msg, modo);
    if (n <= 0 || static_cast<size_t>(n) > msg.size()) {
      Trace(ctx, "Arquivo adm. com envelope danificado\n");
      return 0;
    }
    msg.resize(static_cast<size_t>(n));
    uint16_t versao = 0;
    const int conv = ConverteCabecalhoAntigo(msg, versao);
    ctx.adm901Antigo.store(conv == 1);
    ctx.adm901Versao.store(versao);
  }
  CabecalhoPdv cab;
  if (CabecalhoPdv::Abre(msg, cab) != kMsgOk) return 0;
  if (cab.tamDados() > msg.size() - kTamCabecalhoPdv)
    cab.defineTamDados(static_cast<uint16_t>(msg.size() - kTamCabecalhoPdv));
  const std::string sufixo = std::to_string(a.numero);
  if (cab.textoTerminal().substr(kTamCodigoTerminal - 3) != sufixo) return 0;

  msg[16] = 0;
  msg[17] = 0;
  const uint8_t funcao = cab.codigoFuncao();
  switch (a.numero) {
    case 999:
      EnviaPedidoAdm(ctx, kModuloAdm999, msg);
      break;
    case 998:
      if (funcao == kFuncAberturaTerminal)
        DifundePedidoAdm(ctx, msg);
      else
        EnviaPedidoAdm(ctx, ModuloResumo(msg), msg);
      break;
    default:
      if (funcao == kFuncAberturaTerminal)
        DifundePedidoAdm(ctx, msg);
      else
        EnviaPedidoAdm(ctx, kModuloConsultaDetalhada, msg);
      break;
  }
  return 1;
}

void ThreadLeArquivosAdm(void* arg) {
  ContextoModulos& ctx = *static_cast<ContextoModulos*>(arg);
  do {
    LeArquivosAdmUmaPassada(ctx);
  } while (ctx.Aguarda(kPausaArquivosAdmMs));
  ctx.FimThread();
}

}  // namespace

int LeArquivosAdmUmaPassada(ContextoModulos& ctx) {
  int n = 0;
  for (const ArquivoAdm& a : kArquivosAdm) n += LeArquivoAdm(ctx, a);
  return n;
}

int IniciaLeArquivosAdm(ContextoModulos& ctx) {
  if (!ctx.RegistraThread()) return 0;
  const int rc = IniciaThread(&ThreadLeArquivosAdm, &ctx, kPilhaThreadLanvek);
  if (rc != 0) ctx.FimThread();
  return rc;
}

int GravaArquivoAdmRx(ContextoModulos& ctx, std::span<const uint8_t> resposta) {
  if (resposta.size() < kTamCabecalhoPdv) return 0;
  int32_t terminal = NumeroTerminalResposta(resposta);
  if (!TerminalAdm(terminal)) {
    // A request is served when its code ends in the file's digits ("00001999"): its
    // reply goes to that file. The name is still one of the three, never the bytes.
    const std::string_view fim = wire::ComoTexto(std::span<const uint8_t, 3>(
        resposta.data() + kPosTerminal + kTamCodigoTerminal - 3, 3));
    for (int n : {999, 998, 901})
      if (fim == std::to_string(n)) terminal = n;
  }
  if (!TerminalAdm(terminal)) {
    RegistraDescarteModulo(ctx, "GravaArquivoAdmRx",
                           "Resposta adm. sem pseudo-terminal: " + std::to_string(terminal));
    return 0;
  }
  std::vector<uint8_t> msg(resposta.begin(), resposta.end());
  if (terminal == 901) {
    if (ctx.adm901Antigo.load()) {
      DadosTransacaoSalvos salvos;
      if (RestauraCabecalhoAntigo(msg, ctx.adm901Versao.load(), salvos) != kMsgOk) return 0;
    }
    if (ctx.cfg.EmbaralhaRespostaAdm901) EmbaralhaBytes(msg.data(), msg.size());
  }
  if (msg.size() > 0xFFFF) return 0;
  std::vector<uint8_t> conteudo(msg.size() + 2);
  wire::GravaU16(conteudo, 0, static_cast<uint16_t>(msg.size()));
  std::copy(msg.begin(), msg.end(), conteudo.begin() + 2);

  const std::string final = std::string(kDiretorioAdm) + "zelto_rx." + std::to_string(terminal);
  // A name of its own for every writer: the reader threads of several modules and the
  // administrative poller may all be writing replies at once.
  const std::string temporario = std::string(kDiretorioAdm) + "zelto_rx.tmp." +
                                 std::to_string(ObtemIdThread()) + "." +
                                 std::to_string(ctx.sequenciaTemporarioAdm.fetch_add(1));
  {
    ArquivoAberto f;
    if (AbreArquivo(temporario, ABRE_SO_NOVO, f.Endereco()) != 0) return 0;
    ULONG gravados = 0;
    if (DosWrite(f.get(), conteudo.data(), static_cast<ULONG>(conteudo.size()), &gravados) != 0 ||
        gravados != conteudo.size()) {
      Trace(ctx, "Erro gravando arquivo adm\n");
      f.Fecha();
      DosDelete(temporario);  // a cut reply must never reach the tool
      return 0;
    }
  }
  const std::string de = ResolveCaminho(temporario), para = ResolveCaminho(final);
  for (int i = 0; std::rename(de.c_str(), para.c_str()) != 0; ++i) {
    if (i >= kTentativasRenomeiaAdm || !ctx.Aguarda(kPausaRenomeiaAdmMs)) {
      DosDelete(temporario);
      return 0;
    }
    DosDelete(final);
  }
  return 1;
}

int RespostaAdmCartaoInvalido(ContextoModulos& ctx, std::span<const uint8_t> pedido) {
  if (pedido.size() < kTamCabecalhoPdv) return 0;
  std::vector<uint8_t> resposta(pedido.begin(), pedido.begin() + kTamCabecalhoPdv);
  resposta[kPosClasse] = kClasseRespostaErro;
  AcrescentaServico(resposta, kServicoTexto, wire::ComoBytes(kTextoAdmCartaoInvalido));
  wire::GravaU16(resposta, kPosTamDados, static_cast<uint16_t>(resposta.size() - kTamCabecalhoPdv));
  return GravaArquivoAdmRx(ctx, resposta);
}
