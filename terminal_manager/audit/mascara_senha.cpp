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

}  // namespace lanvek
