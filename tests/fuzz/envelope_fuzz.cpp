// libFuzzer target: the envelope of terminal messages on the way in ("[Zelto-" forms, the
// plain scramble, "[CripExt=2]"), then the reply's way out in the mode found, whose
// result must come back in again as the same message.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basico/envelope.h"
#include "tests/fuzz/fuzz_util.h"

using fuzz::Confere;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  std::vector<uint8_t> msg(bytes, bytes + n);
  ModoResposta modo = 0;
  const int tam = DecifraMensagemPdv(msg.data(), msg.size(), &modo);
  if (tam < 0) return 0;
  Confere(static_cast<size_t>(tam) <= n);
  msg.resize(static_cast<size_t>(tam));
  fuzz::ConfereMascara(msg);
  if (msg.size() < kTamMinimoEnvelope) return 0;

  // The reply in the same mode, then read back as a terminal's next message would be.
  std::vector<uint8_t> resposta = msg;
  resposta.resize(msg.size() + kTamPrefixoEnvelope + 64);
  const int cifrado = CifraMensagemPdv(resposta.data(), msg.size(), resposta.size(), modo);
  Confere(cifrado > 0);
  resposta.resize(static_cast<size_t>(cifrado));
  ModoResposta volta = 0;
  const int decifrado = DecifraMensagemPdv(resposta.data(), resposta.size(), &volta);
  if (modo != 0 && (modo & kBitCripExt) == 0) {
    Confere(decifrado == static_cast<int>(msg.size()));
    resposta.resize(static_cast<size_t>(decifrado));
    Confere(resposta == msg);
  }
  return 0;
}
