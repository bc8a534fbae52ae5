/*
 * Overwrites secret values with '*' in a copy of a terminal reply, keeping its length and item
 * structure. The public functions first check the version, and where needed the function code,
 * then decide from the data length whether the items follow the current or the legacy header. The
 * item walkers then find the values by tag and fill them in place. Because the bytes are changed
 * in place, callers must pass a copy and not the reply that goes to the terminal.
 */
#include "terminal_manager/audit/mascara_senha.h"

#include <algorithm>

#include "wire/bytes_le.h"
#include "wire/cabecalho_antigo.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace lanvek {

namespace {

// Bytes [inicio, inicio + n) of the first item `tag` become '*' (cut to the item).
void MascaraItem(std::span<uint8_t> msg, size_t inicioDados, uint8_t tag, size_t inicio, size_t n) {
  if (inicioDados >= msg.size()) return;
  const std::span<uint8_t> dados = msg.subspan(inicioDados);
  LeitorServicos leitor(dados);
  ServicoResposta item;
  while (leitor.Proximo(item) == 1) {
    if (item.tag != tag) continue;
    if (item.dados.size() <= inicio) return;
    const size_t pos = static_cast<size_t>(item.dados.data() - dados.data()) + inicio;
    std::fill_n(dados.begin() + static_cast<std::ptrdiff_t>(pos),
                std::min(item.dados.size() - inicio, n), '*');
    return;
  }
}

// Both header layouts, as the message's data length tells.
void MascaraLayouts(std::span<uint8_t> msg, uint8_t tag, size_t inicio, size_t n) {
  const bool atual =
      msg.size() >= kTamCabecalhoPdv && wire::LeU16(msg, kPosTamDados) + kTamCabecalhoPdv == msg.size();
  const bool antigo = wire::LeU16(msg, kPosTamDadosAntigo) + kPosDadosAntigo == msg.size();
  if (atual || !antigo) MascaraItem(msg, kTamCabecalhoPdv, tag, inicio, n);
  // Neither length fits: both layouts are masked (it is only the audit's copy).
  if (antigo || !atual) MascaraItem(msg, kPosDadosAntigo, tag, inicio, n);
}

}  // namespace

void MascaraSenhaConfEmpresa(std::span<uint8_t> msg, size_t inicioDados) {
  MascaraItem(msg, inicioDados, kServicoConfEmpresa, 0, kTamSenhaConfEmpresa);
}

bool RespostaAbertura(std::span<const uint8_t> msg) {
  // The size test comes first because the version and function code are read at fixed positions
  // inside the header.
  if (msg.size() < kPosDadosAntigo) return false;
  const uint16_t versao = wire::LeU16(msg, kPosVersao);
  return versao < kVersao0400 && msg[kPosCodigoFuncao] == kFuncAberturaTerminal;
}

void MascaraSenhaAbertura(std::span<uint8_t> msg) {
  if (!RespostaAbertura(msg)) return;
  MascaraLayouts(msg, kServicoConfEmpresa, 0, kTamSenhaConfEmpresa);
}

bool RespostaConsultaCartao(std::span<const uint8_t> msg) {
  if (msg.size() < kPosDadosAntigo) return false;
  return wire::LeU16(msg, kPosVersao) < kVersao0400 && msg[kPosCodigoFuncao] == kFuncConsultaCartao;
}

void MascaraChaveConsulta(std::span<uint8_t> msg) {
  if (!RespostaConsultaCartao(msg)) return;
  MascaraLayouts(msg, kServicoChaveTrabalho, 2, kTamItemChaveTrabalho - 2);
}

namespace {

// Unlike MascaraItem, this goes on past a match, since a reply may hold several secret items. The
// fill stays inside the value of an item already read, so the walk continues undisturbed. A 'Q'
// value "013ABCDE" becomes "013*****"; 'Q' items with other codes are skipped.
void MascaraItensSigilososEm(std::span<uint8_t> msg, size_t inicioDados) {
  if (inicioDados >= msg.size()) return;
  const std::span<uint8_t> dados = msg.subspan(inicioDados);
  LeitorServicos leitor(dados);
  ServicoResposta item;
  while (leitor.Proximo(item) == 1) {
    size_t guarda = 0;  // leading bytes of the value that only name it
    if (item.tag == kServicoQ && item.dados.size() >= 3 &&
        (std::equal(item.dados.begin(), item.dados.begin() + 3, "013") ||
         std::equal(item.dados.begin(), item.dados.begin() + 3, "014")))
      guarda = 3;
    else if (item.tag == kServicoSenhaProprietaria)
      guarda = std::min<size_t>(4, item.dados.size());
    else
      continue;
    const size_t pos = static_cast<size_t>(item.dados.data() - dados.data());
    std::fill(dados.begin() + static_cast<std::ptrdiff_t>(pos + guarda),
              dados.begin() + static_cast<std::ptrdiff_t>(pos + item.dados.size()), '*');
  }
}

}  // namespace

void MascaraItensSigilosos(std::span<uint8_t> msg) {
  if (msg.size() < kPosDadosAntigo || wire::LeU16(msg, kPosVersao) >= kVersao0400) return;
  // As for the password: the layout whose data length matches, both when neither does.
  const bool atual =
      msg.size() >= kTamCabecalhoPdv && wire::LeU16(msg, kPosTamDados) + kTamCabecalhoPdv == msg.size();
  const bool antigo = wire::LeU16(msg, kPosTamDadosAntigo) + kPosDadosAntigo == msg.size();
  if (atual || !antigo) MascaraItensSigilososEm(msg, kTamCabecalhoPdv);
  if (antigo || !atual) MascaraItensSigilososEm(msg, kPosDadosAntigo);
}

// The first two steps test for different function codes, so at most one of them acts on a reply;
// the third applies whatever the function code is.
void MascaraRespostaAudit(std::span<uint8_t> msg) {
  MascaraSenhaAbertura(msg);
  MascaraChaveConsulta(msg);
  MascaraItensSigilosos(msg);
}

}  // namespace lanvek
