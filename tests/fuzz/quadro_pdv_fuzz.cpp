// libFuzzer target: a terminal's message as lanvek and the module read it: the legacy
// header's conversion, the three header layouts, the data length, the reply items (short
// and long form) and the way back for a legacy terminal. The audit copy of the message,
// masked as the service masks it, must hold no card number in clear.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "terminal_manager/cards/dados_cartao.h"
#include "tests/fuzz/fuzz_util.h"
#include "wire/cabecalho_antigo.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

using fuzz::Confere;

namespace {

// Every item of `dados`, front to back: inside the data, in order, never empty.
void PercorreItens(std::span<const uint8_t> dados) {
  LeitorServicos leitor(dados);
  ServicoResposta item;
  size_t fim = 0;
  int rc;
  while ((rc = leitor.Proximo(item)) == 1) {
    Confere(item.posicao == fim);
    Confere(item.tamanho > 0 && item.posicao + item.tamanho <= dados.size());
    Confere(item.dados.data() >= dados.data() &&
            item.dados.data() + item.dados.size() <= dados.data() + dados.size());
    fim = item.posicao + item.tamanho;
  }
  Confere(rc == 0 || rc < 0);
  Confere(leitor.Proximo(item) == rc);  // a refusal repeats, the end stays the end
  ServicoResposta h;
  (void)ProcuraServico(dados, kServicoResultado, h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  std::vector<uint8_t> msg(bytes, bytes + n);
  uint16_t versao = 0;
  const int convertido = ConverteCabecalhoAntigo(msg, versao);
  if (convertido == 1) Confere(msg.size() == n + 8);
  if (convertido != 1) Confere(msg.size() == n);

  CabecalhoPdvLeitura cab;
  if (CabecalhoPdvLeitura::Abre(msg, cab) == kMsgOk) {
    (void)cab.textoEmpresa();
    (void)cab.textoTerminal();
    (void)NumeroTerminal(cab.terminal());
    std::span<const uint8_t> dados;
    if (DadosMensagemPdv(msg, dados) == kMsgOk) {
      Confere(dados.size() == cab.tamDados());
      PercorreItens(dados);
      (void)ValorDecimalTexto(dados.first(std::min<size_t>(dados.size(), 12)));
    }
    // As a reply going back to a legacy terminal.
    std::vector<uint8_t> resposta = msg;
    DadosTransacaoSalvos salvos;
    if (RestauraCabecalhoAntigo(resposta, versao, salvos) == kMsgOk)
      Confere(resposta.size() + 8 == msg.size());
  }
  CabecalhoPdv0400Leitura cab4;
  if (CabecalhoPdv0400Leitura::Abre(msg, cab4) == kMsgOk) {
    (void)cab4.codigoFuncao();
    (void)cab4.textoEmpresa();
  }
  uint16_t v = 0;
  (void)LeVersaoPdv(msg, v);

  // The audit copy of a received message.
  std::vector<uint8_t> copia = msg;
  MascaraAuditPdv(copia);
  fuzz::ConfereMascara(copia);
  return 0;
}
