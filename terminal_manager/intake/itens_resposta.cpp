/*
 * Filters the items of a reply against a table of 256 flags read from the configuration, and
 * rebuilds the reply's data with a matching length field. The table is filled first and then only
 * read; the filter collects the items to keep in a new vector and hands that to the replacement
 * routine.
 */
#include "terminal_manager/intake/itens_resposta.h"

#include <span>

#include "basico/ini.h"
#include "basico/os2/arquivo.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

int SubstituiDadosPdv(std::vector<uint8_t>& msg, const std::vector<uint8_t>& novos) {
  std::span<const uint8_t> dados;
  if (int r = DadosMensagemPdv(msg, dados); r != kMsgOk) return r;
  if (novos.size() > kTamMaxDadosPdv) return kMsgSemEspaco;
  const size_t tamAntigo = dados.size();
  // The limit is on the whole message: 60000 bytes with 100 of data take at most 5635 new ones, as
  // 59900 + 5635 = 65535.
  if (msg.size() - tamAntigo + novos.size() > 0xFFFF) return kMsgSemEspaco;
  const auto inicio = msg.begin() + static_cast<std::ptrdiff_t>(kPosDados);
  msg.erase(inicio, inicio + static_cast<std::ptrdiff_t>(tamAntigo));
  // The position is worked out again because the erase made `inicio` invalid.
  msg.insert(msg.begin() + static_cast<std::ptrdiff_t>(kPosDados), novos.begin(), novos.end());
  wire::GravaU16(msg, kPosTamDados, static_cast<uint16_t>(novos.size()));
  return kMsgOk;
}

int RetiraServicosDesabilitados(const ServicosDesabilitados& s, std::vector<uint8_t>& resposta) {
  if (!s.carregados) return kMsgOk;
  if (resposta.size() < kTamCabecalhoPdv) return kMsgCabecalhoCurto;
  if (resposta[kPosCodigoFuncao] == 0xFF) return kMsgOk;
  std::span<const uint8_t> dados;
  if (int r = DadosMensagemPdv(resposta, dados); r != kMsgOk) return r;
  std::vector<uint8_t> novos;
  novos.reserve(dados.size());
  LeitorServicos leitor(dados);
  ServicoResposta item;
  size_t fim = 0;
  int r;
  while ((r = leitor.Proximo(item)) == 1) {
    // Long items share one flag, that of their mark, whatever their own tag is.
    const uint8_t chave = item.longo ? kMarcaServicoLongo : item.tag;
    if (!s.desabilitado[chave])
      novos.insert(novos.end(), dados.begin() + static_cast<std::ptrdiff_t>(item.posicao),
                   dados.begin() + static_cast<std::ptrdiff_t>(item.posicao + item.tamanho));
    // Follows the end of the last well-formed item, so that the tail copied after the loop starts
    // exactly there.
    fim = item.posicao + item.tamanho;
  }
  // What a malformed item leaves is kept as the module sent it.
  novos.insert(novos.end(), dados.begin() + static_cast<std::ptrdiff_t>(fim), dados.end());
  if (novos.size() == dados.size()) return kMsgOk;
  return SubstituiDadosPdv(resposta, novos);
}

void LeServicosDesabilitados(ServicosDesabilitados& s) {
  s.desabilitado.fill(false);
  s.carregados = false;
  if (!ExisteArquivo(kArquivoServicosDesabilitados)) return;
  char valor[kMaxServicosDesabilitados + 1] = {};
  const int n = LeIniString("HabilitacaoServicos", "ServicosDesabilitados", "", valor,
                            sizeof valor, kArquivoServicosDesabilitados);
  for (int i = 0; i < n && valor[i] != '\0'; ++i)
    s.desabilitado[static_cast<uint8_t>(valor[i])] = true;
  s.carregados = n > 0 && valor[0] != '\0';
}
