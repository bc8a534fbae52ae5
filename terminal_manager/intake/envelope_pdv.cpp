/*
 * Takes the envelope off incoming terminal messages and puts it back on replies, in place, with
 * the reply mode noted on the way in choosing the form on the way out.
 */
#include "terminal_manager/intake/envelope_pdv.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "basico/envelope.h"

int RetiraEnvelopePdv(std::vector<uint8_t>& msg, int32_t& modoResposta) {
  ModoResposta modo = kModoPlano;
  const int n = DecifraMensagemPdv(msg.data(), msg.size(), &modo);
  modoResposta = n > 0 ? modo : kModoPlano;
  if (n > 0 && static_cast<size_t>(n) <= msg.size()) msg.resize(static_cast<size_t>(n));
  return n;
}

void AplicaEnvelopePdv(std::vector<uint8_t>& msg, int32_t modoResposta) {
  const size_t tamanho = msg.size();
  if (tamanho < kTamMinimoEnvelope) return;  // never enveloped
  // Room for the longer prefix is made whatever the mode, since the cipher works inside this
  // buffer; the returned length then trims what was not used.
  const size_t capacidade = tamanho + std::max(kTamPrefixoEnvelope, kTamPrefixoCripExt);
  try {
    msg.resize(capacidade);
  } catch (const std::bad_alloc&) {
    std::printf("Erro de alocacao de memoria (envelope)\n");
    return;
  }
  const int n = CifraMensagemPdv(msg.data(), tamanho, capacidade, modoResposta);
  if (n < 0) {
    // kEnvelopeSemEspaco: the buffer is untouched; see the header.
    msg.resize(tamanho);
    std::printf("Resposta sem espaco para o envelope (%zu)\n", tamanho);
    return;
  }
  msg.resize(static_cast<size_t>(n));
}
