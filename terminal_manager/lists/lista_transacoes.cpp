/*
 * Answers a terminal's request for pending transactions by scanning the day files record by record
 * and packing a page of items. ListaTransacoes checks the request, then calls ProximoItemTransacao
 * until the page is full or the files run out. The position lives in the key text: each call
 * decodes it, reads the next record through the block held in LogTransacoes and writes the new key
 * back. The open log and the key must therefore stay paired from call to call.
 */
#include "terminal_manager/lists/lista_transacoes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "basico/envelope.h"
#include "basico/os2/caminho.h"
#include "txlog/escritor_log.h"
#include "txlog/registro_log.h"
#include "terminal_manager/intake/campos_pdv.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "wire/bytes_le.h"
#include "wire/classes_funcao.h"
#include "wire/codigo_rede.h"
#include "wire/servico_resposta.h"

namespace {

// Must match the place of "bsl" in kExtensoesLista; otherwise files are opened with the wrong
// record length.
constexpr int kIndiceBsl = 5;
constexpr uint8_t kTagItemLista = 'P';
constexpr size_t kItensPedidosSemContagem = 32767;
constexpr size_t kTamItemNaResposta = kTamItemConsultaTrn + 2;  // length byte and tag

// With a 30-byte header and 59 bytes per item, 1110 items take 65520 bytes, and the longer
// envelope prefix has to fit on top.
static_assert(kTamCabecalhoPdv + std::max(kTamPrefixoEnvelope, kTamPrefixoCripExt) +
                      kMaxItensLista * kTamItemNaResposta <=
                  kMaxRespostaPdv,
              "a full page must fit the frame with its envelope");

int Hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number written in `texto` in base `base` (10 or 16); -1 when a character is not a
// digit of it.
int64_t Numero(std::string_view texto, int base) {
  // There is no overflow check, so callers pass short texts, five hexadecimal digits at the
  // longest. Empty text gives 0, so they check the length first.
  int64_t n = 0;
  for (char c : texto) {
    const int d = Hexa(c);
    if (d < 0 || d >= base) return -1;
    n = n * base + d;
  }
  return n;
}

// MMDD names the files: only four digits of a month and a day it can have.
bool MmddReal(std::string_view mmdd) {
  // February has 29 because the year is not looked at: "0229" passes, "0230" fails.
  static constexpr int kDiasMes[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mmdd.size() != 4) return false;
  const int64_t mes = Numero(mmdd.substr(0, 2), 10);
  const int64_t dia = Numero(mmdd.substr(2, 2), 10);
  return mes >= 1 && mes <= 12 && dia >= 1 && dia <= kDiasMes[mes - 1];
}

// Empty or a number equal to 0.
bool SubFuncaoZero(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
}

// The count asked for, as its leading digits read; none or 0 asks for every record. No
// more than one reply holds.
size_t QuantidadePedida(std::string_view s) {
  size_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    // Capping at each digit keeps a long number from overflowing: "99999" becomes 32767 at its
    // fifth digit and the return cuts it to 1110.
    n = std::min<size_t>(n * 10 + static_cast<size_t>(c - '0'), kItensPedidosSemContagem);
  }
  return std::min(n == 0 ? kItensPedidosSemContagem : n, kMaxItensLista);
}

// The host reference right-aligned in nine '0'; a longer one keeps its first nine.
void CopiaReferencia(std::span<const uint8_t> registro, std::span<uint8_t, 9> destino) {
  const auto campo = registro.subspan(kCampoNsuHost.offset, kCampoNsuHost.largura);
  // The field ends at its first NUL or at its full width: "12345" gives n = 5 and comes out as
  // "000012345".
  const size_t n = static_cast<size_t>(std::find(campo.begin(), campo.end(), 0) - campo.begin());
  const size_t usados = std::min(n, destino.size());
  std::fill(destino.begin(), destino.end(), '0');
  std::copy_n(campo.begin(), usados, destino.end() - usados);
}

// The character literals stand for function code bytes: '#' is 0x23, and '6', '7' and ':' are
// 0x36, 0x37 and 0x3A. Codes outside 0x20 to 0x3F give "000".
const char* TipoTransacao(uint8_t funcao) {
  if (funcao >= 0x20 && funcao <= 0x2F) return funcao == '#' ? "011" : "001";
  if (funcao >= 0x30 && funcao <= 0x3F)
    return funcao == '6' || funcao == '7' || funcao == ':' ? "012" : "002";
  return "000";
}

// Bytes of one read of a file being listed: about 64 KiB of whole records.
constexpr size_t kBytesBloco = 65536;

// The record after the position, or empty when its file has no whole one there. Records
// come from the block in hand while it holds them, else from a new block read there.
std::span<const uint8_t> LeProximo(LogTransacoes& log, PosicaoConsultaTrn& p) {
  if (p.registro >= kMaxRegistroChave) return {};  // no key could name the next one
  ++p.registro;
  const size_t tamanho = log.arquivo.TamanhoRegistro();
  // The subtraction is unsigned, so the lower bound is tested first. With registros at 0, as after
  // FechaLogTransacoes, this always loads a block.
  if (p.registro < log.primeiro || p.registro - log.primeiro >= log.registros) {
    // Trimmed to whole records: 306 of 214 bytes (65484) or 110 of 592 bytes (65120).
    log.bloco.resize(kBytesBloco - kBytesBloco % tamanho);
    const int64_t lidos = log.arquivo.LeRegistros(p.registro, log.bloco);
    log.primeiro = p.registro;
    log.registros = lidos > 0 ? static_cast<size_t>(lidos) : 0;
    if (log.registros == 0) return {};
  }
  // The span points into log.bloco, so it is good only until the next block is read.
  return std::span<const uint8_t>(log.bloco).subspan((p.registro - log.primeiro) * tamanho, tamanho);
}

}  // namespace

// Both forms fill eight characters: for location 1 and index 5, record 0x1A gives "0100501a" and
// record 0x1A2B gives "03501a2b".
std::string ChaveConsultaTrn(const PosicaoConsultaTrn& p) {
  char texto[16];
  if (p.registro <= 0xFFF)
    std::snprintf(texto, sizeof texto, "0%1u%03u%03x", static_cast<unsigned>(p.local),
                  static_cast<unsigned>(p.indice), static_cast<unsigned>(p.registro));
  else if (p.registro <= kMaxRegistroChave)
    std::snprintf(texto, sizeof texto, "0%1u%1x%05x", static_cast<unsigned>(p.local + 2),
                  static_cast<unsigned>(p.indice), static_cast<unsigned>(p.registro));
  else
    return {};
  return texto;
}

bool LeChaveConsultaTrn(std::string_view chave, PosicaoConsultaTrn& p) {
  if (chave.size() != kTamChaveConsultaTrn || chave[0] != '0') return false;
  const int64_t marca = Numero(chave.substr(1, 1), 10);
  if (marca < 0 || marca >= 2 * kLocaisLista) return false;
  // The second digit holds both form and location. In "03501a2b" it is 3, so the key is wide, the
  // location is 3 % 2 = 1, the index 5 and the record 0x1A2B.
  const bool larga = marca >= kLocaisLista;
  const int64_t indice = larga ? Numero(chave.substr(2, 1), 16) : Numero(chave.substr(2, 3), 10);
  const int64_t registro = larga ? Numero(chave.substr(3), 16) : Numero(chave.substr(5), 16);
  if (indice < 0 || indice >= static_cast<int64_t>(kExtensoesLista.size()) || registro < 0)
    return false;
  // Written only after every part has proved valid, so a refused key leaves p as it was.
  p.local = static_cast<int>(marca % kLocaisLista);
  p.indice = static_cast<int>(indice);
  p.registro = static_cast<uint32_t>(registro);
  return true;
}

void MontaItemConsultaTrn(std::span<const uint8_t> registro, std::string_view chave,
                          ItemConsultaTrn& item) {
  // The record's length alone tells the two layouts apart; terminal, NSU and function code sit at
  // the same offsets in both.
  const bool bsl = registro.size() == kTamRegistroLogBsl;
  auto copia = [&](size_t pos, size_t offset, size_t n) {
    std::copy_n(registro.begin() + static_cast<ptrdiff_t>(offset), n, item.begin() + pos);
  };
  copia(kPosItemEmpresa, bsl ? kCampoBslEmpresa.offset : kCampoEmpresa.offset, 8);
  copia(kPosItemTerminal, kCampoTerminal.offset, 8);
  if (bsl) {
    copia(kPosItemData, kCampoBslMes.offset, 2);
    copia(kPosItemData + 2, kCampoBslDia.offset, 2);
  } else {
    copia(kPosItemData, kCampoDataTransacao.offset, 4);
  }
  copia(kPosItemNsu, kCampoNsu.offset, 6);
  std::array<char, 3> rede{};
  (void)FormataCodigoRede(registro[bsl ? kCampoBslRede.offset : kCampoRede.offset], rede);  // 0-255: always a code
  std::copy_n(rede.begin(), 2, item.begin() + kPosItemRede);
  copia(kPosItemAutorizacao,
        bsl ? kCampoBslCodigoAutorizacao.offset : kCampoCodigoAutorizacao.offset, 6);
  CopiaReferencia(registro, std::span<uint8_t, 9>(item.data() + kPosItemReferencia, 9));
  const uint8_t funcao = registro[kCampoCodigoFuncao.offset];
  char texto[4];
  std::snprintf(texto, sizeof texto, "%03u", static_cast<unsigned>(funcao));
  std::copy_n(texto, 3, item.begin() + kPosItemFuncao);
  std::copy_n(TipoTransacao(funcao), 3, item.begin() + kPosItemTipo);
  std::copy_n(chave.begin(), std::min(chave.size(), kTamChaveConsultaTrn),
              item.begin() + kPosItemChave);
}

int AbreLogTransacoes(LogTransacoes& log, std::string_view mmdd, int indice,
                      std::string_view empresa) {
  FechaLogTransacoes(log);
  if (indice < 0 || indice >= static_cast<int>(kExtensoesLista.size())) return -1;
  std::string nome = "\\zelto\\log\\";
  if (!empresa.empty()) {
    // The code comes from the terminal and becomes a directory name.
    if (!CodigoEmpresaValido(empresa)) return -1;
    nome += "empresas\\" + std::string(empresa) + "\\";
  }
  nome += NomeArquivoLog(mmdd, kExtensoesLista[static_cast<size_t>(indice)]);
  const size_t tamanho = indice == kIndiceBsl ? kTamRegistroLogBsl : kTamRegistroLog;
  // The modules own these files: a list only ever reads them.
  return log.arquivo.Abre(CaminhoResolvido(ResolveCaminho(nome)), true, tamanho) == 0 ? 0 : -1;
}

void FechaLogTransacoes(LogTransacoes& log) {
  log.arquivo.Fecha();
  // Without this reset, a record number of the next file could fall inside the old block and be
  // served from the wrong file.
  log.primeiro = 0;
  log.registros = 0;
}

int ProximoItemTransacao(LogTransacoes& log, ItemConsultaTrn& item, std::string& chave,
                         std::string_view mmdd, std::span<const uint8_t, 8> empresa) {
  PosicaoConsultaTrn p;
  if (!LeChaveConsultaTrn(chave, p)) return -1;
  const std::string_view codigo(reinterpret_cast<const char*>(empresa.data()), empresa.size());
  for (;;) {
    // An open log is taken as it is, without comparing it with the key. A file that cannot be
    // opened counts as one without records.
    const bool aberto = log.arquivo.Aberto() ||
                        AbreLogTransacoes(log, mmdd, p.indice, p.local == 0 ? codigo : "") == 0;
    const std::span<const uint8_t> registro = aberto ? LeProximo(log, p) : std::span<const uint8_t>();
    if (!registro.empty()) {
      // The key moves on before the record is judged, so a skipped record is not read again on the
      // next call.
      chave = ChaveConsultaTrn(p);
      const auto empresaRegistro = registro.subspan(
          registro.size() == kTamRegistroLogBsl ? kCampoBslEmpresa.offset : kCampoEmpresa.offset, 8);
      if (registro[kCampoEstado.offset] != kEstadoAprovado ||
          !std::equal(empresa.begin(), empresa.end(), empresaRegistro.begin()))
        return 0;
      MontaItemConsultaTrn(registro, chave, item);
      return 1;
    }
    // On to the next file.
    FechaLogTransacoes(log);
    // LeProximo adds 1 before reading, so 0 starts the next file at record 1. After index 12 of
    // location 0 comes index 0 of location 1; after index 12 there the search ends, and chave
    // still names the last record read.
    p.registro = 0;
    if (++p.indice == static_cast<int>(kExtensoesLista.size())) {
      p.indice = 0;
      if (++p.local == kLocaisLista) return -1;
    }
  }
}

bool IncluiItemP(std::vector<uint8_t>& resposta, uint8_t tag, std::span<const uint8_t> dados) {
  try {
    if (IncluiServicoResposta(resposta, tag, dados) >= 0) return true;
  } catch (const std::bad_alloc&) {
  }
  // The swap gives the memory back, which clear() would not do, before the caller builds its error
  // reply.
  std::vector<uint8_t>().swap(resposta);
  return false;
}

void ListaTransacoes(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                     SessaoPdv& sessao) {
  if (msg.size() < kTamCabecalhoPdv) return;
  auto erro = [&](uint8_t classe, IdMensagem texto) {
    const ItemResposta itens[] = {{kServicoTexto, wire::ComoBytes(ctx.Texto(texto))}};
    MontaResposta(ctx, t, classe, msg, sessao, itens);
  };
  const auto campos = CamposDadosPdv(msg);
  const size_t primeiro = wire::LeU16(msg, kPosVersao) == kVersao0300 ? 3 : 1;
  const std::string data = CampoPdv(campos, primeiro + 2);
  std::string chave = CampoPdv(campos, primeiro + 3);
  if (!SubFuncaoZero(CampoPdv(campos, primeiro))) return erro(kClasseRespostaErro, MsgSubFuncaoInvalida);
  if (data.size() != 8 || !MmddReal(std::string_view(data).substr(4)))
    return erro(kClasseRespostaErro, MsgDataInvalida);
  // Only the length is judged here. Eight characters that form no key make ProximoItemTransacao
  // return -1 at once, and the terminal gets the empty-list answer.
  if (chave.size() != kTamChaveConsultaTrn) return erro(kClasseRespostaErro, MsgChaveInvalida);
  const size_t quantidade = QuantidadePedida(CampoPdv(campos, primeiro + 4));
  const std::string mmdd = data.substr(4);
  // This is a view into msg, not a copy, so msg must stay unchanged until the loop ends.
  const auto empresa = std::span<const uint8_t, 8>(msg.data() + kPosEmpresa, 8);

  std::vector<uint8_t> resposta;
  try {
    resposta.reserve(kTamCabecalhoPdv + quantidade * kTamItemNaResposta);
    resposta.assign(msg.begin(), msg.begin() + kTamCabecalhoPdv);
  } catch (const std::bad_alloc&) {
    return erro(kClasseRespostaErro, MsgSemMemoria);
  }
  // The header was copied from the request, so its class and data length are set afresh before
  // items are added.
  resposta[kPosClasse] = kClasseRespostaLocal;
  wire::GravaU16(resposta, kPosTamDados, 0);

  LogTransacoes log;
  ItemConsultaTrn item{};
  size_t itens = 0;
  while (itens < quantidade) {
    const int r = ProximoItemTransacao(log, item, chave, mmdd, empresa);
    if (r < 0) break;
    // Skipped records do not count towards quantidade, so one request may read many more records
    // than it returns.
    if (r == 0) continue;
    if (!IncluiItemP(resposta, kTagItemLista, item)) return erro(kClasseRespostaErro, MsgSemMemoria);
    ++itens;
  }
  FechaLogTransacoes(log);
  if (itens == 0) return erro(kClasseTransacao, MsgSemPendencia);
  EnviaMensagem(ctx, t, resposta, sessao);
}
