// The envelope of terminal messages behind the intake: DecifraMensagemPdv on the way in
// (the terminal's reply mode goes into its session), CifraMensagemPdv on the way out.
#pragma once
#include <cstdint>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

class GanchoEnvelopePdv : public GanchoEnvelope {
 public:
  // The plain message at the start of `msg` (the vector cut to it) and its length, or 0
  // or less for a damaged envelope. A message below 30 bytes is never enveloped: it is
  // taken as it came, with the plain reply mode.
  int Decifra(std::vector<uint8_t>& msg, int32_t& modoResposta) override;

  // The reply in the terminal's form; the vector grows by the prefix (11 or 13 bytes).
  // A reply that cannot be put in that form is left as it is: that only happens past
  // kTamMaximoEnvelope, far beyond what a frame carries, and the send refuses such a
  // message, so it never goes out plain to a terminal that expects an envelope.
  void Cifra(std::vector<uint8_t>& msg, int32_t modoResposta) override;
};
