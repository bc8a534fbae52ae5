#include "terminal_manager/audit/mascara_senha.h"

#include <algorithm>

#include "wire/bytes_le.h"
#include "wire/cabecalho_antigo.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace lanvek {

void MascaraSenhaConfEmpresa(std::span<uint8_t> msg, size_t inicioDados) {
  if (inicioDados >= msg.size()) return;
  const std::span<uint8_t> dados = msg.subspan(inicioDados);
  LeitorServicos leitor(dados);
  ServicoResposta item;
  while (leitor.Proximo(item) == 1) {
    if (item.tag != kServicoConfEmpresa) continue;
    const size_t pos = static_cast<size_t>(item.dados.data() - dados.data());
    const size_t n = std::min(item.dados.size(), kTamSenhaConfEmpresa);
    std::fill_n(dados.begin() + static_cast<std::ptrdiff_t>(pos), n, '*');
    return;
  }
}

bool RespostaAbertura(std::span<const uint8_t> msg) {
  if (msg.size() < kPosDadosAntigo) return false;
  const uint16_t versao = wire::LeU16(msg, kPosVersao);
  return versao < kVersao0400 && msg[kPosCodigoFuncao] == kFuncAberturaTerminal;
}

void MascaraSenhaAbertura(std::span<uint8_t> msg) {
  if (!RespostaAbertura(msg)) return;
  const bool atual =
      msg.size() >= kTamCabecalhoPdv && wire::LeU16(msg, kPosTamDados) + kTamCabecalhoPdv == msg.size();
  const bool antigo = wire::LeU16(msg, kPosTamDadosAntigo) + kPosDadosAntigo == msg.size();
  if (atual || !antigo) MascaraSenhaConfEmpresa(msg, kTamCabecalhoPdv);
  // Neither length fits: both layouts are masked (it is only the audit's copy).
  if (antigo || !atual) MascaraSenhaConfEmpresa(msg, kPosDadosAntigo);
}

namespace {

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

void MascaraRespostaAudit(std::span<uint8_t> msg) {
  MascaraSenhaAbertura(msg);
  MascaraItensSigilosos(msg);
}

}  // namespace lanvek
