/*
 * Serves EMV table data to terminals in two ways. A table request is answered with a run of
 * records read from one section of a consolidated file, packed in one long item behind the file's
 * version and a record count. A terminal open instead gets hash items appended to a reply that is
 * already built, from table state refreshed under the open-company mutex. The request path reads
 * the file directly and does not touch that shared state.
 */
#include "terminal_manager/emv/tabelas_emv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "basico/envelope.h"
#include "basico/os2/perfil.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/emv/consolidado_emv.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_antigo.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {

constexpr size_t kTamNumerosPedido = 8;   // network, table, first record, count
constexpr size_t kCabecaItemLongo = 4;    // 1, 'X', 16-bit n
constexpr size_t kCabecaTabela = 1 + 2 + lanvek::kTamVersaoEmv + 2;  // 'R', "05", version, count

// Reports a failure as a reply with a single text item; callers return right after it, so a
// request gets one answer.
void Erro(ContextoRecepcao& ctx, const TravaPedidos& t, std::span<const uint8_t> msg,
          SessaoPdv& sessao, std::string_view texto) {
  const ItemResposta itens[] = {{kServicoTexto, wire::ComoBytes(texto)}};
  MontaResposta(ctx, t, kClasseRespostaErro, msg, sessao, itens);
}

// A field "MAID:1" among the text fields after the four numbers.
bool PedeMaid(std::span<const uint8_t> campos) {
  size_t pos = 0;
  while (pos < campos.size()) {
    // A last field without its NUL ends at the end of the data and is still compared. The
    // comparison is whole, so "MAID:10" does not match.
    const auto nul = std::find(campos.begin() + static_cast<std::ptrdiff_t>(pos), campos.end(), 0);
    const size_t fim = static_cast<size_t>(nul - campos.begin());
    if (std::string_view(reinterpret_cast<const char*>(campos.data()) + pos, fim - pos) == "MAID:1")
      return true;
    pos = fim + 1;
  }
  return false;
}

}  // namespace

// From the size check on, each failed test sends its own text and ends the request. The version is
// tested before the table number, so a request wrong in both gets the version text.
void RespondeTabelaEmv(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                       SessaoPdv& sessao, bool terminalProprio, bool empresaPar) {
  using namespace lanvek;
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(msg, dados) != kMsgOk) return;
  if (dados.size() < kTamNumerosPedido) {
    Erro(ctx, t, msg, sessao, kErroIndiceTabEmv);
    return;
  }
  int rede = wire::LeU16(dados, 0);
  // Network 4 shares the sections of 125, so the tests on rede further down see only 125.
  if (rede == 4) rede = 125;
  const unsigned tabela = wire::LeU16(dados, 2);
  const unsigned primeiro = wire::LeU16(dados, 4);
  const unsigned quantidade = wire::LeU16(dados, 6);
  const bool maid = PedeMaid(dados.subspan(kTamNumerosPedido));
  const int tipo = !maid ? kTipoConsolidado : empresaPar ? kTipoConsolidadoUniao : kTipoConsolidadoDup;

  LocalEmv local;
  const std::string terminal = terminalProprio ? TextoAteNul(sessao.terminal) : std::string();
  std::string versao;
  std::string arquivo;
  if (LocalEmvDe(TextoAteNul(sessao.empresa), terminal, local)) {
    arquivo = local.Alvo() + NomeConsolidado(tipo);
    versao = PerfilLeString(arquivo, "Geral", "VersaoTabelas");
  }
  // This also catches a failed LocalEmvDe, which leaves versao empty; past this point arquivo is
  // known to be set.
  if (versao.size() != kTamVersaoEmv) {
    Erro(ctx, t, msg, sessao, kErroVersaoTabEmv);
    return;
  }
  // Keeps the index into kSecoes within its three entries.
  if (tabela < 1 || tabela > 3) {
    Erro(ctx, t, msg, sessao, kErroIndiceTabEmv);
    return;
  }

  static const char* const kSecoes[] = {"Aid_%04d", "CaKey_%04d", "CaRev_%04d"};
  char secao[32];
  // Table 2 of network 4 reads section "CaKey_0125".
  std::snprintf(secao, sizeof secao, kSecoes[tabela - 1], rede);
  std::vector<uint8_t> resposta;
  std::vector<std::string> registros;
  try {
    registros = LeRegistrosEmv(arquivo, secao, primeiro, quantidade, kMaxRegistroPedidoEmv);
    resposta.reserve(std::min<size_t>(kMaxRespostaPdv, (quantidade + 1u) * 1024u));
  } catch (const std::bad_alloc&) {
    Erro(ctx, t, msg, sessao, kErroMemoriaTabEmv);
    return;
  }
  // Only an empty first page of table 1 counts as an unknown network. A later page, another table,
  // or networks 5 and 125 get a normal reply with count 0.
  if (registros.empty() && tabela == 1 && primeiro == 1 && rede != 5 && rede != 125) {
    Erro(ctx, t, msg, sessao, kErroAdquirenteEmv);
    return;
  }

  // Whole records while the item's n, the data length and the frame stay in range, with
  // room for the envelope of the session's reply mode (its prefix and a cipher block).
  const size_t limiteN = std::min<size_t>(
      kMaxNServico, kMaxRespostaPdv - kTamCabecalhoPdv - kCabecaItemLongo - kTamPrefixoEnvelope - 8);
  std::string corpo;
  uint16_t enviados = 0;
  for (const std::string& r : registros) {
    // The extra 1 is the record's closing NUL. Stopping at the first record that does not fit,
    // rather than skipping it, keeps what is sent an unbroken run from the first one read.
    if (kCabecaTabela + corpo.size() + r.size() + 1 > limiteN) break;
    corpo.append(r).push_back('\0');
    ++enviados;
  }
  // With no records the body is still one NUL, so the item never ends right at the count.
  if (enviados == 0) corpo.assign(1, '\0');
  const size_t n = kCabecaTabela + corpo.size();

  // Starting from the request's header keeps its other fields in the reply; only the class and the
  // data length are rewritten.
  resposta.assign(msg.begin(), msg.begin() + kTamCabecalhoPdv);
  resposta[kPosClasse] = kClasseRespostaLocal;
  resposta.push_back(1);
  resposta.push_back(kMarcaServicoLongo);
  // n counts from the 'R' onward, low byte first: 300 goes out as 0x2C, 0x01.
  resposta.push_back(static_cast<uint8_t>(n & 0xFF));
  resposta.push_back(static_cast<uint8_t>(n >> 8));
  resposta.push_back('R');
  resposta.insert(resposta.end(), {'0', '5'});
  resposta.insert(resposta.end(), versao.begin(), versao.end());
  resposta.push_back(static_cast<uint8_t>(enviados & 0xFF));
  resposta.push_back(static_cast<uint8_t>(enviados >> 8));
  resposta.insert(resposta.end(), corpo.begin(), corpo.end());
  // Written once the body is complete, as it covers the item's four leading bytes plus n.
  wire::GravaU16(resposta, kPosTamDados, static_cast<uint16_t>(resposta.size() - kTamCabecalhoPdv));

  RegistroResposta registro;
  registro.tipo = 'E';
  // A legacy session needs its old header back before sending; if that fails, no reply goes out.
  if (!sessao.legado || RestauraCabecalhoAntigo(resposta, sessao.versaoPedido, sessao.salvos) == kMsgOk)
    EnviaQuadroResposta(ctx, t, resposta, sessao, registro);
}

void IncluiTabelasEmvAbertura(ContextoRecepcao& ctx, std::vector<uint8_t>& resposta, int indicador,
                              bool maid) {
  if (ctx.emv == nullptr || resposta.size() < kTamCabecalhoPdv) return;
  const std::string empresa = TextoAteNul(std::span<const uint8_t>(resposta).subspan(kPosEmpresa, 8));
  const std::string terminal = TextoAteNul(std::span<const uint8_t>(resposta).subspan(kPosTerminal, 8));
  // Held until the items are appended, because e points into the shared table and estado is a
  // reference obtained through it.
  GuardaMutex trava(ctx.mtxEmpresas());
  lanvek::EmpresaAberta* e = ctx.emv->empresas.ProcuraEmpresaAberta(empresa, terminal);
  if (e == nullptr) return;
  lanvek::AmbienteEmv amb{ctx.emv->empresas.Recursos(), ctx.emv->cfg.EnviaHashCompletoTabelas};
  const lanvek::EstadoTabelaEmv& estado = lanvek::AtualizaTabelasEmv(amb, *e, indicador, maid);
  lanvek::IncluiItensHashEmv(resposta, estado);
}
