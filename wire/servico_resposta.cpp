/*
 * Reads, searches and builds the runs of tagged items that form a reply's data. Reading uses one
 * cursor that checks an item's length against the bytes left before handing out a view of the
 * caller's buffer. Writing uses one encoder that picks the form by size; both adding to a message
 * and building an error reply call it, then set the header's data length to match.
 */
#include "wire/servico_resposta.h"

#include <algorithm>

int LeitorServicos::Proximo(ServicoResposta& item) {
  if (erro_ != kMsgOk) return erro_;
  if (pos_ >= dados_.size()) return 0;
  const size_t resta = dados_.size() - pos_;
  // After a bad length the start of the next item is unknown, so the refusal is kept and `pos_`
  // stays put.
  auto recusa = [this](int erro) { return erro_ = erro; };
  // Two bytes tell the form; a lone last byte cannot be a whole item.
  if (resta < 2) return recusa(kMsgServicoAlemDosDados);
  const bool longo = dados_[pos_ + 1] == kMarcaServicoLongo;
  size_t n, cabeca;
  if (longo) {
    // Four header bytes plus the tag; this also keeps the u16 read inside the data.
    if (resta < 5) return recusa(kMsgServicoAlemDosDados);
    n = wire::LeU16(dados_, pos_ + 2);
    cabeca = 4;
  } else {
    n = dados_[pos_];
    cabeca = 1;
  }
  // An item without even a tag would make n - 1 wrap below.
  if (n == 0) return recusa(kMsgServicoInvalido);
  // The earlier size checks keep `resta` above `cabeca`, so the subtraction cannot wrap. For 3,
  // 'D', 'o', 'k': 3 <= 4 - 1, leaving two data bytes and `tamanho` 4.
  if (n > resta - cabeca) return recusa(kMsgServicoAlemDosDados);
  item.tag = dados_[pos_ + cabeca];
  item.dados = dados_.subspan(pos_ + cabeca + 1, n - 1);
  item.posicao = pos_;
  item.tamanho = cabeca + n;
  item.longo = longo;
  pos_ += item.tamanho;
  return 1;
}

int ProcuraServico(std::span<const uint8_t> dados, uint8_t tag, ServicoResposta& item) {
  LeitorServicos leitor(dados);
  ServicoResposta s;
  int r;
  // Stops at the first match, so a malformed item after it goes unnoticed.
  while ((r = leitor.Proximo(s)) == 1) {
    if (s.tag == tag) {
      item = s;
      return 1;
    }
  }
  return r;
}

int DadosMensagemPdv(std::span<const uint8_t> msg, std::span<const uint8_t>& dados) {
  CabecalhoPdvLeitura cab;
  if (int r = CabecalhoPdvLeitura::Abre(msg, cab); r != kMsgOk) return r;
  return cab.Dados(dados);
}

int AcrescentaServico(std::vector<uint8_t>& destino, uint8_t tag, std::span<const uint8_t> dados,
                      std::span<const uint8_t> dados2) {
  const size_t n = 1 + dados.size() + dados2.size();
  if (n > kMaxNServico) return kMsgSemEspaco;
  if (n <= kMaxNServicoCurto) {
    destino.push_back(static_cast<uint8_t>(n));
  } else {
    // With 300 data bytes n is 301 (0x012D): 1, 'X', 0x2D, 0x01, then the tag, 305 bytes in all.
    destino.push_back(1);
    destino.push_back(kMarcaServicoLongo);
    destino.push_back(static_cast<uint8_t>(n & 0xFF));
    destino.push_back(static_cast<uint8_t>(n >> 8));
  }
  destino.push_back(tag);
  destino.insert(destino.end(), dados.begin(), dados.end());
  destino.insert(destino.end(), dados2.begin(), dados2.end());
  return static_cast<int>(n <= kMaxNServicoCurto ? n + 1 : n + 4);
}

int IncluiServicoResposta(std::vector<uint8_t>& msg, uint8_t tag, std::span<const uint8_t> dados,
                          std::span<const uint8_t> dados2) {
  CabecalhoPdv cab;
  if (int r = CabecalhoPdv::Abre(msg, cab); r != kMsgOk) return r;
  std::span<uint8_t> dadosAtuais;
  if (int r = cab.Dados(dadosAtuais); r != kMsgOk) return r;

  // Built apart so that every refusal comes before `msg` is touched.
  std::vector<uint8_t> item;
  const int tamItem = AcrescentaServico(item, tag, dados, dados2);
  if (tamItem < 0) return tamItem;
  const size_t tam = static_cast<size_t>(tamItem);
  if (cab.tamDados() + tam > kTamMaxDadosPdv || msg.size() + tam > 0xFFFF)
    return kMsgSemEspaco;

  const size_t fimDados = kPosDados + cab.tamDados();
  // Worked out before the reserve and insert, which can move the buffer and invalidate spans into
  // it.
  const uint16_t novoTamDados = static_cast<uint16_t>(cab.tamDados() + tam);
  // Size 300, item 20 and capacity 310 leave 10 free, under 36, so 768 bytes are reserved.
  if (msg.capacity() - msg.size() < tam + 16)
    msg.reserve((msg.size() + tam) / 256 * 256 + 512);
  msg.insert(msg.begin() + static_cast<std::ptrdiff_t>(fimDados), item.begin(), item.end());
  wire::GravaU16(msg, kPosTamDados, novoTamDados);
  return static_cast<int>(msg.capacity());
}

int MontaRespostaErro(std::vector<uint8_t>& msg, uint8_t classe, std::string_view codigo,
                      std::string_view texto) {
  if (msg.size() < kTamCabecalhoPdv) return kMsgCabecalhoCurto;
  // Leaves room for the tag in n, so this item stays short.
  texto = texto.substr(0, kMaxNServicoCurto - 1);
  uint8_t resultado[kTamServicoH] = {};
  wire::GravaCodigo(std::span(resultado).first(2), codigo);

  msg.resize(kTamCabecalhoPdv);
  AcrescentaServico(msg, kServicoTexto, wire::ComoBytes(texto));
  AcrescentaServico(msg, kServicoResultado, resultado);
  msg[kPosClasse] = classe;
  wire::GravaU16(msg, kPosTamDados, static_cast<uint16_t>(msg.size() - kTamCabecalhoPdv));
  return kMsgOk;
}
